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

PhysicsWorld::PhysicsWorld() {
    // Working sizes of a busy street, so steps do not grow them one by one.
    dirty_.reserve(256);
    found_.reserve(128);
    moveCandidates_.reserve(128);
    pairs_.reserve(64);
    nextPairs_.reserve(64);
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& list : lists_)
        for (Proxy& p : list) {
            Collider& c = *p.collider;
            c.transform().removeWatcher(c);
            c.registered_ = c.queued_ = c.detector_ = false;
            c.world_ = nullptr;
        }
}

uint8_t PhysicsWorld::listFor(const Collider& c, const Bounds& b) {
    const bool trigger = c.isTrigger && !c.isController_;
    const float span = b.max.z - b.min.z;
    uint8_t cls = 0;
    while (cls < kClasses - 1 && !(span <= kSpanCap[cls])) ++cls;
    return static_cast<uint8_t>((trigger ? kClasses : 0) + cls);
}

bool PhysicsWorld::isDetector(const Collider& c, uint8_t list) {
    return solidList(list) && (c.isController_ || c.detectTriggers);
}

Bounds PhysicsWorld::boundsFor(Collider& c) {
    c.refresh();
    // A shape placed at infinity or NaN meets nothing.
    return finite(c.cached().bounds) ? c.cached().bounds
                                     : Bounds{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
}

// Shifts the proxy at `at` of a sorted list to its place by bounds.min.z; the
// order barely changes between steps, so it moves a few places at most.
void PhysicsWorld::moveInto(std::vector<Proxy>& v, size_t at) {
    const Proxy p = v[at];
    size_t j = at;
    while (j > 0 && p.bounds.min.z < v[j - 1].bounds.min.z) {
        v[j] = v[j - 1];
        v[j].collider->slot_ = static_cast<uint32_t>(j);
        --j;
    }
    while (j + 1 < v.size() && v[j + 1].bounds.min.z < p.bounds.min.z) {
        v[j] = v[j + 1];
        v[j].collider->slot_ = static_cast<uint32_t>(j);
        ++j;
    }
    v[j] = p;
    p.collider->slot_ = static_cast<uint32_t>(j);
}

void PhysicsWorld::place(Collider& c, const Bounds& b) {
    const uint8_t l = listFor(c, b);
    std::vector<Proxy>& v = lists_[l];
    c.list_ = l;
    c.slot_ = static_cast<uint32_t>(v.size());
    v.push_back({b, &c});
    if (sortedList(l)) moveInto(v, c.slot_);
    setDetector(c, isDetector(c, l));
}

void PhysicsWorld::unplace(Collider& c) {
    std::vector<Proxy>& v = lists_[c.list_];
    if (sortedList(c.list_)) {
        // Sorted: close the gap, in order.
        v.erase(v.begin() + c.slot_);
        for (size_t i = c.slot_; i < v.size(); ++i) v[i].collider->slot_ = static_cast<uint32_t>(i);
    } else {
        v[c.slot_] = v.back();
        v[c.slot_].collider->slot_ = c.slot_;
        v.pop_back();
    }
}

void PhysicsWorld::setDetector(Collider& c, bool on) {
    if (c.detector_ == on) return;
    c.detector_ = on;
    auto at =
        std::lower_bound(detectors_.begin(), detectors_.end(), c.serial_,
                         [](const Collider* d, uint64_t serial) { return d->serial_ < serial; });
    if (on)
        detectors_.insert(at, &c);
    else if (at != detectors_.end() && *at == &c)
        detectors_.erase(at);
}

void PhysicsWorld::add(Collider& c) {
    if (c.registered_) return;
    c.registered_ = true;
    c.world_ = this;
    c.serial_ = nextSerial_++;
    c.transform().addWatcher(c);
    place(c, boundsFor(c));
}

void PhysicsWorld::remove(Collider& c) {
    if (!c.registered_) return;
    unplace(c);
    setDetector(c, false);
    if (c.queued_) dirty_.erase(std::find(dirty_.begin(), dirty_.end(), &c));
    c.transform().removeWatcher(c);
    c.registered_ = c.queued_ = false;
    c.world_ = nullptr;
}

void PhysicsWorld::queue(Collider& c) {
    c.queued_ = true;
    dirty_.push_back(&c);
}

void Collider::transformMoved() {
    if (world_ && !queued_) world_->queue(*this);
}

size_t PhysicsWorld::colliderCount() const {
    size_t n = 0;
    for (const auto& l : lists_) n += l.size();
    return n;
}

void PhysicsWorld::sync() {
    refreshed_ = dirty_.size();
    // By index: nothing here queues, but stay safe if it ever does.
    for (size_t i = 0; i < dirty_.size(); ++i) {
        Collider& c = *dirty_[i];
        c.queued_ = false;
        const Bounds b = boundsFor(c);
        if (listFor(c, b) != c.list_) {
            // Same registration (and serial), another list.
            unplace(c);
            place(c, b);
            continue;
        }
        std::vector<Proxy>& v = lists_[c.list_];
        v[c.slot_].bounds = b;
        if (sortedList(c.list_)) moveInto(v, c.slot_);
        setDetector(c, isDetector(c, c.list_));
    }
    dirty_.clear();
}

void PhysicsWorld::query(uint8_t firstList, const Bounds& area, std::vector<Collider*>& out) const {
    for (uint8_t cls = 0; cls < kClasses - 1; ++cls) {
        const auto& v = lists_[firstList + cls];
        // First proxy that starts beyond the area; those that start more than
        // the class's span before it cannot reach it.
        auto hi = std::upper_bound(v.begin(), v.end(), area.max.z,
                                   [](float z, const Proxy& p) { return z < p.bounds.min.z; });
        const float cut = area.min.z - kSpanCap[cls];
        for (auto it = hi; it != v.begin();) {
            --it;
            if (it->bounds.min.z < cut) break;
            if (it->bounds.Intersects(area) && takesPart(*it->collider))
                out.push_back(it->collider);
        }
    }
    for (const Proxy& p : lists_[firstList + kClasses - 1])
        if (p.bounds.Intersects(area) && takesPart(*p.collider)) out.push_back(p.collider);
}

void PhysicsWorld::querySolids(const Bounds& area, std::vector<Collider*>& out) const {
    query(0, area, out);
}

void PhysicsWorld::queryTriggers(const Bounds& area, std::vector<Collider*>& out) const {
    query(kClasses, area, out);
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
    sync();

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
    inTriggerPass_ = false;
}

}  // namespace engine
