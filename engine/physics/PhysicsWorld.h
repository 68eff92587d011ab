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

    // Refresh the colliders that moved or changed since the last sync and
    // re-sort only those. Queries call them themselves; all three do the same.
    void sync();
    void syncSolids() { sync(); }
    void syncTriggers() { sync(); }

    // Live solid colliders (controllers included) whose bounds meet `area`.
    // Appends to `out`; call syncSolids() first (syncTriggers() for triggers).
    void querySolids(const Bounds& area, std::vector<Collider*>& out) const;
    void queryTriggers(const Bounds& area, std::vector<Collider*>& out) const;

    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit* hit, const Collider* ignore);

    void runTriggerPass();

    size_t colliderCount() const;
    // Colliders the last sync refreshed (moved or edited ones only).
    size_t refreshedInLastSync() const { return refreshed_; }
    size_t triggerPairCount() const { return pairs_.size(); }

    // Reused candidate buffer for controller moves (no allocation per step).
    std::vector<Collider*>& moveCandidates() { return moveCandidates_; }

private:
    friend class Collider;

    // What the broad phase knows of a collider, kept contiguous for the scans
    // of a query window.
    struct Proxy {
        Bounds bounds;
        Collider* collider = nullptr;
    };
    // Lists: solids, then triggers, each in classes by their span along z.
    // Each class but the last is kept sorted by bounds.min.z, so a query scans
    // only the window of z that its longest member could reach from; the
    // last (the few longer than the street's view) is always tested.
    static constexpr uint8_t kClasses = 4;
    static constexpr float kSpanCap[kClasses - 1] = {12.0f, 48.0f, 192.0f};
    static constexpr uint8_t kListCount = 2 * kClasses;
    static constexpr bool solidList(uint8_t l) { return l < kClasses; }
    static constexpr bool sortedList(uint8_t l) { return l % kClasses != kClasses - 1; }

    struct Pair {
        uint64_t detectorSerial = 0;
        uint64_t triggerSerial = 0;
        Collider* detector = nullptr;
        Collider* trigger = nullptr;
        Ref<Collider> detectorRef;
        Ref<Collider> triggerRef;
        bool dropped = false;
    };

    static uint8_t listFor(const Collider& c, const Bounds& b);
    static bool isDetector(const Collider& c, uint8_t list);
    static Bounds boundsFor(Collider& c);
    void queue(Collider& c);
    void place(Collider& c, const Bounds& b);
    void unplace(Collider& c);
    void moveInto(std::vector<Proxy>& v, size_t at);
    void setDetector(Collider& c, bool on);
    void query(uint8_t firstList, const Bounds& area, std::vector<Collider*>& out) const;
    static bool pairLess(const Pair& a, const Pair& b);
    bool pairLive(const Pair& p) const;

    std::vector<Proxy> lists_[kListCount];
    uint64_t nextSerial_ = 1;

    std::vector<Collider*> dirty_;  // moved or edited since the last sync
    size_t refreshed_ = 0;
    std::vector<Collider*> detectors_;  // by serial
    std::vector<Collider*> found_;
    std::vector<Collider*> moveCandidates_;
    std::vector<Pair> pairs_, nextPairs_;
    bool inTriggerPass_ = false;
};

}  // namespace engine
