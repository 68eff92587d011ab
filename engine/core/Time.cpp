#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

void Time::reset() {
    timeScale_ = 1.0f;
    deltaTime_ = unscaledDeltaTime_ = 0.0f;
    time_ = fixedTime_ = realtime_ = accumulator_ = 0.0;
    frameCount_ = 0;
    inFixedStep_ = false;
}

int Time::beginFrame(double unscaledDelta) {
    unscaledDelta = std::clamp(unscaledDelta, 0.0, kMaxUnscaledDelta);
    ++frameCount_;
    realtime_ += unscaledDelta;
    unscaledDeltaTime_ = static_cast<float>(unscaledDelta);
    // Game time advances only as far as the physics steps of this frame can
    // follow; otherwise the fixed clock would fall behind for good (and waits
    // started in physics callbacks would fire early).
    const double room = kMaxStepsPerFrame * kFixedDeltaTime - accumulator_;
    const double scaled = std::clamp(unscaledDelta * timeScale_, 0.0, std::max(room, 0.0));
    deltaTime_ = static_cast<float>(scaled);
    time_ += scaled;
    accumulator_ += scaled;
    int steps = 0;
    // A small tolerance keeps 0.02-sized frames from drifting into skipped steps.
    while (accumulator_ + 1e-9 >= kFixedDeltaTime && steps < kMaxStepsPerFrame) {
        accumulator_ -= kFixedDeltaTime;
        ++steps;
    }
    if (accumulator_ < 0.0) accumulator_ = 0.0;
    return steps;
}

void Time::beginFixedStep() {
    inFixedStep_ = true;
    fixedTime_ += kFixedDeltaTime;
}

void Time::endFixedStep() {
    inFixedStep_ = false;
}

}  // namespace engine
