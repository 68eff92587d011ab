#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/physics/Collider.h"

namespace engine {

class CharacterController;

// Which sides of the capsule touched something during the last Move.
enum class CollisionFlags : uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
    return a = a | b;
}
constexpr bool hasFlag(CollisionFlags set, CollisionFlags f) {
    return (set & f) != CollisionFlags::None;
}

// One collider touched by a controller's Move, reported to the controller's components.
struct ControllerColliderHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    glm::vec3 point{0.0f};          // on the touched collider's surface
    glm::vec3 normal{0.0f};         // of that surface, towards the controller
    glm::vec3 moveDirection{0.0f};  // direction of the motion that made the contact
    float moveLength = 0.0f;        // distance moved in this Move before the contact
    CharacterController* controller = nullptr;
};

// A capsule along world y moved by code with collision: Move slides along
// solid colliders, climbs steps up to stepOffset, and reports what it touched.
// The capsule is `height` tall (caps included) around `center` (local); a
// height under twice the radius makes it a ball of that height.
class CharacterController : public Collider {
public:
    CharacterController() : Collider(ColliderShape::Capsule, true) {}

    ShapeField<float> height{this, 2.0f};
    ShapeField<float> radius{this, 0.5f};
    // Gap the capsule keeps from what it touches; anything within it counts
    // as touching (so a controller standing on a floor rests this far above it).
    float skinWidth = 0.08f;
    float stepOffset = 0.3f;
    // Steeper contacts than this (degrees from up) are walls: the capsule does not ride up them.
    float slopeLimit = 45.0f;

    // Results of the last Move.
    bool isGrounded = false;
    glm::vec3 velocity{0.0f};
    CollisionFlags collisionFlags = CollisionFlags::None;

    // Moves by `motion` (world units), colliding with solid colliders and
    // sliding along them. An axis no contact pushed on moves by plain
    // addition, so a lane x stays exact. Calls OnControllerColliderHit on this
    // object's components for each collider touched, after the move.
    CollisionFlags Move(glm::vec3 motion);
};

}  // namespace engine
