/*
 * Advances a clock from Play() until one duration has passed, then wraps it or stops.
 */
#include "engine/anim/ParticleEffect.h"

#include <cmath>

#include "engine/core/Time.h"

namespace engine {

void ParticleEffect::Play() {
    playing_ = true;
    time_ = 0.0f;
}

void ParticleEffect::Stop() {
    playing_ = false;
    time_ = 0.0f;
}

void ParticleEffect::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleEffect::OnDisable() {
    Stop();
}

void ParticleEffect::Update() {
    if (!playing_) return;
    const float dt = useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    time_ += dt * simulationSpeed;
    if (time_ < duration) return;
    // Wrapping keeps the overshoot (2.3 of 2 becomes 0.3); a zero duration stops, as fmod by zero
    // gives NaN.
    if (looping && duration > 0.0f)
        time_ = std::fmod(time_, duration);
    else
        Stop();
}

}  // namespace engine
