#pragma once

#include <cstdint>

namespace engine {

// The frame and physics clocks. Game time is scaled by timeScale; the fixed
// step is 0.02 s of game time, so steps per real second grow with the scale.
class Time {
public:
    static constexpr double kFixedDeltaTime = 0.02;
    // A frame that would need more steps advances game time only by these.
    static constexpr int kMaxStepsPerFrame = 10;
    // Longest real frame the clock accepts; a longer stall is cut to this.
    static constexpr double kMaxUnscaledDelta = 0.1;

    static float timeScale() { return timeScale_; }
    static void setTimeScale(float s) { timeScale_ = s < 0.0f ? 0.0f : s; }

    // Inside a physics step these give the fixed step and the physics clock.
    static float deltaTime() {
        return inFixedStep_ ? static_cast<float>(kFixedDeltaTime) : deltaTime_;
    }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static float fixedDeltaTime() { return static_cast<float>(kFixedDeltaTime); }
    static double time() { return inFixedStep_ ? fixedTime_ : time_; }
    static double fixedTime() { return fixedTime_; }
    static double unscaledTime() { return realtime_; }
    static double realtimeSinceStartup() { return realtime_; }
    static uint64_t frameCount() { return frameCount_; }
    static bool inFixedStep() { return inFixedStep_; }

    // Driven by the app's frame loop.
    static void reset();
    // Advances the clocks by one real frame; returns the physics steps due.
    static int beginFrame(double unscaledDelta);
    static void beginFixedStep();
    static void endFixedStep();

private:
    static inline float timeScale_ = 1.0f;
    static inline float deltaTime_ = 0.0f;
    static inline float unscaledDeltaTime_ = 0.0f;
    static inline double time_ = 0.0;
    static inline double fixedTime_ = 0.0;
    static inline double realtime_ = 0.0;
    static inline double accumulator_ = 0.0;
    static inline uint64_t frameCount_ = 0;
    static inline bool inFixedStep_ = false;
};

}  // namespace engine
