/*
 * Keeps position, rotation and scale relative to the parent and derives world values from the
 * parent chain on demand. Local setters mark the transform and its subtree dirty, which also
 * stamps them and notifies watchers; localToWorldMatrix rebuilds the cached matrix at the next
 * read. World setters convert into the parent's space and then use the local setters. The tree
 * itself is held by GameObject, whose children_ own their objects, so SetParent moves ownership as
 * well as links.
 */
#include "engine/core/Transform.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/DetMath.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace {
// Shared by all transforms, so a stamp taken by one is not handed to another.
uint64_t nextStamp = 1;

// Brings an angle into 0 up to but not including 360. fmod keeps the sign, so -90 becomes 270; a
// tiny negative plus 360 can round to exactly 360, which the second check turns into 0.
float wrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;
    // Keep exact zero rather than 360 - tiny.
    if (d > 359.9999f) d = 0.0f;
    return d;
}
}  // namespace

Transform* Transform::parent() const {
    return owner_->parent_ ? &owner_->parent_->transform_ : nullptr;
}

int Transform::childCount() const {
    return static_cast<int>(owner_->children_.size());
}

Transform* Transform::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return &owner_->children_[index]->transform_;
}

// Descends one level per path part and takes the first live child with that name, without going
// back to try a later namesake. An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (const auto& c : at->owner_->children_) {
            if (!c->destroying_ && c->name() == part) {
                next = &c->transform_;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(at);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent())
        if (t == &other) return true;
    return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent()) return;
    // IsChildOf counts a transform as its own child, so this also refuses parenting to itself.
    if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
    // What is being destroyed stays where it is, and takes nothing new with it.
    const GameObject* dying = owner_->destroying_ ? owner_ : nullptr;
    if (!dying && newParent && newParent->gameObject().destroying_)
        dying = &newParent->gameObject();
    if (dying) {
        Log::warning("'" + owner_->name() + "' not moved: '" + dying->name() +
                     "' is being destroyed");
        return;
    }
    // The world pose depends on the old parent, so it has to be read before the links change.
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();

    World& world = World::get();
    // Owns the object while it is in neither list; without it, erasing the sibling slot would
    // destroy the object being moved.
    std::unique_ptr<GameObject> self;
    if (GameObject* p = owner_->parent_) {
        auto& siblings = p->children_;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (it->get() == owner_) {
                self = std::move(*it);
                siblings.erase(it);
                break;
            }
        }
    } else {
        self = world.takeRoot(*owner_);
    }
    if (!self) return;
    owner_->parent_ = nullptr;
    if (newParent) {
        owner_->parent_ = &newParent->gameObject();
        newParent->gameObject().children_.push_back(std::move(self));
    } else {
        world.addRoot(std::move(self), world.activeScene());
    }
    // parent_ already names the new parent, so these setters convert into its space. A world scale
    // of 6 under a parent scale of 2 gives a local scale of 3; a zero parent axis counts as 1 to
    // avoid dividing by zero.
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        glm::vec3 ps = newParent ? newParent->lossyScale() : glm::vec3(1.0f);
        for (int i = 0; i < 3; ++i)
            if (ps[i] == 0.0f) ps[i] = 1.0f;
        setLocalScale(ws / ps);
    }
    // Needed when the local values are kept: they are unchanged, but the cached matrix still
    // belongs to the old parent.
    markDirty();
    const bool parentActive = newParent ? newParent->gameObject().activeInHierarchy() : true;
    owner_->refreshActiveInHierarchy(parentActive);
}

void Transform::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    markDirty();
}
void Transform::setLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    markDirty();
}
void Transform::setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    markDirty();
}

// Does its work just on the change from clean to dirty, so several setter calls in a row notify
// watchers once until the matrix is read again. The early return relies on localToWorldMatrix
// cleaning every ancestor before it cleans a child.
void Transform::markDirty() {
    if (dirty_) return;  // descendants of a dirty transform are dirty already
    dirty_ = true;
    stamp_ = ++nextStamp;
    for (TransformWatcher* w = watchers_; w; w = w->nextWatcher_) w->transformMoved();
    for (auto& c : owner_->children_) c->transform_.markDirty();
}

// The link lives inside the watcher, so a watcher can be in one transform's list at a time, and
// just once.
void Transform::addWatcher(TransformWatcher& w) {
    w.nextWatcher_ = watchers_;
    watchers_ = &w;
}

void Transform::removeWatcher(TransformWatcher& w) {
    // Walks the links themselves, so removing the first watcher needs no special case.
    for (TransformWatcher** at = &watchers_; *at; at = &(*at)->nextWatcher_)
        if (*at == &w) {
            *at = w.nextWatcher_;
            w.nextWatcher_ = nullptr;
            return;
        }
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        // Scale applies first, then rotation, then translation. A child at local x 1 under an
        // unrotated parent at x 5 with scale 2 lands at 5 + 2 * 1 = 7.
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                          glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
        const Transform* p = parent();
        world_ = p ? p->localToWorldMatrix() * local : local;
        dirty_ = false;
    }
    return world_;
}

glm::vec3 Transform::position() const {
    return glm::vec3(localToWorldMatrix()[3]);
}

// Multiplies the rotations up the chain instead of reading the matrix, whose columns also carry
// scale.
glm::quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

glm::vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const glm::vec3& p) {
    const Transform* par = parent();
    if (!par) {
        setLocalPosition(p);
        return;
    }
    setLocalPosition(glm::vec3(glm::inverse(par->localToWorldMatrix()) * glm::vec4(p, 1.0f)));
}

void Transform::setRotation(const glm::quat& q) {
    const Transform* par = parent();
    // Solves parent * local = q for local, so rotation() gives q back.
    setLocalRotation(par ? glm::inverse(par->rotation()) * q : q);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(world, 1.0f));
}

glm::quat Transform::fromEuler(const glm::vec3& d) {
    const glm::vec3 r = glm::radians(d);
    const glm::quat qx = det::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = det::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = det::angleAxis(r.z, glm::vec3(0, 0, 1));
    // The rightmost factor acts first: a vector turns about z, then x, then y. toEuler relies on
    // this same order.
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::toEuler(const glm::quat& q) {
    // R = Ry * Rx * Rz; glm matrices are column-major: m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];  // row 1, column 2
    float x, y, z;
    // Rounding can push the value slightly past 1, where asin has no result.
    const float sx = glm::clamp(-m12, -1.0f, 1.0f);
    x = det::asin(sx);
    // Near 90 degrees of x, from about 89.74, y and z turn about the same axis and can't be told
    // apart, so z is set to 0 and y takes the whole turn.
    if (std::abs(sx) < 0.99999f) {
        y = det::atan2(m[2][0], m[2][2]);
        z = det::atan2(m[0][1], m[1][1]);
    } else {
        z = 0.0f;
        y = det::atan2(-m[0][2], m[0][0]);
    }
    // Negative angles come back wrapped, so an x of -30 reads as 330.
    return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)),
            wrapDegrees(glm::degrees(z))};
}

}  // namespace engine
