#include <cstdio>
#include <cstdlib>

#include "engine/platform/GamesServices.h"
#include "engine/platform/LocalNotifications.h"

#include "game/frontend/WindowMain.h"
#include "game/scenes/GameLaunch.h"

int main(int argc, char** argv) {
    const LaunchOptions options = parseLaunchOptions(argc, argv);
    if (options.dueReminders) {
        engine::printDueReminders(stdout);
        return 0;
    }
    if (options.noSignIn) engine::GamesServices::instance().setDeclined(true);
    if (!options.fromNotification.empty())
        engine::LocalNotifications::instance().setOpenedFrom(
            engine::LocalNotifications::Notification{"", "Velimo", options.fromNotification, {}});
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
    if (options.headless || (options.autoplay && noDisplay)) return runHeadless(options);
    return runWindow(options);
}
