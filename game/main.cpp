#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/frontend/WindowMain.h"
#include "game/scenes/GameLaunch.h"
#include "game/scenes/StartupCheck.h"

int main(int argc, char** argv) {
    const LaunchOptions options = parseLaunchOptions(argc, argv);
    if (const std::string why = startupProblem(); !why.empty()) {
        std::fprintf(stderr, "velimo: cannot start: %s\n", why.c_str());
        return 1;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
    if (options.headless || (options.autoplay && noDisplay)) return runHeadless(options);
    return runWindow(options);
}
