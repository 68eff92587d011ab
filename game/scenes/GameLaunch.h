#pragma once

#include <cstdint>
#include <string>

// How the program was asked to run (command line).
struct LaunchOptions {
    bool headless = false;
    bool autoplay = false;
    double seconds = 60.0;
    uint64_t seed = 1;
    double mistakes = 0.0;   // share of dodges the autoplay bot misses on purpose
    std::string screenshot;  // write a PNG of the window to this file, then exit
    double screenshotAfter = 3.0;
    bool uiGallery = false;
    // Headless only: talk to the game server at the "serverBaseUrl" setting
    // (env VELIMO_SERVER_BASE_URL) as the demo user `user` (its id and name).
    bool online = false;
    std::string user = "autoplay";
};

// Parses the command line; unknown flags are reported on stderr and ignored.
LaunchOptions parseLaunchOptions(int argc, char** argv);

// Registers every scene and template of the game with the engine.
void registerGameContent();

// Plays the game scene with no window and prints one summary line.
int runHeadless(const LaunchOptions& options);
