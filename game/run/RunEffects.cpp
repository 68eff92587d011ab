/*
 * Turns one number, the effect's phase t (time over duration, 0 to 1), into the whole look of a
 * burst. Start collects the drawn children and their materials; Update then places and scales
 * every child from t and hands over to drawn for facing and alpha. No particle keeps a position or
 * speed of its own, so a skipped frame changes nothing later. The object must carry a
 * ParticleEffect, or Update does nothing.
 */
#include "game/run/RunEffects.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/ParticleEffect.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

namespace {
constexpr float kGoldenAngle = 2.39996323f;
}

void EffectParticles::Start() {
    fx_ = gameObject().GetComponent<engine::ParticleEffect>();
    for (const auto& kid : gameObject().children()) {
        auto* r = kid->GetComponent<engine::MeshRenderer>();
        if (!r || !r->material) continue;
        faces_.emplace_back(kid.get());
        // Children may share a material; one entry per material keeps materials_ and alphas_
        // paired by index.
        if (std::find(materials_.begin(), materials_.end(), r->material) != materials_.end())
            continue;
        materials_.push_back(r->material);
        alphas_.push_back(r->material->color.a);
    }
    // Poses the particles at once instead of leaving them as built until the next Update.
    Update();
}

float EffectParticles::fadeAt(float t) {
    if (t >= 1.0f) return 0.0f;
    // Full alpha is reached at t = 0.12: t = 0.06 gives 0.5, and on the way out t = 0.56 gives 0.5
    // to the power 1.3, about 0.41.
    if (t < 0.12f) return std::max(0.0f, t / 0.12f);
    return std::pow(1.0f - (t - 0.12f) / 0.88f, 1.3f);
}

void EffectParticles::drawn(float t) {
    const float fade = fadeAt(t);
    for (std::size_t i = 0; i < materials_.size(); ++i) materials_[i]->color.a = alphas_[i] * fade;
    const engine::Camera* cam = engine::Camera::main();
    if (!cam || faces_.empty()) return;
    // Flat sprites lying in x-z: turned so their face looks back at the camera,
    // each rolled by its own angle so the puff is not a row of copies.
    const glm::quat view = cam->transform().rotation();
    // Applied right to left: this tips the sprite's +y face to -z, the roll spins it about the
    // view axis, and the camera's rotation carries it into the world.
    const glm::quat up = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0));
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        engine::GameObject* f = faces_[i].get();
        if (!f) continue;
        const float roll = kGoldenAngle * static_cast<float>(i) + 0.8f * t;
        f->transform().setRotation(view * glm::angleAxis(roll, glm::vec3(0, 0, 1)) * up);
    }
}

glm::vec3 EffectParticles::offsetAt(int i, int n, float t) const {
    // Spread evenly over a half sphere (a fixed spiral, so the game's random
    // numbers stay untouched and every puff looks alike).
    const float k = (static_cast<float>(i) + 0.5f) / static_cast<float>(std::max(n, 1));
    // Height runs from low to high with i: for n = 4, i = 0 gives 0.256 and i = 3 gives 0.894.
    // flat completes it to a direction of length one.
    const float up = 0.15f + 0.85f * k;
    const float around = kGoldenAngle * static_cast<float>(i) + swirl * t;
    const float flat = std::sqrt(std::max(0.0f, 1.0f - up * up));
    const float out = spread * (1.0f - (1.0f - t) * (1.0f - t));  // fast, then settling
    return glm::vec3(std::cos(around) * flat * out, up * out * 0.6f + rise * t,
                     std::sin(around) * flat * out);
}

float EffectParticles::sizeAt(float t) const {
    // Swells in the first third, then shrinks to nothing.
    if (t < 0.3f) return 0.3f + (growth - 0.3f) * (t / 0.3f);
    // Both branches meet at growth when t = 0.3; with growth 1.6, t = 0.65 gives 0.8.
    return growth * std::max(0.0f, 1.0f - (t - 0.3f) / 0.7f);
}

void EffectParticles::Update() {
    if (!fx_) return;
    if (fx_->isPlaying()) started_ = true;
    // started_ tells an effect that has ended from one that has not begun, which must not be
    // destroyed.
    if (started_ && !fx_->isPlaying()) {
        if (destroyWhenDone) engine::Destroy(&gameObject());
        return;
    }
    const float t =
        fx_->duration > 0.0f ? std::clamp(fx_->time() / fx_->duration, 0.0f, 1.0f) : 1.0f;
    const auto& kids = gameObject().children();
    const int n = static_cast<int>(kids.size());
    for (int i = 0; i < n; ++i) {
        engine::Transform& p = kids[static_cast<std::size_t>(i)]->transform();
        p.setLocalPosition(offsetAt(i, n, t));
        p.setLocalScale(glm::vec3(particleScale * sizeAt(t)));
    }
    drawn(t);
}
