#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Material;
class ParticleEffect;
}  // namespace engine

// Drives the particles of a short one-shot effect (the puff where something
// is cleared, the scuffle when the runner is caught, the impact of a crash):
// every child of the effect's object is one particle, thrown out from the
// centre, swelling and then shrinking away as the object's ParticleEffect
// plays. Drawn particles turn to face the camera and fade in and out through
// their material's alpha (soft sprites, not balls). When the effect has played
// out the object removes itself, so effects never pile up over a run.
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
    // The share of the particles' own alpha shown at phase t: in fast, out slowly, 0 at the end.
    static float fadeAt(float t);

private:
    void drawn(float t);

    engine::Ref<engine::ParticleEffect> fx_;
    bool started_ = false;
    // The particles' looks (one material per effect) and their alpha as authored.
    std::vector<std::shared_ptr<engine::Material>> materials_;
    std::vector<float> alphas_;
    std::vector<engine::Ref<engine::GameObject>> faces_;
};
