#pragma once

// Scene queries (raycasts) against the solid colliders.

#include <limits>

#include <glm/glm.hpp>

namespace engine {

class Collider;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

// Scene queries against the solid colliders of the physics world.
class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest solid collider along the ray within maxDistance. Triggers,
    // `ignore` and colliders that contain the origin are not hit.
    static bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance = kInfinity,
                        RaycastHit* hit = nullptr, const Collider* ignore = nullptr);
};

}  // namespace engine
