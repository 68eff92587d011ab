#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

void Time::reset() {
    *c_ = TimeClock{};
}

int Time::beginFrame(double unscaledDelta) {
    TimeClock& c = *c_;
    unscaledDelta = std::clamp(unscaledDelta, 0.0, kMaxUnscaledDelta);
    ++c.frameCount;
    c.realtime += unscaledDelta;
    c.unscaledDeltaTime = static_cast<float>(unscaledDelta);
    // Game time advances only as far as the physics steps of this frame can
    // follow; otherwise the fixed clock would fall behind for good (and waits
    // started in physics callbacks would fire early).
    const double room = kMaxStepsPerFrame * kFixedDeltaTime - c.accumulator;
    const double scaled = std::clamp(unscaledDelta * c.timeScale, 0.0, std::max(room, 0.0));
    c.deltaTime = static_cast<float>(scaled);
    c.time += scaled;
    c.accumulator += scaled;
    int steps = 0;
    // A small tolerance keeps 0.02-sized frames from drifting into skipped steps.
    while (c.accumulator + 1e-9 >= kFixedDeltaTime && steps < kMaxStepsPerFrame) {
        c.accumulator -= kFixedDeltaTime;
        ++steps;
    }
    if (c.accumulator < 0.0) c.accumulator = 0.0;
    return steps;
}

void Time::beginFixedStep() {
    c_->inFixedStep = true;
    c_->fixedTime += kFixedDeltaTime;
}

void Time::endFixedStep() {
    c_->inFixedStep = false;
}

}  // namespace engine
