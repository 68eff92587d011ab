#include "game/run/CameraKick.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace {
constexpr float kWobblesPerSecond = 11.0f;
}

CameraKick* CameraKick::of(engine::Transform* camera) {
    engine::Transform* rig = camera ? camera->parent() : nullptr;
    if (!rig) return nullptr;
    engine::GameObject& go = rig->gameObject();
    if (auto* k = go.GetComponent<CameraKick>()) return k;
    return go.AddComponent<CameraKick>();
}

void CameraKick::kick(const glm::vec3& direction, float seconds) {
    direction_ = direction;
    seconds_ = seconds;
    t_ = 0.0f;
}

glm::vec3 CameraKick::offsetAt(float t) const {
    if (t < 0.0f || t >= seconds_ || seconds_ <= 0.0f) return glm::vec3(0.0f);
    const float u = t / seconds_;
    // Out at once, back through the middle a few times, settling linearly to zero.
    const float wobble = std::cos(6.2831853f * kWobblesPerSecond * t);
    return direction_ * (wobble * (1.0f - u) * (1.0f - u));
}

void CameraKick::LateUpdate() {
    engine::Transform& rig = transform();
    const glm::vec3 now = rig.localPosition();
    // Unchanged since this wrote it: no step placed the rig, so its own place
    // is still the one remembered. Otherwise the run has placed it anew.
    if (!(wrote_ && now == written_)) base_ = now;
    applied_ = offsetAt(t_);
    if (active()) t_ += engine::Time::unscaledDeltaTime();
    if (!wrote_ && applied_ == glm::vec3(0.0f)) return;  // nothing running, nothing to undo
    written_ = base_ + applied_;
    rig.setLocalPosition(written_);
    wrote_ = applied_ != glm::vec3(0.0f);
}
