#pragma once

#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

// Hears when a transform's world placement may have changed, once per change
// after someone last read it (physics keeps its list of moved colliders so).
class TransformWatcher {
public:
    virtual void transformMoved() = 0;

protected:
    ~TransformWatcher() = default;

private:
    friend class Transform;
    TransformWatcher* nextWatcher_ = nullptr;
};

// Position, rotation and scale of one object relative to its parent.
// World values are derived on demand and cached until something above changes.
// Conventions: y up, +z forward, +x right; Euler angles in degrees applied
// Z, then X, then Y, read back in [0, 360).
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const;
    int childCount() const;
    Transform* child(int index) const;
    // A direct child by name, or a path "a/b" below this one; null when absent.
    Transform* Find(std::string_view nameOrPath) const;
    // Refused (with a warning) while this object or the new parent is being destroyed.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    bool IsChildOf(const Transform& other) const;

    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalScale(const glm::vec3& s);

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);

    glm::vec3 eulerAngles() const { return toEuler(rotation()); }
    glm::vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setEulerAngles(const glm::vec3& degrees) { setRotation(fromEuler(degrees)); }
    void setLocalEulerAngles(const glm::vec3& degrees) { setLocalRotation(fromEuler(degrees)); }

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    void Translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }

    const glm::mat4& localToWorldMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;

    // Grows whenever this transform's world placement may have changed;
    // lets physics and rendering skip objects that did not move.
    uint64_t changeStamp() const { return stamp_; }

    // The watcher must leave before it or this transform goes.
    void addWatcher(TransformWatcher& w);
    void removeWatcher(TransformWatcher& w);

    static glm::quat fromEuler(const glm::vec3& degrees);
    static glm::vec3 toEuler(const glm::quat& q);

private:
    friend class GameObject;
    void markDirty();

    GameObject* owner_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable bool dirty_ = true;
    uint64_t stamp_ = 1;
    TransformWatcher* watchers_ = nullptr;
};

}  // namespace engine
