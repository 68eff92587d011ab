#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {
class Transform;
}

// A short jolt of the camera when the runner is hit, on top of the run's own
// shake. It sits on the camera's rig (the node the shake places each physics
// step) and adds its offset there after the step, so the camera's follow,
// which moves the camera itself, never sees it. Where no step has placed the
// rig since the last frame, it puts back the rig's own place before adding
// the next offset: kicks never add up, and when one ends the rig is exactly
// where the run put it. Looks only, on real time; no random numbers.
class CameraKick : public engine::Component {
public:
    // The kick of the rig above `camera`, added on first use; null without a rig.
    static CameraKick* of(engine::Transform* camera);

    // `direction` in world units at full strength; a new kick replaces one running.
    void kick(const glm::vec3& direction, float seconds);
    bool active() const { return t_ < seconds_; }
    // The offset `t` seconds into the kick: a fast damped wobble that is
    // exactly zero from the end on.
    glm::vec3 offsetAt(float t) const;
    // What is added to the rig right now.
    const glm::vec3& applied() const { return applied_; }

    void LateUpdate() override;

private:
    glm::vec3 direction_{0.0f};
    float seconds_ = 0.0f;
    float t_ = 0.0f;
    glm::vec3 applied_{0.0f};
    glm::vec3 base_{0.0f};     // the rig's place as the run left it
    glm::vec3 written_{0.0f};  // what this wrote there last
    bool wrote_ = false;
};
