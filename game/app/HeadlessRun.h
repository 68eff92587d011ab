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
#include "game/run/RunReplay.h"
#include "protocol/Replay.h"

class AutoplayBot;

// Plays the real "Game" scene with no window: the autoplay director taps
// through the loop (menu, run, revive, results, the reloaded scene) as the
// window's autoplay does. Game content must be registered and the data
// directory chosen before it is made.
class HeadlessRun {
public:
    using Summary = RunSummary;

    // The director's settings for these launch options.
    static AutoplayDirector::Options directorOptions(const LaunchOptions& options);

    explicit HeadlessRun(const LaunchOptions& options);
    // With the director's settings and the frame's real length given (tests,
    // benchmarks; a longer frame plays the same loop in fewer frames).
    HeadlessRun(const LaunchOptions& options, const AutoplayDirector::Options& director,
                double frameTime = 1.0 / 60.0);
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

    // Records each run from the next frame on (call before the first), for `user`.
    void record(const std::string& user);
    // The runs recorded that ended since the last call, oldest first.
    std::vector<protocol::Replay> takeRecorded();

    // Called after each frame (the --stats figures).
    std::function<void()> onFrame;

    // One frame of the engine, then the director's look at the screens.
    void frame();
    void runFor(double seconds);
    Summary summary() const;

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
    std::shared_ptr<RunRecorder> recorder_;
};
