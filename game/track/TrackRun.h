#pragma once

#include <functional>

namespace engine {
class GameObject;
}

// What the track reads of the run and tells it. The runner and the run
// controller install these when they wake, so the track never includes the
// run; empty means no runner (or no run controller) yet.
struct TrackRun {
    // The runner's object, null once it is gone.
    static inline std::function<engine::GameObject*()> runner;
    // Whether a run controller is alive, and whether its run is under way.
    static inline std::function<bool()> exists;
    static inline std::function<bool()> isRunning;
    // Where the run controller places the next block along z.
    static inline std::function<float()> nextStartPoint;
    // A placed letter went with its block: the run may place another.
    static inline std::function<void()> letterRemoved;

    // The run's trigger behaviours of the obstacles the track places: under a
    // low bar, on a springboard, just past a barrier. The run installs them
    // before the track's templates are built (RunTemplates::installTrackTriggers).
    static inline std::function<void(engine::GameObject&zone)> slideZone, springboard, barrierPass;
    // The sound of an oncoming vehicle (its source, which the vehicle's
    // moving rule turns up while the run is under way); installed with the above.
    static inline std::function<void(engine::GameObject& car)> trafficSound;

    static engine::GameObject* currentRunner() { return runner ? runner() : nullptr; }
};
