/*
 * Registers colliders with the physics world and turns their local fields into a world-space
 * shape. Enabling adds a collider to the world; disabling, destroying or destructing takes it out.
 * A request for the shape goes through refresh(), which compares the transform's change stamp and
 * a key of the shape fields with the cached ones, and calls computeWorldShape() only when one
 * differs. The physics world refreshes and reads the same cache, so both work from one shape.
 */
#include "engine/physics/Collider.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

// Rotations by whole quarter turns come out of quaternions a hair off; snap
// them so axis-aligned boxes give exactly axis-aligned normals.
glm::mat3 snappedAxes(const glm::quat& q) {
    glm::mat3 m = glm::mat3_cast(q);
    // m[c] is a column, the world direction of local axis c. An entry of 3e-8 becomes 0 and
    // 0.9999999 becomes 1, while a real tilt is left alone.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            float& v = m[c][r];
            if (std::abs(v) < 1e-6f)
                v = 0.0f;
            else if (std::abs(std::abs(v) - 1.0f) < 1e-6f)
                v = v > 0.0f ? 1.0f : -1.0f;
        }
    return m;
}

float maxAbs(float a, float b) {
    return std::max(std::abs(a), std::abs(b));
}

// Bounds of the core segment grown by the radius; p0, p1 and radius must be set before the call.
void roundBounds(WorldShape& s) {
    s.bounds.min = glm::min(s.p0, s.p1) - glm::vec3(s.radius);
    s.bounds.max = glm::max(s.p0, s.p1) + glm::vec3(s.radius);
}

}  // namespace

Collider::Collider(ColliderShape shape, bool controller)
    : shape_(shape), isController_(controller), cache_(std::make_unique<Cache>()) {}

Collider::~Collider() {
    // remove() clears world_, as does the world's own destructor, so a later teardown call finds
    // null and does nothing.
    if (world_) world_->remove(*this);
}

void Collider::OnEnable() {
    PhysicsWorld::get().add(*this);
}

void Collider::OnDisable() {
    if (world_) world_->remove(*this);
}

void Collider::OnDestroy() {
    if (world_) world_->remove(*this);
}

Collider::ShapeKey Collider::keyOf(const Collider& self, ColliderShape shape, bool controller) {
    ShapeKey k;
    k.center = self.center.get();
    // This must come before the switch: a controller has the Capsule type but is not a
    // CapsuleCollider, so the cast there would be invalid.
    if (controller) {
        const auto& c = static_cast<const CharacterController&>(self);
        k.dims = {c.radius.get(), c.height.get(), 0.0f};
        return k;
    }
    switch (shape) {
        case ColliderShape::Box:
            k.dims = static_cast<const BoxCollider&>(self).size.get();
            break;
        case ColliderShape::Sphere:
            k.dims = {static_cast<const SphereCollider&>(self).radius.get(), 0.0f, 0.0f};
            break;
        case ColliderShape::Capsule: {
            const auto& c = static_cast<const CapsuleCollider&>(self);
            k.dims = {c.radius.get(), c.height.get(), 0.0f};
            k.direction = c.direction;
            break;
        }
    }
    return k;
}

bool Collider::refresh() const {
    Cache& cache = *cache_;
    const uint64_t stamp = transform().changeStamp();
    const ShapeKey key = keyOf(*this, shape_, isController_);
    // The stamp catches transform changes and the key catches field edits, which leave the stamp
    // alone.
    if (cache.valid && stamp == cache.stamp && key == cache.key) return false;
    computeWorldShape(cache.world);
    cache.stamp = stamp;
    cache.key = key;
    cache.valid = true;
    return true;
}

const WorldShape& Collider::worldShape() const {
    refresh();
    return cache_->world;
}

void Collider::computeWorldShape(WorldShape& out) const {
    const Transform& t = transform();
    const glm::vec3 scale = t.lossyScale();
    const glm::vec3 c = t.TransformPoint(center.get());
    out.type = shape_;
    out.center = c;
    if (isController_) {
        // Controllers stand upright whatever the object's rotation.
        const auto& cc = static_cast<const CharacterController&>(*this);
        out.axes = glm::mat3(1.0f);
        // Height 2 and radius 0.5 at scale 1 give half = 0.5, so the core spans 1 and the caps add
        // the rest. Height 0.6 cuts the radius to 0.3 and half to 0, a ball.
        const float tall = std::abs(cc.height * scale.y);
        out.radius = std::min(std::abs(cc.radius) * maxAbs(scale.x, scale.z), 0.5f * tall);
        const float half = std::max(0.0f, tall * 0.5f - out.radius);
        out.p0 = c - glm::vec3(0.0f, half, 0.0f);
        out.p1 = c + glm::vec3(0.0f, half, 0.0f);
        out.halfExtents = {out.radius, half + out.radius, out.radius};
        roundBounds(out);
        return;
    }
    out.axes = snappedAxes(t.rotation());
    switch (shape_) {
        case ColliderShape::Box: {
            const glm::vec3 h =
                glm::abs(static_cast<const BoxCollider&>(*this).size.get() * scale) * 0.5f;
            out.halfExtents = h;
            out.p0 = out.p1 = c;
            out.radius = 0.0f;
            glm::vec3 e(0.0f);
            // Each box axis adds its reach along the world axes. Half extents of 1 turned 45
            // degrees about y reach about 1.414 in x and z, and 1 in y.
            for (int i = 0; i < 3; ++i) e += glm::abs(out.axes[i]) * h[i];
            out.bounds = Bounds::FromCenterExtents(c, e);
            break;
        }
        case ColliderShape::Sphere: {
            // A sphere stays round under uneven scale by taking the largest factor: radius 0.5 at
            // scale (1, 2, -3) becomes 1.5.
            const float s = std::max(maxAbs(scale.x, scale.y), std::abs(scale.z));
            out.radius = std::abs(static_cast<const SphereCollider&>(*this).radius) * s;
            out.p0 = out.p1 = c;
            out.halfExtents = glm::vec3(out.radius);
            roundBounds(out);
            break;
        }
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(*this);
            // A direction outside 0 to 2 falls back to y. The scale along the axis stretches the
            // height, and the larger of the two across it stretches the radius.
            const int d = cap.direction >= 0 && cap.direction <= 2 ? cap.direction : 1;
            const int o1 = (d + 1) % 3, o2 = (d + 2) % 3;
            const float tall = std::abs(cap.height * scale[d]);
            out.radius = std::min(std::abs(cap.radius) * maxAbs(scale[o1], scale[o2]), 0.5f * tall);
            const float half = std::max(0.0f, tall * 0.5f - out.radius);
            const glm::vec3 axis = out.axes[d];
            out.p0 = c - axis * half;
            out.p1 = c + axis * half;
            out.halfExtents = glm::vec3(out.radius);
            roundBounds(out);
            break;
        }
    }
}

}  // namespace engine
