#pragma once

#include "engine/core/Component.h"

namespace engine {

// A particle effect's playback state. The renderer reads it (isPlaying,
// time, startSizeMultiplier) to draw the effect; the simulation of single
// particles is the renderer's.
class ParticleEffect : public Component {
public:
    // Seconds one cycle of emission lasts.
    float duration = 1.0f;
    bool looping = false;
    // Starts playing when the object is created (and again when re-enabled).
    bool playOnAwake = false;
    // Scales the size of new particles (an effect that swells as a scene slows).
    float startSizeMultiplier = 1.0f;
    float simulationSpeed = 1.0f;
    bool useUnscaledTime = false;

    // Starts from the beginning, also when already playing.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the current cycle.
    float time() const { return time_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool playing_ = false;
    float time_ = 0.0f;
};

}  // namespace engine
