#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class AudioSource;
class GameObject;
class Transform;
}  // namespace engine

// Oncoming traffic: starts to move once the runner comes near.
class MovingObstacle : public engine::Component {
public:
    glm::vec3 vec{0.0f};  // world units per second
    float volume = 1.0f;  // of its sound while the run is running
    float startMovingDistance = 44.0f;
    engine::Ref<engine::AudioSource> audioSrc;
    engine::Transform* obstacleTransform = nullptr;
    engine::Transform* playerTransform = nullptr;

    void Awake() override;
    void Update() override;

private:
    engine::Ref<engine::GameObject> player_;  // the runner
};
