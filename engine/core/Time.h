#pragma once

#include <cstdint>

namespace engine {

// The state of one world's clocks.
struct TimeClock {
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double time = 0.0;
    double fixedTime = 0.0;
    double realtime = 0.0;
    double accumulator = 0.0;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

// The frame and physics clocks of the current world (World::makeCurrent
// switches them). Game time is scaled by timeScale; the fixed
// step is 0.02 s of game time, so steps per real second grow with the scale.
class Time {
public:
    static constexpr double kFixedDeltaTime = 0.02;
    // A frame that would need more steps advances game time only by these.
    static constexpr int kMaxStepsPerFrame = 10;
    // Longest real frame the clock accepts; a longer stall is cut to this.
    static constexpr double kMaxUnscaledDelta = 0.1;

    static float timeScale() { return c_->timeScale; }
    static void setTimeScale(float s) { c_->timeScale = s < 0.0f ? 0.0f : s; }

    // Inside a physics step these give the fixed step and the physics clock.
    static float deltaTime() {
        return c_->inFixedStep ? static_cast<float>(kFixedDeltaTime) : c_->deltaTime;
    }
    static float unscaledDeltaTime() { return c_->unscaledDeltaTime; }
    static float fixedDeltaTime() { return static_cast<float>(kFixedDeltaTime); }
    static double time() { return c_->inFixedStep ? c_->fixedTime : c_->time; }
    static double fixedTime() { return c_->fixedTime; }
    static double unscaledTime() { return c_->realtime; }
    static double realtimeSinceStartup() { return c_->realtime; }
    static uint64_t frameCount() { return c_->frameCount; }
    static bool inFixedStep() { return c_->inFixedStep; }

    // The current world's clocks, whole (a recorded run starts from them).
    static TimeClock& clock() { return *c_; }
    // The clocks read from now on (the current world's).
    static void use(TimeClock& clock) { c_ = &clock; }
    // The process's world's clocks, read until another world is made current.
    static TimeClock& processClock() { return process_; }

    // Driven by the app's frame loop.
    static void reset();
    // Advances the clocks by one real frame; returns the physics steps due.
    static int beginFrame(double unscaledDelta);
    static void beginFixedStep();
    static void endFixedStep();

private:
    static inline TimeClock process_;
    static inline TimeClock* c_ = &process_;
};

}  // namespace engine
