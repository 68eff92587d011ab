#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

// The root of a placed block of track. It removes itself (with everything
// placed on it) once the runner is far enough past its end.
class Pattern : public engine::Component {
public:
    // Block length along z from its origin; 0 marks a plain object that is
    // removed 120 units behind the runner.
    float maxZ = 0.0f;
    float minZ = 0.0f;                       // authored near edge; nothing reads it
    engine::Ref<engine::GameObject> player;  // the runner
    engine::Transform* patternTransform = nullptr;
    engine::Transform* playerTransform = nullptr;

    void Awake() override;
    void Update() override;

    // Clears the run's letter flag when a placed letter goes with the block,
    // then destroys the block and its subtree.
    void DestroyPattern();
};
