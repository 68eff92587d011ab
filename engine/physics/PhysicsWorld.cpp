#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Geometry.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {

bool finite(const Bounds& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
           std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

// Destroy is deferred, so a collider being destroyed still exists; it takes
// no part from the moment it was asked to go.
bool beingDestroyed(const Collider& c) {
    const GameObject& go = c.gameObject();
    return go.isDestroying() || (c.enabled() && go.activeInHierarchy() && !c.isActiveAndEnabled());
}

bool takesPart(const Collider& c) {
    return c.isActiveAndEnabled() && !c.gameObject().isDestroying();
}

enum class TriggerEvent { Enter, Stay, Exit };

void deliver(Collider& self, Collider& other, TriggerEvent event) {
    GameObject& go = self.gameObject();
    // A callback may tear objects down at once (a scene built on the spot).
    const Ref<GameObject> receiver(&go);
    const Ref<Collider> otherAlive(&other);
    for (size_t i = 0;; ++i) {
        if (!receiver || !otherAlive || go.isDestroying() || !go.activeInHierarchy()) return;
        if (i >= go.components().size()) return;
        Component* c = go.components()[i].get();
        if (!c->isActiveAndEnabled()) continue;
        switch (event) {
            case TriggerEvent::Enter:
                c->OnTriggerEnter(other);
                break;
            case TriggerEvent::Stay:
                c->OnTriggerStay(other);
                break;
            case TriggerEvent::Exit:
                c->OnTriggerExit(other);
                break;
        }
    }
}

}  // namespace

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() {
    for (auto& list : lists_)
        for (Proxy& p : list) p.collider->registered_ = false;
}

uint8_t PhysicsWorld::listFor(const Proxy& p) {
    const bool trigger = p.collider->isTrigger && !p.controller;
    const bool isLong = !(p.bounds.max.z - p.bounds.min.z <= kLongSpan);
    return trigger ? (isLong ? kTriggerLong : kTrigger) : (isLong ? kSolidLong : kSolid);
}

PhysicsWorld::Proxy PhysicsWorld::proxyFor(Collider& c) {
    c.refresh();
    Proxy p;
    p.collider = &c;
    p.transform = &c.transform();
    p.stamp = c.cache_->stamp;
    p.key = c.cache_->key;
    p.shape = c.shape_;
    p.controller = c.isController_;
    // A shape placed at infinity or NaN meets nothing.
    p.bounds = finite(c.cached().bounds) ? c.cached().bounds
                                         : Bounds{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
    return p;
}

void PhysicsWorld::add(Collider& c) {
    if (c.registered_) return;
    c.registered_ = true;
    c.serial_ = nextSerial_++;
    const Proxy p = proxyFor(c);
    const uint8_t l = listFor(p);
    c.list_ = l;
    lists_[l].push_back(p);
    unsorted_[l] = true;
    if ((l == kSolid || l == kSolidLong) && isDetector(p)) detectors_.push_back(&c);
}

void PhysicsWorld::remove(Collider& c) {
    if (!c.registered_) return;
    c.registered_ = false;
    auto& v = lists_[c.list_];
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->collider == &c) {
            v.erase(it);
            break;
        }
    detectors_.erase(std::remove(detectors_.begin(), detectors_.end(), &c), detectors_.end());
}

size_t PhysicsWorld::colliderCount() const {
    size_t n = 0;
    for (const auto& l : lists_) n += l.size();
    return n;
}

void PhysicsWorld::sortList(std::vector<Proxy>& v) {
    // Insertion sort: the order barely changes between steps.
    for (size_t i = 1; i < v.size(); ++i) {
        if (!(v[i].bounds.min.z < v[i - 1].bounds.min.z)) continue;
        Proxy p = v[i];
        size_t j = i;
        while (j > 0 && p.bounds.min.z < v[j - 1].bounds.min.z) {
            v[j] = v[j - 1];
            --j;
        }
        v[j] = p;
    }
}

bool PhysicsWorld::isDetector(const Proxy& p) {
    return p.controller || p.collider->detectTriggers;
}

void PhysicsWorld::syncList(uint8_t l) {
    constexpr size_t kAhead = 8;
    const bool solid = l == kSolid || l == kSolidLong;
    std::vector<Proxy>& v = lists_[l];
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            __builtin_prefetch(v[i + kAhead].transform);
            __builtin_prefetch(&v[i + kAhead].collider->center);
        }
        Proxy& p = v[i];
        Collider& c = *p.collider;
        const uint64_t stamp = p.transform->changeStamp();
        const Collider::ShapeKey key = Collider::keyOf(c, p.shape, p.controller);
        if (stamp != p.stamp || !(key == p.key)) {
            p = proxyFor(c);
            if (l == kSolid || l == kTrigger) unsorted_[l] = true;
        }
        if (listFor(p) != l)
            relocate_.push_back(&c);
        else if (solid && isDetector(p))
            detectors_.push_back(&c);
    }
}

void PhysicsWorld::finishSync() {
    for (Collider* c : relocate_) {
        // Same registration (and serial), another list.
        remove(*c);
        c->registered_ = true;
        const Proxy p = proxyFor(*c);
        const uint8_t l = listFor(p);
        c->list_ = l;
        lists_[l].push_back(p);
        unsorted_[l] = true;
        if ((l == kSolid || l == kSolidLong) && isDetector(p)) detectors_.push_back(c);
    }
    relocate_.clear();
    for (uint8_t l : {kSolid, kTrigger})
        if (unsorted_[l]) {
            sortList(lists_[l]);
            unsorted_[l] = false;
        }
}

void PhysicsWorld::syncSolids() {
    detectors_.clear();
    relocate_.clear();
    syncList(kSolid);
    syncList(kSolidLong);
    finishSync();
    solidsSynced_ = true;
}

void PhysicsWorld::syncTriggers() {
    relocate_.clear();
    syncList(kTrigger);
    syncList(kTriggerLong);
    finishSync();
}

void PhysicsWorld::query(uint8_t sortedList, uint8_t longList, const Bounds& area,
                         std::vector<Collider*>& out) const {
    const auto& v = lists_[sortedList];
    // First proxy that starts beyond the area; short proxies that start more
    // than kLongSpan before it cannot reach it.
    auto hi = std::upper_bound(v.begin(), v.end(), area.max.z,
                               [](float z, const Proxy& p) { return z < p.bounds.min.z; });
    const float cut = area.min.z - kLongSpan;
    for (auto it = hi; it != v.begin();) {
        --it;
        if (it->bounds.min.z < cut) break;
        if (it->bounds.Intersects(area) && takesPart(*it->collider)) out.push_back(it->collider);
    }
    for (const Proxy& p : lists_[longList])
        if (p.bounds.Intersects(area) && takesPart(*p.collider)) out.push_back(p.collider);
}

void PhysicsWorld::querySolids(const Bounds& area, std::vector<Collider*>& out) const {
    query(kSolid, kSolidLong, area, out);
}

void PhysicsWorld::queryTriggers(const Bounds& area, std::vector<Collider*>& out) const {
    query(kTrigger, kTriggerLong, area, out);
}

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit* hit, const Collider* ignore) {
    const float len = std::sqrt(glm::dot(direction, direction));
    if (!(len > 1e-12f) || !(maxDistance >= 0.0f)) return false;
    const glm::vec3 dir = direction / len;
    syncSolids();
    // An endless ray still needs a finite box for the broad phase.
    const float reach = std::min(maxDistance, 1e7f);
    const glm::vec3 end = origin + dir * reach;
    const Bounds area{glm::min(origin, end), glm::max(origin, end)};
    found_.clear();
    querySolids(area, found_);
    float bestT = maxDistance;
    Collider* best = nullptr;
    glm::vec3 bestN(0.0f);
    for (Collider* c : found_) {
        if (c == ignore) continue;
        float t;
        glm::vec3 n;
        if (!geom::raycast(c->cached(), origin, dir, bestT, t, n)) continue;
        if (!best || t < bestT || (t == bestT && c->serial_ < best->serial_)) {
            best = c;
            bestT = t;
            bestN = n;
        }
    }
    if (!best) return false;
    if (hit) {
        hit->collider = best;
        hit->distance = bestT;
        hit->point = origin + dir * bestT;
        hit->normal = bestN;
    }
    return true;
}

bool PhysicsWorld::pairLess(const Pair& a, const Pair& b) {
    return a.detectorSerial != b.detectorSerial ? a.detectorSerial < b.detectorSerial
                                                : a.triggerSerial < b.triggerSerial;
}

bool PhysicsWorld::pairLive(const Pair& p) const {
    Collider* d = p.detectorRef.get();
    Collider* t = p.triggerRef.get();
    return d && t && d->registered_ && t->registered_ && d->serial_ == p.detectorSerial &&
           t->serial_ == p.triggerSerial && takesPart(*d) && takesPart(*t);
}

void PhysicsWorld::runTriggerPass() {
    if (inTriggerPass_) return;
    inTriggerPass_ = true;
    // Moves already synced the solids this step; detectors that moved since
    // are refreshed one by one below.
    if (!solidsSynced_) syncSolids();
    syncTriggers();
    std::sort(detectors_.begin(), detectors_.end(),
              [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
    detectors_.erase(std::unique(detectors_.begin(), detectors_.end()), detectors_.end());

    // Overlaps as they stand now, sorted by (detector, trigger) registration.
    nextPairs_.clear();
    for (Collider* det : detectors_) {
        if (!takesPart(*det)) continue;
        if (!det->isController_ && (!det->detectTriggers || det->isTrigger)) continue;
        const WorldShape& ds = det->worldShape();
        if (!finite(ds.bounds)) continue;
        found_.clear();
        queryTriggers(ds.bounds, found_);
        const size_t first = nextPairs_.size();
        for (Collider* trig : found_) {
            if (&trig->gameObject() == &det->gameObject()) continue;
            if (!geom::overlap(ds, trig->cached())) continue;
            Pair p;
            p.detectorSerial = det->serial_;
            p.triggerSerial = trig->serial_;
            p.detector = det;
            p.trigger = trig;
            p.detectorRef = Ref<Collider>(det);
            p.triggerRef = Ref<Collider>(trig);
            nextPairs_.push_back(std::move(p));
        }
        std::sort(nextPairs_.begin() + static_cast<std::ptrdiff_t>(first), nextPairs_.end(),
                  pairLess);
    }

    // Exits first: pairs of the last pass that are not overlapping now.
    {
        size_t j = 0;
        for (Pair& old : pairs_) {
            while (j < nextPairs_.size() && pairLess(nextPairs_[j], old)) ++j;
            if (j < nextPairs_.size() && !pairLess(old, nextPairs_[j])) continue;  // still there
            Collider* d = old.detectorRef.get();
            Collider* t = old.triggerRef.get();
            // A destroyed side ends the pair silently; a disabled one still exits.
            if (!d || !t || beingDestroyed(*d) || beingDestroyed(*t)) continue;
            deliver(*t, *d, TriggerEvent::Exit);
            if (old.detectorRef && old.triggerRef) deliver(*d, *t, TriggerEvent::Exit);
        }
    }

    // Then enter for new pairs and stay for continuing ones, in pair order.
    {
        size_t j = 0;
        for (Pair& p : nextPairs_) {
            while (j < pairs_.size() && pairLess(pairs_[j], p)) ++j;
            const bool continuing = j < pairs_.size() && !pairLess(p, pairs_[j]);
            if (!pairLive(p)) {
                // Switched off by an earlier callback of this pass: a new pair
                // never happened; a continuing one exits on the next pass.
                if (!continuing) p.dropped = true;
                continue;
            }
            const TriggerEvent e = continuing ? TriggerEvent::Stay : TriggerEvent::Enter;
            // Both sides hear of it, even if the first one destroyed itself
            // meanwhile (destruction waits for the end of the frame).
            deliver(*p.trigger, *p.detector, e);
            if (p.detectorRef && p.triggerRef) deliver(*p.detector, *p.trigger, e);
        }
    }

    nextPairs_.erase(std::remove_if(nextPairs_.begin(), nextPairs_.end(),
                                    [](const Pair& p) { return p.dropped; }),
                     nextPairs_.end());
    pairs_.swap(nextPairs_);
    nextPairs_.clear();
    solidsSynced_ = false;
    inTriggerPass_ = false;
}

}  // namespace engine
