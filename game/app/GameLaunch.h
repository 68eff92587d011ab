#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// How the program was asked to run (command line).
struct LaunchOptions {
    bool headless = false;
    bool autoplay = false;
    double seconds = 60.0;
    uint64_t seed = 1;
    double mistakes = 0.0;   // share of dodges the autoplay bot misses on purpose
    std::string screenshot;  // write a PNG of the window to this file, then exit
    double screenshotAfter = 3.0;
    // "--after 30,120,240": more moments of the same run, one PNG each
    // ("shot.png" gives "shot-30s.png"...); empty for one moment.
    std::vector<double> screenshotTimes;
    // Capture when these screens ("daily", "levelinfo", "levelreset",
    // "monthly", "gift", "menu", "leaderboard", "prizes", "phone", "missions",
    // "settings", "store", "offers", "skins", "hud", "pause", "revive", "ad",
    // "results", "net", "update", in that order) have been up a moment rather
    // than after a time ("ad" is the advertisement watched at the first
    // revive); the autoplay director plays there. One PNG per screen (see
    // screenshotFile).
    std::vector<std::string> screenshotOn;
    double screenshotTimeout = 60.0;  // real seconds before a state capture fails
    // Developer option: capture the run's feedback at this moment ("pickup",
    // "powerup", "stumble", "crash", "smoke"), made to happen in an autoplay run.
    std::string screenshotMoment;
    // Developer option: this power-up ("magnet", "score", "jump", "fly",
    // "shield") starts as each run begins.
    std::string startPowerUp;
    bool noRevive = false;  // autoplay pays no revive and taps the offer away
    // Developer option: the stored selected skin (0..2) from the start; -1 keeps it.
    int skin = -1;
    bool watchAds = false;  // autoplay watches the advertisement at a first death
    bool noSignIn = false;  // decline the games-services sign-in
    // Print the reminders that are due, then exit (for a desktop scheduler).
    bool dueReminders = false;
    bool wallet = false;  // --wallet: print the stored wallet and exit
    // Start as if opened from the reminder with this text.
    std::string fromNotification;
    // The window's size in pixels ("--window 960x540"); 0: the portrait default.
    int windowWidth = 0, windowHeight = 0;
    bool uiGallery = false;
    // The model gallery's view ("street", "far", "rear", "kerb", "gear",
    // "pickups", "night"); empty: the game.
    std::string modelGallery;
    // Headless only: talk to the game server at the "serverBaseUrl" setting
    // (env VELIMO_SERVER_BASE_URL) as the demo user `user` (its id and name).
    bool online = false;
    std::string user = "autoplay";
    bool userGiven = false;  // --user was given (the window's autoplay plays as it then)
    // Once a second: fps, frame time, draw calls and the runner's share of
    // the screen (printed headless; shown over the window and printed there).
    bool stats = false;
    // --verbose: debug lines (answers, progress) on standard error too.
    bool verbose = false;
    // Headless autoplay: write the session's replay here (docs/REPLAY.md).
    std::string record;
    // Play this replay back instead of a bot (headless: and check what it claims).
    std::string replay;
    // The rules document (plain JSON, as served) to re-play it on; empty: the built-in one.
    std::string replayRules;
    bool help = false;  // --help: print launchUsage() and exit
    // What could not be honoured: unknown options, missing or bad values
    // (those keep their defaults). The program refuses to start with any.
    std::vector<std::string> errors;
};

// Parses the command line.
LaunchOptions parseLaunchOptions(int argc, char** argv);

// `velimo --wallet`: one line "velimo wallet: coins=N akbils=N best=N
// stored=yes|no" (-1 for a value never stored; "no" when the store could
// not be opened for writing). Writes nothing. Returns the exit status.
int printWallet(std::FILE* out);

// The --help text: every option with its value and what it does.
std::string launchUsage();

// Where the capture of screenshotOn[index] goes: `screenshot` itself for a
// single screen, else "-<screen>" added before its extension (shot-menu.png).
std::string screenshotFile(const LaunchOptions& options, std::size_t index);
// The PNG of the `index`th moment of `screenshotTimes`.
std::string screenshotTimeFile(const LaunchOptions& options, std::size_t index);

// Registers every scene and template of the game with the engine; false
// when no stage of the track is playable (each reason is logged).
bool registerGameContent();

// Plays the game scene with no window and prints one summary line; with
// `replay` set re-plays that file instead (0 reproduced, 1 not, 2 unreadable).
int runHeadless(const LaunchOptions& options);
