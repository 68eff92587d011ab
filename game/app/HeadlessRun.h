#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/SessionReplay.h"
#include "protocol/Replay.h"

class AutoplayBot;

// Plays the real "Game" scene with no window: the autoplay director taps
// through the loop (menu, run, revive, results, the reloaded scene) as the
// window's autoplay does. Game content must be registered and the data
// directory chosen before it is made.
class HeadlessRun {
public:
    struct Summary {
        double distance = 0.0;   // world units run, over all runs
        std::int64_t score = 0;  // sum of the runs' scores
        std::int64_t coins = 0;  // coins collected, over all runs
        int deaths = 0;
        int revives = 0;      // revives, paid in akbils or by an advertisement
        int adRevives = 0;    // those paid by watching an advertisement
        int akbilsSpent = 0;  // on those revives
        int results = 0;      // runs that ended at the results scene
        int runs = 0;
        int powerUps = 0;  // power-ups taken, over all runs
        int tackles = 0;   // stumbles, over all runs
        std::uint64_t frames = 0;
        double seconds = 0.0;      // simulated real time
        double gameSeconds = 0.0;  // game time (scaled by the run's speed)
    };

    // The director's settings for these launch options.
    static AutoplayDirector::Options directorOptions(const LaunchOptions& options);

    explicit HeadlessRun(const LaunchOptions& options);
    // With the director's settings and the frame's real length given (tests,
    // benchmarks; a longer frame plays the same loop in fewer frames).
    HeadlessRun(const LaunchOptions& options, const AutoplayDirector::Options& director,
                double frameTime = 1.0 / 60.0);
    // Plays `replay` back: its seed, its screen and its step; its events are
    // fed before their frames, and nobody else plays (no bot, no taps).
    HeadlessRun(const LaunchOptions& options, const protocol::Replay& replay);
    // A run in a world of its own, as a fresh process would play it
    // (`velimo --headless`), so that several can run side by side in one
    // process; each frame() makes its world current, and the world stays
    // current after it. The world starts as a fresh process's headless run:
    // the built-in rules unless online, no month-end or level-reset dialogs.
    struct OwnWorld {
        // A fresh stored-settings folder of its own; false: the process's
        // data folder ($VELIMO_DATA_DIR...), as `velimo --headless` has it.
        bool freshFolder = true;
        // Called in the new world before its game scene loads: what a test
        // or the launch sets up there (stored settings, staged dialogs).
        std::function<void()> setUp;
    };
    HeadlessRun(const LaunchOptions& options, OwnWorld world);
    HeadlessRun(const LaunchOptions& options, const AutoplayDirector::Options& director,
                double frameTime, OwnWorld world);
    ~HeadlessRun();

    // Keeps the session's replay from the next frame on (call before the first).
    void record();
    // What was recorded, claiming what the session reached so far.
    protocol::Replay recorded(const std::string& user) const;
    // The revives seen, as replay events (ReviveAkbil, ReviveAd with their frame).
    const std::vector<protocol::ReplayEvent>& revivesSeen() const { return revives_; }
    // Runs the replay's frames.
    void runReplay();

    // Called after each frame (the --stats figures).
    std::function<void()> onFrame;

    // One frame of the engine, then the director's look at the screens.
    void frame();
    void runFor(double seconds);
    Summary summary() const;
    static protocol::ReplayClaim claimOf(const Summary& s);

    engine::HeadlessApp& app() { return *app_; }
    AutoplayDirector& director() { return director_; }
    AutoplayBot* bot() const { return AutoplayDirector::bot(); }

private:
    HeadlessRun(const AutoplayDirector::Options& director, const engine::HeadlessApp::Options& app,
                const LaunchOptions* launch = nullptr, const OwnWorld* world = nullptr);

    std::unique_ptr<engine::HeadlessApp> app_;
    AutoplayDirector director_;
    std::uint64_t frames_ = 0;
    std::filesystem::path scratch_;  // an own world's stored settings
    std::unique_ptr<ReplayRecorder> recorder_;
    std::unique_ptr<protocol::Replay> replay_;
    std::unique_ptr<ReplayFeeder> feeder_;
    std::vector<protocol::ReplayEvent> revives_;
    int seenRevives_ = 0, seenAdRevives_ = 0;
};

// The one line `velimo --headless` prints for a run of `seed` (GameLaunch.cpp).
std::string headlessSummaryLine(std::uint64_t seed, const HeadlessRun::Summary& s);
