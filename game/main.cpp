#include <cstdlib>

#include "game/app/WindowMain.h"
#include "game/app/GameLaunch.h"

int main(int argc, char** argv) {
    const LaunchOptions options = parseLaunchOptions(argc, argv);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
    if (options.headless || (options.autoplay && noDisplay)) return runHeadless(options);
    return runWindow(options);
}
