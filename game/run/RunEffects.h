#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class ParticleEffect;
}

// Drives the particles of a short one-shot effect (the puff where something
// is cleared, the scuffle when the runner is caught): every child of the
// effect's object is one particle, thrown out from the centre, swelling and
// then shrinking away as the object's ParticleEffect plays. When the effect
// has played out the object removes itself, so effects never pile up over a run.
class EffectParticles : public engine::Component {
public:
    // How far the particles travel and how big they grow (times their own scale).
    float spread = 1.2f;
    float growth = 1.6f;
    float rise = 0.6f;   // drift upwards over the effect
    float swirl = 0.0f;  // turns about the vertical over the effect (the scuffle)
    bool destroyWhenDone = true;
    // Size of one particle at factor 1 (a model drawn at another size sets its own).
    float particleScale = 1.0f;

    void Start() override;
    void Update() override;

    // Where particle i of n is at phase t (0..1) of the effect, and its size
    // factor; the same for every effect of the same settings.
    glm::vec3 offsetAt(int i, int n, float t) const;
    float sizeAt(float t) const;

private:
    engine::Ref<engine::ParticleEffect> fx_;
    bool started_ = false;
};
