#pragma once

#include <climits>
#include <cstdint>

#include "engine/core/World.h"
#include "game/profile/Signal.h"

// One figure of the run that tells `changed` when its value changes. It reads
// as its value; a whole RunState assigned over it (a new run's state) keeps
// its listeners and tells them.
template <class T>
class RunFigure {
public:
    RunFigure() = default;
    RunFigure(T value) : value_(value) {}
    RunFigure(const RunFigure& other) : value_(other.value_) {}
    RunFigure& operator=(const RunFigure& other) { return *this = other.value_; }
    RunFigure& operator=(T value) {
        if (value != value_) {
            value_ = value;
            changed.tell();
        }
        return *this;
    }
    RunFigure& operator+=(T by) { return *this = static_cast<T>(value_ + by); }
    RunFigure& operator++() { return *this += T{1}; }

    operator T() const { return value_; }
    T get() const { return value_; }

    Signal changed;

private:
    T value_{};
};

// The figures of the run under way: the runner, the pickups and the run
// controller write them; the screens, the missions, the score report and the
// director read them, and the HUD listens to them. One per world, so a second
// simulation in the process has its own. The lane, speed, jumps and power-ups
// are the runner's own members (PlayerScript); the profile is UserManager's.
struct RunState {
    RunFigure<float> score = 0.0f;
    RunFigure<std::int32_t> coins = 0;   // collected in this run
    RunFigure<std::int32_t> akbils = 0;  // picked up in this run
    std::int32_t deaths = 0;             // in this run, revives included
    float levelTime = 0.0f;              // seconds of play in this run
    float diffCoeff = 0.0f;              // added to the run's base time scale
    // The best score that stood when this run began (ScoreReport notes it).
    std::int32_t bestBeforeRun = 0;
    // The level number (the mission set + 1); the score's multiplier.
    RunFigure<std::int32_t> multiplier = 1;
    // The star power-up is on: the level shown is doubled, not `multiplier`.
    RunFigure<bool> levelDoubled = false;

    std::int32_t levelShown() const { return levelDoubled ? 2 * multiplier : multiplier.get(); }
    // The score in whole points; beyond the integer range (not reachable in
    // play) clamped rather than overflowed.
    static std::int32_t whole(float score) {
        if (!(score > -2147483520.0f)) return INT32_MIN;
        if (score >= 2147483520.0f) return INT32_MAX;
        return static_cast<std::int32_t>(score);
    }
    std::int32_t wholeScore() const { return whole(score); }

    static RunState& current() { return engine::World::get().context<RunState>(); }
};
