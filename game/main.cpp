/*
 * Turns the command line into one action and an exit code. Options that only print something
 * return early, and the rest prepare services before handing over to a headless or a windowed run.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/GamesServices.h"
#include "engine/platform/LocalNotifications.h"
#include "engine/ui/PictureSdl.h"
#include "game/app/GameLaunch.h"
#include "game/app/StartupCheck.h"
#include "game/app/WindowMain.h"

int main(int argc, char** argv) {
    // Headless too: the game reads the same pictures with or without a window.
    engine::installSdlPictureDecoder();
    const LaunchOptions options = parseLaunchOptions(argc, argv);
    if (options.help) {
        std::fputs(launchUsage().c_str(), stdout);
        return 0;
    }
    // Checked after help, so help is printed even beside a bad option; bad options exit with 2, a
    // startup problem with 1.
    if (!options.errors.empty()) {
        for (const std::string& e : options.errors) std::fprintf(stderr, "velimo: %s\n", e.c_str());
        std::fprintf(stderr, "velimo: see velimo --help\n");
        return 2;
    }
    if (const std::string why = startupProblem(); !why.empty()) {
        std::fprintf(stderr, "velimo: cannot start: %s\n", why.c_str());
        return 1;
    }
    engine::Log::setVerbose(options.verbose);
    if (options.dueReminders) {
        engine::printDueReminders(stdout);
        return 0;
    }
    if (options.wallet) return printWallet(stdout);
    // Has to come before the run starts, as nothing returns here to apply it later.
    if (options.noSignIn) engine::GamesServices::instance().setDeclined(true);
    if (!options.fromNotification.empty())
        engine::LocalNotifications::instance().setOpenedFrom(
            engine::LocalNotifications::Notification{"", "Velimo", options.fromNotification, {}});
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. Without a display only autoplay is diverted here; a
    // normal start still goes to runWindow().
    const bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
    if (options.headless || (options.autoplay && noDisplay)) return runHeadless(options);
    return runWindow(options);
}
