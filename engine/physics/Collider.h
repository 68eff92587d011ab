#pragma once

// Box, sphere and capsule colliders, solid or trigger, and their shapes in the world.

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class GameObject;
class PhysicsWorld;

enum class ColliderShape : uint8_t { Box, Sphere, Capsule };
class Collider;

// A field that shapes a collider. Reads as its value; assigning a new value
// tells the physics world, which otherwise never looks at the collider again
// (edit whole values: there is no write access to parts of one).
template <class T>
class ShapeField {
public:
    ShapeField(Collider* owner, const T& value) : value_(value), owner_(owner) {}
    ShapeField(const ShapeField&) = delete;
    ShapeField& operator=(const ShapeField& other) { return *this = other.value_; }
    ShapeField& operator=(const T& value);
    operator const T&() const { return value_; }
    const T& get() const { return value_; }

private:
    T value_;
    Collider* owner_;
};

// A collider's shape placed in the world. Boxes use center/axes/halfExtents;
// spheres and capsules are the points within `radius` of the segment p0-p1
// (p0 == p1 for a sphere).
struct WorldShape {
    ColliderShape type = ColliderShape::Box;
    glm::vec3 center{0.0f};
    glm::mat3 axes{1.0f};  // box: world directions of its local x, y, z (columns)
    glm::vec3 halfExtents{0.0f};
    glm::vec3 p0{0.0f}, p1{0.0f};
    float radius = 0.0f;
    Bounds bounds;
};

// Base of the colliders. Colliders are static or moved by code through their
// transform; they take part in physics while enabled on an active object that
// is not being destroyed. Contacts and trigger callbacks go to the components
// of the collider's own object.
//
// A collider that neither moves nor changes costs nothing per physics step:
// its transform and its shape fields tell the physics world when it must look.
class Collider : public Component, private TransformWatcher {
public:
    // Local offset of the shape from the transform's origin.
    ShapeField<glm::vec3> center{this, glm::vec3(0.0f)};
    // Triggers never block; they report enter/stay/exit with controllers.
    ShapeField<bool> isTrigger{this, false};
    // A solid collider moved by code that should also enter triggers like a
    // controller does (off by default: static scenery never fires triggers).
    ShapeField<bool> detectTriggers{this, false};

    ~Collider() override;

    // World axis-aligned bounds of the shape as it is now.
    Bounds bounds() const { return worldShape().bounds; }
    // The object whose components receive this collider's callbacks.
    GameObject* attachedObject() const { return &gameObject(); }
    ColliderShape shapeType() const { return shape_; }
    bool isController() const { return isController_; }
    // The shape in world space, refreshed when the transform or the fields changed.
    const WorldShape& worldShape() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    explicit Collider(ColliderShape shape, bool controller = false);

private:
    friend class PhysicsWorld;
    friend class CharacterController;
    template <class T>
    friend class ShapeField;

    // Queues the collider for the next sync of its physics world.
    void transformMoved() override;
    void shapeEdited() { transformMoved(); }

    // The fields that shape the collider, compared to notice edits.
    struct ShapeKey {
        glm::vec3 center{0.0f};
        glm::vec3 dims{0.0f};
        int32_t direction = 1;
        bool operator==(const ShapeKey&) const = default;
    };
    struct Cache {
        bool valid = false;
        uint64_t stamp = 0;
        ShapeKey key;
        WorldShape world;
    };
    static ShapeKey keyOf(const Collider& c, ColliderShape shape, bool controller);
    // Recomputes the world shape when stale; true when it was recomputed.
    bool refresh() const;
    void computeWorldShape(WorldShape& out) const;
    const WorldShape& cached() const { return cache_->world; }

    ColliderShape shape_;
    bool isController_ = false;
    // Physics world bookkeeping.
    bool registered_ = false;
    bool queued_ = false;    // in the world's list of colliders to refresh
    bool detector_ = false;  // in the world's list of trigger detectors
    uint8_t list_ = 0;       // which broad-phase list holds the proxy
    uint32_t slot_ = 0;      // the proxy's index in that list
    PhysicsWorld* world_ = nullptr;
    uint64_t serial_ = 0;  // registration order; a new one on every enable
    std::unique_ptr<Cache> cache_;
};

template <class T>
ShapeField<T>& ShapeField<T>::operator=(const T& value) {
    if (!(value_ == value)) {
        value_ = value;
        owner_->shapeEdited();
    }
    return *this;
}

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(ColliderShape::Box) {}
    ShapeField<glm::vec3> size{this, glm::vec3(1.0f)};
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(ColliderShape::Sphere) {}
    ShapeField<float> radius{this, 0.5f};
};

// A capsule along a local axis: 0 x, 1 y (default), 2 z. `height` includes
// both caps; under twice the radius the capsule is a ball of that height.
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() : Collider(ColliderShape::Capsule) {}
    ShapeField<float> radius{this, 0.5f};
    ShapeField<float> height{this, 2.0f};
    ShapeField<int> direction{this, 1};
};

}  // namespace engine
