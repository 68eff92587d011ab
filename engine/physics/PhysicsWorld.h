#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Bounds.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"

namespace engine {

class Transform;
struct RaycastHit;

// The physics service: the registered colliders, a broad phase keyed on z
// (the street runs along z), ray casts and the trigger pass that runs once per
// physics step after every FixedUpdate.
//
// Trigger pairs are formed between detectors (controllers, and solid colliders
// with detectTriggers) and triggers. Per pass, in pair order (detector
// registration order, then trigger registration order): first the exits of
// pairs that ended, then enter for new pairs and stay for continuing ones.
// Each callback goes to the trigger's object first, then the detector's.
// A pair whose collider was destroyed ends silently; one whose collider was
// disabled or deactivated exits on the next pass.
class PhysicsWorld : public Service {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    static PhysicsWorld& get() { return World::get().service<PhysicsWorld>(); }
    static PhysicsWorld* find() { return World::get().findService<PhysicsWorld>(); }

    int order() const override { return -100; }
    void afterFixedUpdate() override { runTriggerPass(); }

    // Called by colliders on enable and disable/destroy.
    void add(Collider& c);
    void remove(Collider& c);

    // Refresh the shapes of colliders that moved or changed and re-sort the
    // broad phase: solids (for moves and rays) or triggers (for the trigger
    // pass). Queries call them themselves; sync() does both.
    void syncSolids();
    void syncTriggers();
    void sync() {
        syncSolids();
        syncTriggers();
    }

    // Live solid colliders (controllers included) whose bounds meet `area`.
    // Appends to `out`; call syncSolids() first (syncTriggers() for triggers).
    void querySolids(const Bounds& area, std::vector<Collider*>& out) const;
    void queryTriggers(const Bounds& area, std::vector<Collider*>& out) const;

    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit* hit, const Collider* ignore);

    void runTriggerPass();

    size_t colliderCount() const;
    size_t triggerPairCount() const { return pairs_.size(); }

    // Reused candidate buffer for controller moves (no allocation per step).
    std::vector<Collider*>& moveCandidates() { return moveCandidates_; }

private:
    // What the broad phase knows of a collider, kept contiguous so the
    // per-query scan for moved or edited colliders touches little else.
    struct Proxy {
        Bounds bounds;
        Collider* collider = nullptr;
        const Transform* transform = nullptr;
        uint64_t stamp = 0;
        Collider::ShapeKey key;
        ColliderShape shape = ColliderShape::Box;
        bool controller = false;
    };
    // Lists: solid, solid-long, trigger, trigger-long. Short ones are kept
    // sorted by bounds.min.z so a query scans only a window of z; long ones
    // (floors, long walls) are few and always tested.
    enum : uint8_t { kSolid = 0, kSolidLong = 1, kTrigger = 2, kTriggerLong = 3, kListCount = 4 };
    static constexpr float kLongSpan = 12.0f;

    struct Pair {
        uint64_t detectorSerial = 0;
        uint64_t triggerSerial = 0;
        Collider* detector = nullptr;
        Collider* trigger = nullptr;
        Ref<Collider> detectorRef;
        Ref<Collider> triggerRef;
        bool dropped = false;
    };

    static uint8_t listFor(const Proxy& p);
    void syncList(uint8_t list);
    void finishSync();
    static bool isDetector(const Proxy& p);
    static Proxy proxyFor(Collider& c);
    void query(uint8_t sortedList, uint8_t longList, const Bounds& area,
               std::vector<Collider*>& out) const;
    void sortList(std::vector<Proxy>& items);
    static bool pairLess(const Pair& a, const Pair& b);
    bool pairLive(const Pair& p) const;

    std::vector<Proxy> lists_[kListCount];
    bool unsorted_[kListCount] = {};
    uint64_t nextSerial_ = 1;

    std::vector<Collider*> relocate_;
    std::vector<Collider*> detectors_;
    std::vector<Collider*> found_;
    std::vector<Collider*> moveCandidates_;
    std::vector<Pair> pairs_, nextPairs_;
    bool inTriggerPass_ = false;
    bool solidsSynced_ = false;  // since the last trigger pass
};

}  // namespace engine
