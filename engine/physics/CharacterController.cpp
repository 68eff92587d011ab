#include "engine/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/DetMath.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

constexpr int kMaxHits = 16;
constexpr int kMaxSlides = 6;
constexpr int kMaxPushPasses = 4;
constexpr int kMaxAdvance = 24;
// A contact normal pushes on an axis only beyond this: tiny components are rounding.
constexpr float kAxisEpsilon = 1e-4f;
constexpr float kFlagEpsilon = 1e-3f;

struct Tolerances {
    float gap;  // kept between the capsule and what it touches
    float tol;  // slack of the contact search
};

// The contact search cannot be finer than the float spacing at the position.
Tolerances tolerancesAt(const glm::vec3& p, float skin) {
    const float scale = std::max({1.0f, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    const float gap = std::max(skin, 1e-3f);
    const float tol = std::min(std::max(0.05f * gap, 16.0f * 1.2e-7f * scale), 0.5f * gap);
    return {gap, tol};
}

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 unit(const glm::vec3& v) {
    const float l2 = glm::dot(v, v);
    return l2 > 1e-20f ? v / std::sqrt(l2) : glm::vec3(0.0f);
}

glm::vec3 clipInto(const glm::vec3& v, const glm::vec3& n) {
    const float d = glm::dot(v, n);
    return d < 0.0f ? v - n * d : v;
}

// Core segment of the capsule relative to the transform position.
struct Capsule {
    glm::vec3 lo, hi;
    float r;
};

struct SweepHit {
    bool hit = false;
    float t = 1.0f;
    Collider* collider = nullptr;
    geom::Separation sep;
};

// Resolves one Move against a fixed candidate list.
class MoveSolver {
public:
    MoveSolver(const std::vector<Collider*>& candidates, const Capsule& cap, const Tolerances& tl)
        : candidates_(candidates), cap_(cap), tl_(tl) {}

    SweepHit sweep(const glm::vec3& pos, const glm::vec3& motion,
                   uint64_t (*serialOf)(const Collider*)) const {
        SweepHit best;
        for (Collider* c : candidates_) {
            float t;
            geom::Separation sep;
            if (!advance(pos, motion, c->worldShape(), best.hit ? best.t : 1.0f, t, sep)) continue;
            if (!best.hit || t < best.t || (t == best.t && serialOf(c) < serialOf(best.collider)))
                best = {true, t, c, sep};
        }
        return best;
    }

    // The capsule at `pos` against one shape, with joints smoothed.
    geom::Separation separate(const glm::vec3& pos, const WorldShape& shape) const {
        geom::Separation sep = geom::separate(pos + cap_.lo, pos + cap_.hi, cap_.r, shape);
        if (sep.distance <= tl_.gap + tl_.tol) smoothJoint(shape, sep);
        return sep;
    }

    // A contact on a box's edge or corner where the box continues flush into
    // its neighbours (floor tiles, a wall built in pieces) is a joint inside
    // one surface, not an edge: the face that ends there must not push, or a
    // runner crossing the joint is knocked back by the next tile's side. A
    // face counts as continued when just past it, under the other faces at
    // the contact, there is another box, and just above them there is nothing.
    void smoothJoint(const WorldShape& shape, geom::Separation& sep) const {
        if (shape.type != ColliderShape::Box) return;
        glm::vec3 out[3];
        int axis[3];
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            if (sep.faces & (1u << (2 * i))) {
                out[count] = shape.axes[i];
                axis[count++] = i;
            } else if (sep.faces & (2u << (2 * i))) {
                out[count] = -shape.axes[i];
                axis[count++] = i;
            }
        }
        if (count < 2) return;
        // Joints narrower than the skin are bridged; faces within the contact
        // slack of each other are flush (a real step, however low, is not).
        const float reach = tl_.gap + tl_.tol;
        const float depth = std::min(2.0f * tl_.tol, 0.25f * tl_.gap);
        glm::vec3 local = glm::transpose(shape.axes) * sep.normal;
        bool smoothed = false;
        for (int j = 0; j < count; ++j) {
            glm::vec3 under = sep.point + out[j] * reach;
            glm::vec3 above = under;
            for (int k = 0; k < count; ++k) {
                if (k == j) continue;
                under -= out[k] * depth;
                above += out[k] * tl_.tol;
            }
            if (!solidAt(under, true) || solidAt(above, false)) continue;
            local[axis[j]] = 0.0f;
            smoothed = true;
        }
        const float l2 = glm::dot(local, local);
        if (!smoothed || l2 < 1e-12f) return;  // wholly among neighbours: leave it be
        sep.normal = shape.axes * (local / std::sqrt(l2));
    }

    const Capsule& capsule() const { return cap_; }
    const Tolerances& tolerances() const { return tl_; }

private:
    // Whether a candidate (only a box, when `boxOnly`) holds the point.
    bool solidAt(const glm::vec3& p, bool boxOnly) const {
        for (const Collider* c : candidates_) {
            const WorldShape& s = c->worldShape();
            if (!s.bounds.Contains(p)) continue;
            if (s.type == ColliderShape::Box) {
                const glm::vec3 l = glm::transpose(s.axes) * (p - s.center);
                if (std::abs(l.x) <= s.halfExtents.x && std::abs(l.y) <= s.halfExtents.y &&
                    std::abs(l.z) <= s.halfExtents.z)
                    return true;
            } else if (!boxOnly) {
                const glm::vec3 q = s.p0 + geom::closestOnSegment(s.p0, s.p1, p) * (s.p1 - s.p0);
                if (glm::dot(p - q, p - q) <= s.radius * s.radius) return true;
            }
        }
        return false;
    }

    // Earliest t in [0, tMax] at which the capsule moving by `motion` comes
    // within the gap of the shape while closing in. Distance to a convex shape
    // is convex along a straight motion, so stepping by distance over closing
    // speed never passes the contact (conservative advancement); the stepping
    // uses the true normal, the contact test the smoothed one.
    bool advance(const glm::vec3& pos, const glm::vec3& motion, const WorldShape& shape, float tMax,
                 float& tOut, geom::Separation& sepOut) const {
        float t = 0.0f;
        geom::Separation sep = geom::separate(pos + cap_.lo, pos + cap_.hi, cap_.r, shape);
        for (int i = 0; i < kMaxAdvance; ++i) {
            if (sep.distance <= tl_.gap + tl_.tol) {
                smoothJoint(shape, sep);
                const float closing = -glm::dot(sep.normal, motion);
                if (!(closing > 0.0f)) return false;  // touching, but moving along or away
                tOut = t;
                sepOut = sep;
                return true;
            }
            const float closing = -glm::dot(sep.normal, motion);
            if (!(closing > 1e-12f)) return false;  // never gets closer
            t += (sep.distance - tl_.gap) / closing;
            if (!(t <= tMax)) return false;
            const glm::vec3 p = pos + motion * t;
            sep = geom::separate(p + cap_.lo, p + cap_.hi, cap_.r, shape);
        }
        smoothJoint(shape, sep);
        tOut = t;
        sepOut = sep;
        return true;
    }

    const std::vector<Collider*>& candidates_;
    Capsule cap_;
    Tolerances tl_;
};

bool beingDestroyed(const Collider& c) {
    const GameObject& go = c.gameObject();
    return go.isDestroying() || (c.enabled() && go.activeInHierarchy() && !c.isActiveAndEnabled());
}

}  // namespace

CollisionFlags CharacterController::Move(glm::vec3 motion) {
    if (!registered_ || !isActiveAndEnabled() || gameObject().isDestroying()) {
        velocity = glm::vec3(0.0f);
        isGrounded = false;
        collisionFlags = CollisionFlags::None;
        return CollisionFlags::None;
    }
    if (!finite(motion)) {
        Log::warning("CharacterController.Move: ignored a motion that is not finite on '" +
                     gameObject().name() + "'");
        motion = glm::vec3(0.0f);
    }
    PhysicsWorld& world = PhysicsWorld::get();
    world.syncSolids();

    Transform& tr = transform();
    const glm::vec3 start = tr.position();
    const WorldShape& self = worldShape();
    const Capsule cap{self.p0 - start, self.p1 - start, self.radius};
    const Tolerances tl =
        tolerancesAt(glm::max(glm::abs(start), glm::abs(start + motion)), skinWidth);
    const float lift = std::max(stepOffset, 0.0f);
    const float cosSlope = det::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f)));

    Bounds area = self.bounds;
    area.Encapsulate({self.bounds.min + motion, self.bounds.max + motion});
    area.Expand(lift + tl.gap + tl.tol + 0.01f);
    std::vector<Collider*>& candidates = world.moveCandidates();
    candidates.clear();
    world.querySolids(area, candidates);
    GameObject* own = &gameObject();
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [own](Collider* c) { return &c->gameObject() == own; }),
                     candidates.end());
    const MoveSolver solver(candidates, cap, tl);
    auto serialOf = [](const Collider* c) { return c->serial_; };

    ControllerColliderHit hits[kMaxHits];
    int hitCount = 0;
    bool pushedAxis[3] = {false, false, false};
    CollisionFlags flags = CollisionFlags::None;
    bool touchedGround = false;
    glm::vec3 pos = start;

    auto record = [&](Collider* c, const geom::Separation& s, const glm::vec3& dir) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(s.normal[i]) > kAxisEpsilon) pushedAxis[i] = true;
        if (s.normal.y > kFlagEpsilon)
            flags |= CollisionFlags::Below;
        else if (s.normal.y < -kFlagEpsilon)
            flags |= CollisionFlags::Above;
        else
            flags |= CollisionFlags::Sides;
        if (s.normal.y >= cosSlope) touchedGround = true;
        for (int k = 0; k < hitCount; ++k)
            if (hits[k].collider == c) return;
        if (hitCount == kMaxHits) return;
        ControllerColliderHit& h = hits[hitCount++];
        h.collider = c;
        h.gameObject = &c->gameObject();
        h.point = s.point;
        h.normal = s.normal;
        h.moveDirection = dir;
        h.moveLength = std::sqrt(glm::dot(pos - start, pos - start));
        h.controller = this;
    };

    // 1. Part from real overlaps: something moved into the capsule, or the
    // capsule was placed or resized into it.
    for (int pass = 0; pass < kMaxPushPasses; ++pass) {
        bool pushed = false;
        for (Collider* c : candidates) {
            const geom::Separation s = solver.separate(pos, c->worldShape());
            if (s.distance >= -tl.tol) continue;
            pos += s.normal * (tl.gap - s.distance);
            record(c, s, unit(motion));
            pushed = true;
        }
        if (!pushed) break;
    }

    // Climbs a step at `pos` while `left` is still to go; on success gives the
    // new position and what is left of the motion.
    const bool wasGrounded = isGrounded;
    auto tryStep = [&](glm::vec3& at, const glm::vec3& left, glm::vec3& after) {
        const glm::vec3 horiz(left.x, 0.0f, left.z);
        if (glm::dot(horiz, horiz) < 1e-12f) return false;
        const SweepHit up = solver.sweep(at, {0.0f, lift, 0.0f}, serialOf);
        const float raised = lift * (up.hit ? up.t : 1.0f);
        if (raised <= tl.tol) return false;
        const glm::vec3 p1 = at + glm::vec3(0.0f, raised, 0.0f);
        const SweepHit fw = solver.sweep(p1, horiz, serialOf);
        const float fwT = fw.hit ? fw.t : 1.0f;
        if (fwT <= 1e-3f) return false;
        const glm::vec3 p2 = p1 + horiz * fwT;
        const SweepHit down = solver.sweep(p2, {0.0f, -raised, 0.0f}, serialOf);
        if (!down.hit || down.sep.normal.y <= kFlagEpsilon) return false;  // nothing to stand on
        at = p2 + glm::vec3(0.0f, -raised * down.t, 0.0f);
        const glm::vec3 saved = pos;
        pos = at;
        if (fw.hit) record(fw.collider, fw.sep, unit(horiz));
        record(down.collider, down.sep, {0.0f, -1.0f, 0.0f});
        pos = saved;
        touchedGround = true;
        after = fw.hit ? clipInto(horiz * (1.0f - fwT), fw.sep.normal) : glm::vec3(0.0f);
        return true;
    };

    // 2. Move, sliding along what blocks the way.
    glm::vec3 remaining = motion;
    glm::vec3 planes[kMaxSlides];
    int planeCount = 0;
    bool stepTried = false;
    for (int iter = 0; iter < kMaxSlides; ++iter) {
        if (glm::dot(remaining, remaining) <= 1e-14f) break;
        const SweepHit s = solver.sweep(pos, remaining, serialOf);
        if (!s.hit) {
            pos += remaining;
            break;
        }
        pos += remaining * s.t;
        const glm::vec3 left = remaining * (1.0f - s.t);
        record(s.collider, s.sep, unit(remaining));
        const glm::vec3 n = s.sep.normal;
        const bool wallLike = n.y < cosSlope && n.y > -kFlagEpsilon;
        if (!stepTried && wallLike && lift > 0.0f && (wasGrounded || touchedGround)) {
            const float foot = pos.y + std::min(cap.lo.y, cap.hi.y) - cap.r;
            if (s.collider->worldShape().bounds.max.y <= foot + lift + tl.tol) {
                stepTried = true;
                glm::vec3 after;
                if (tryStep(pos, left, after)) {
                    remaining = after;
                    continue;
                }
            }
        }
        // A steep edge under the capsule is a wall: do not ride up it.
        glm::vec3 plane = n;
        const glm::vec3 slid = clipInto(left, n);
        if (n.y > 0.0f && n.y < cosSlope && slid.y > std::max(left.y, 0.0f) + 1e-7f) {
            const glm::vec3 flat = unit({n.x, 0.0f, n.z});
            if (glm::dot(flat, flat) > 0.0f) plane = flat;
        }
        if (planeCount < kMaxSlides) planes[planeCount++] = plane;
        glm::vec3 v = left;
        for (int k = 0; k < planeCount; ++k) v = clipInto(v, planes[k]);
        for (int k = 0; k < planeCount; ++k) {
            if (glm::dot(v, planes[k]) >= -1e-7f) continue;
            // Wedged between two surfaces: go along their crease, or stop.
            v = glm::vec3(0.0f);
            if (planeCount >= 2) {
                const glm::vec3 crease =
                    unit(glm::cross(planes[planeCount - 1], planes[planeCount - 2]));
                v = crease * glm::dot(crease, left);
                for (int q = 0; q < planeCount; ++q)
                    if (glm::dot(v, planes[q]) < -1e-7f) v = glm::vec3(0.0f);
            }
            break;
        }
        remaining = v;
    }

    // 3. Place the controller. An axis no contact pushed on moves by plain
    // addition, so an unobstructed coordinate never drifts.
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = pushedAxis[i] ? pos[i] : start[i] + motion[i];
    if (out != start) tr.setPosition(out);
    collisionFlags = flags;
    isGrounded = hasFlag(flags, CollisionFlags::Below);
    const float dt = Time::deltaTime();
    velocity = dt > 0.0f ? (out - start) / dt : glm::vec3(0.0f);

    // 4. Report what was touched, now that the move is resolved.
    if (hitCount > 0) {
        Ref<Collider> alive[kMaxHits];
        for (int k = 0; k < hitCount; ++k) alive[k] = Ref<Collider>(hits[k].collider);
        const Ref<CharacterController> me(this);
        for (int k = 0; k < hitCount; ++k) {
            if (!me || !alive[k] || beingDestroyed(*alive[k])) continue;
            GameObject& go = gameObject();
            for (size_t i = 0;; ++i) {
                if (!me || go.isDestroying() || !go.activeInHierarchy()) break;
                if (i >= go.components().size()) break;
                Component* c = go.components()[i].get();
                if (c->isActiveAndEnabled()) c->OnControllerColliderHit(hits[k]);
                if (!alive[k] || beingDestroyed(*alive[k])) break;
            }
        }
    }
    return flags;
}

}  // namespace engine
