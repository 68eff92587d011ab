#pragma once

#include <cstdint>
#include <memory>

#include "engine/app/App.h"
#include "game/scenes/GameLaunch.h"

class AutoplayBot;

// Plays the real "Game" scene with no window: starts each run through the
// run controller's start button as the menu would, lets the autoplay bot
// swipe, ends a run at its revive screen (no revive) and starts the next
// from the reloaded scene. Game content must be registered and the data
// directory chosen before it is made.
class HeadlessRun {
public:
    struct Summary {
        double distance = 0.0;   // world units run, over all runs
        std::int64_t score = 0;  // sum of the runs' scores
        std::int64_t coins = 0;  // coins collected, over all runs
        int deaths = 0;
        int runs = 0;
        int powerUps = 0;  // power-ups taken, over all runs
        int tackles = 0;   // stumbles, over all runs
        std::uint64_t frames = 0;
        double seconds = 0.0;      // simulated real time
        double gameSeconds = 0.0;  // game time (scaled by the run's speed)
    };

    explicit HeadlessRun(const LaunchOptions& options);
    ~HeadlessRun();

    // One frame of the engine, then the driver's look at the run.
    void frame();
    void runFor(double seconds);
    Summary summary() const;

    engine::HeadlessApp& app() { return *app_; }
    AutoplayBot* bot() const;

private:
    enum class Phase { Menu, Running, Dead };
    void attachBot();
    void closeRun();

    LaunchOptions options_;
    std::unique_ptr<engine::HeadlessApp> app_;
    Phase phase_ = Phase::Menu;
    int menuFrames_ = 0;
    float lastZ_ = 0.0f;
    int lastDeaths_ = 0;
    double distance_ = 0.0;
    std::int64_t score_ = 0, coins_ = 0;
    int deaths_ = 0, runs_ = 0;
    std::uint64_t frames_ = 0;
};
