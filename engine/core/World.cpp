/*
 * Carries a world from its first object to its teardown: it wakes, starts, walks and destroys
 * components, resumes sequences, runs services by phase and swaps scenes. Work a handler triggers
 * is mostly queued (pendingAwake_, pendingStart_, the two pendingDestroy lists) and drained at
 * fixed points, so handlers can create or destroy objects while a walk is under way. The queues
 * hold Refs, which are tested before use, and the loops go by index because the vectors may grow
 * under them. A component passes through registerComponent, wake, sendEnable, runStarts and
 * walkList, and leaves through unregister. Removal from the frame lists leaves holes that
 * compactLists closes later.
 */
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

// A world given a clock borrows it and one given null owns its own. ownClock_ is declared before
// clock_, so it is ready when clock_ reads it. The nameless scene keeps active_ non-null from the
// start.
World::World(TimeClock* clock)
    : ownClock_(clock ? nullptr : std::make_unique<TimeClock>()),
      clock_(clock ? clock : ownClock_.get()),
      active_(std::make_unique<Scene>("")) {}

World::~World() {
    // What is torn down may reach for the current world: this one.
    World* before = current_;
    // Order matters from here on: handlers run by reset() may still use contexts, so contexts_ is
    // cleared only afterwards.
    makeCurrent(this);
    reset();
    contexts_.clear();
    // If this world was the current one before, null hands over to the process's world, so
    // current_ is not left pointing at a dead world.
    makeCurrent(before == this ? nullptr : before);
    // Last, because the switch just above passes this world to the swaps as `from`, and they may
    // still keep values in its slots.
    slots_.clear();
}

World& World::process() {
    // Never destroyed: statics may hold Refs into it.
    static World* world = new World(&Time::processClock());
    return *world;
}

std::unique_ptr<World> World::create() {
    // The constructor is private, out of reach of make_unique. The null clock makes the world own
    // a fresh one.
    std::unique_ptr<World> w(new World(nullptr));
    // Scenes and their listeners are registered once per process, into the
    // process's world; a world of its own plays the same game.
    const World& p = process();
    // These are copies: a scene or listener registered with the process's world after this call
    // does not reach the new one.
    w->sceneBuilders = p.sceneBuilders;
    w->sceneLooks = p.sceneLooks;
    w->sceneLoadedListeners = p.sceneLoadedListeners;
    w->sceneChangeListeners = p.sceneChangeListeners;
    return w;
}

namespace {
// A function-local static is built on first use, so a static initializer in another source file
// can register a swap whatever the initialization order.
std::vector<std::function<void(World&, World&)>>& swappedStatics() {
    static std::vector<std::function<void(World&, World&)>> list;
    return list;
}
}  // namespace

// Swaps are not removed again and run in the order they were added, so whatever a callback
// captures has to last as long as the process.
void World::addSwappedStatic(std::function<void(World& from, World& to)> swap) {
    swappedStatics().push_back(std::move(swap));
}

// The process's world is stored as null, which is how get() falls back to it. Time is switched
// before the swaps run, so a swap already reads the new world's clock. Making the current world
// current again runs no swaps.
void World::makeCurrent(World* world) {
    World& from = get();
    World& to = world ? *world : process();
    current_ = &to == &process() ? nullptr : &to;
    Time::use(*to.clock_);
    if (&from != &to)
        for (auto& swap : swappedStatics()) swap(from, to);
}

Scene& World::activeScene() {
    return *active_;
}

const std::string& World::activeSceneName() const {
    return active_->name();
}

// The active scene comes first, so reset() and allObjects() handle its objects before those of the
// persistent scene.
std::vector<Scene*> World::loadedScenes() {
    return {active_.get(), &persistent_};
}

// Objects go first, while sequences and services still exist for their handlers to call. Roots are
// taken from the back until none is left, which also catches roots a handler adds meanwhile.
// Contexts, slots, scene registrations and scenesLoaded are kept.
void World::reset() {
    for (Scene* s : loadedScenes()) {
        while (!s->roots_.empty()) destroyObjectNow(*s->roots_.back());
    }
    // Index walk: a sequence frame's destructors may start another.
    for (size_t i = 0; i < sequences_.size(); ++i)
        if (!sequences_[i]->done) destroyEntry(*sequences_[i]);
    sequences_.clear();
    // Services go in reverse order of creation: later ones may use earlier ones.
    while (!services_.empty()) services_.pop_back();
    // These hold raw pointers into services_ and would dangle if they outlived the reset.
    servicesByOrder_.clear();
    joiningServices_.clear();
    serviceWalkDepth_ = 0;
    serviceIndex_.clear();
    updateList_.clear();
    fixedList_.clear();
    lateList_.clear();
    listsHaveHoles_ = false;
    pendingAwake_.clear();
    pendingStart_.clear();
    pendingDestroyObjects_.clear();
    pendingDestroyComponents_.clear();
    active_ = std::make_unique<Scene>("");
    pendingScene_.clear();
    pendingOp_.reset();
    loadRequested_ = false;
    buildDepth = 0;
    currentEntry = nullptr;
    looks = false;
}

// serviceIndex_ stores a position in services_, which stays right because that vector only grows
// between resets. The service can be looked up at once, even when it has to wait to join the
// ordered walk.
void World::addService(std::type_index type, std::unique_ptr<Service> s) {
    serviceIndex_[type] = services_.size();
    Service* raw = s.get();
    services_.push_back(std::move(s));
    joiningServices_.push_back(raw);
    if (serviceWalkDepth_ == 0) joinServices();
}

// The sort is stable, so services of equal order run in creation order: with orders 0 and 5
// present, a new 0 lands between them.
void World::joinServices() {
    if (joiningServices_.empty()) return;
    for (Service* s : joiningServices_) servicesByOrder_.push_back(s);
    joiningServices_.clear();
    std::stable_sort(servicesByOrder_.begin(), servicesByOrder_.end(),
                     [](Service* a, Service* b) { return a->order() < b->order(); });
}

// Depth is counted because a service may set off another walk from inside its phase. Only the
// outermost walk lets new services in, since sorting one into the middle would shift the entries
// under a running index. A service created during a walk therefore misses the rest of that phase.
template <class F>
void World::forEachService(F f) {
    ++serviceWalkDepth_;
    for (size_t i = 0; i < servicesByOrder_.size(); ++i) f(*servicesByOrder_[i]);
    if (--serviceWalkDepth_ == 0) joinServices();
}

// --- objects ------------------------------------------------------------------

void World::addRoot(std::unique_ptr<GameObject> go, Scene& scene) {
    // A root has scene_ set and parent_ null. takeRoot relies on scene_ to know which list to
    // search, and destroyObjectNow on parent_ to tell a root from a child.
    go->scene_ = &scene;
    go->parent_ = nullptr;
    scene.roots_.push_back(std::move(go));
}

// Hands ownership to the caller, so dropping the result destroys the object. Returns null when the
// object has no scene or is not among its scene's roots.
std::unique_ptr<GameObject> World::takeRoot(GameObject& go) {
    Scene* s = go.scene_;
    if (!s) return nullptr;
    auto& roots = s->roots_;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (it->get() == &go) {
            auto owned = std::move(*it);
            roots.erase(it);
            go.scene_ = nullptr;
            return owned;
        }
    }
    return nullptr;
}

void World::registerComponent(Component& c) {
    if (c.owner_->destroying_) {
        // Too late to take part: it goes with its object and never wakes.
        Log::warning("a component added to '" + c.owner_->name() +
                     "' never wakes: the object is being destroyed");
        // destroying_ makes wake() refuse it, and released_ makes destroyObjectNow pass over it,
        // so it gets no OnDestroy either.
        c.destroying_ = true;
        c.released_ = true;
        return;
    }
    // The slot remembers the component's index, which lets unregister clear the entry without a
    // search. compactLists must rewrite it whenever entries move.
    if (c.wantsUpdate_) {
        c.updateSlot_ = static_cast<int32_t>(updateList_.size());
        updateList_.push_back(&c);
    }
    if (c.wantsFixedUpdate_) {
        c.fixedSlot_ = static_cast<int32_t>(fixedList_.size());
        fixedList_.push_back(&c);
    }
    if (c.wantsLateUpdate_) {
        c.lateSlot_ = static_cast<int32_t>(lateList_.size());
        lateList_.push_back(&c);
    }
    // During a build, or under an inactive object, waking waits in the queue for flushAwakes or
    // onActivated.
    if (buildDepth == 0 && c.owner_->activeInHierarchy())
        wake(c);
    else
        pendingAwake_.emplace_back(&c);
}

void World::wake(Component& c) {
    if (c.awoken_ || c.destroying_) return;
    // Set before the call, so that an Awake which leads back here does not run twice.
    c.awoken_ = true;
    Ref<Component> guard(&c);
    c.Awake();
    // Awake may have destroyed the component, disabled it or deactivated its object, so all of
    // this is tested afresh after the call.
    if (guard && c.enabled_ && c.owner_->activeInHierarchy()) sendEnable(c);
}

void World::sendEnable(Component& c) {
    if (c.enableSent_) return;
    c.enableSent_ = true;
    Ref<Component> guard(&c);
    c.OnEnable();
    // Disabling and enabling again before Start queues a second entry. That is harmless, as
    // runStarts skips a component already marked started.
    if (guard && !c.started_) pendingStart_.emplace_back(&c);
}

// A component that was not sent OnEnable gets no OnDisable. The flag drops before the call, so a
// handler that disables itself again is not called twice.
void World::sendDisable(Component& c) {
    if (!c.enableSent_) return;
    c.enableSent_ = false;
    c.OnDisable();
}

void World::flushAwakes() {
    if (buildDepth > 0) return;
    ++flushDepth_;
    // Waking may create more objects; take the list as it grows.
    for (size_t i = 0; i < pendingAwake_.size(); ++i) {
        // The entry may be stale: its component can be gone, or have been woken by onActivated
        // since it was queued.
        Component* c = pendingAwake_[i].get();
        if (!c || c->awoken_) continue;
        if (!c->owner_->activeInHierarchy()) continue;  // wakes on activation
        wake(*c);
    }
    // Only the outermost pass compacts: an inner one (a template built in an
    // Awake) would shift the entries under the outer loop.
    if (--flushDepth_ > 0) return;
    // Entries under inactive objects are kept, still asleep, for a later pass.
    pendingAwake_.erase(std::remove_if(pendingAwake_.begin(), pendingAwake_.end(),
                                       [](const Ref<Component>& r) { return !r || r->awoken_; }),
                        pendingAwake_.end());
}

// Components added by a handler meanwhile were woken (and enabled) as they
// came; the sent flags keep them from hearing it twice.
void World::onActivated(GameObject& go) {
    const Ref<GameObject> alive(&go);
    // `alive` is tested before go is touched, as any handler may destroy the object. The loop also
    // ends when a handler deactivates it again.
    for (size_t i = 0; alive && go.activeInHierarchy_ && i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (c.destroying_) continue;
        if (!c.awoken_) {
            if (buildDepth == 0) wake(c);
            continue;
        }
        if (c.enabled_) sendEnable(c);
    }
}

void World::onDeactivated(GameObject& go) {
    const Ref<GameObject> alive(&go);
    for (size_t i = 0; alive && !go.activeInHierarchy_ && i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (!c.awoken_) continue;
        // Sequences end before OnDisable runs and are not taken up again on reactivation.
        // Disabling just the component, through setComponentEnabled, leaves its sequences running.
        stopAllSequences(c);
        sendDisable(c);
    }
}

void World::setComponentEnabled(Component& c, bool on) {
    c.enabled_ = on;
    // Before Awake only the flag is recorded; wake() reads it later to decide on OnEnable.
    if (!c.awoken_ || c.destroying_) return;
    if (!on)
        sendDisable(c);
    else if (c.owner_->activeInHierarchy())
        sendEnable(c);
}

void World::destroyLater(GameObject& go) {
    // Anything under an object already queued carries the mark too, so it is not queued
    // separately.
    if (go.destroying_) return;
    // The whole subtree is marked at once although destruction waits for processDestroys. From
    // here on live() keeps its components out of the frame walks and registerComponent refuses new
    // ones.
    go.walk(
        [](GameObject& o) {
            o.destroying_ = true;
            return true;
        },
        true);
    go.destroying_ = true;
    pendingDestroyObjects_.emplace_back(&go);
}

// The mark silences the component straight away, since wake, runStarts and walkList test it.
// OnDisable and OnDestroy follow in processDestroys.
void World::destroyLater(Component& c) {
    if (c.destroying_) return;
    pendingDestroyComponents_.emplace_back(&c);
    c.destroying_ = true;
}

void World::unregister(Component& c) {
    c.released_ = true;
    stopAllSequences(c);
    c.hasSequences_ = false;
    // The entry is nulled, not erased, because a walk may be standing on this list. The slot is
    // checked against the list first, and -1 afterwards makes a repeated call do nothing.
    auto clear = [&](std::vector<Component*>& list, int32_t& slot) {
        if (slot >= 0 && slot < static_cast<int32_t>(list.size()) && list[slot] == &c) {
            list[slot] = nullptr;
            listsHaveHoles_ = true;
        }
        slot = -1;
    };
    clear(updateList_, c.updateSlot_);
    clear(fixedList_, c.fixedSlot_);
    clear(lateList_, c.lateSlot_);
}

void World::destroyObjectNow(GameObject& go) {
    // The whole subtree is marked first, so no handler can hang anything new
    // on it; then the handlers run while everything still exists. A handler
    // may add components to an object it is walking: the index walk takes
    // them too (they never woke, so they only leave the lists).
    auto subtree = objectScratch_.take();
    subtree.items.emplace_back(&go);
    // The list grows as it is walked, giving parents before children, level by level: a root R
    // with children A and B, and A1 under A, yields R, A, B, A1. Handlers run in that same order.
    for (size_t i = 0; i < subtree.items.size(); ++i) {
        GameObject* o = subtree.items[i].get();
        o->destroying_ = true;
        for (const auto& child : o->children_) subtree.items.emplace_back(child.get());
    }
    for (const Ref<GameObject>& o : subtree.items) {
        for (size_t k = 0; o && k < o->components_.size(); ++k) {
            Component& c = *o->components_[k];
            // Already released by an earlier or nested teardown; going on would send OnDestroy
            // twice.
            if (c.released_) continue;
            const Ref<Component> alive(&c);
            if (c.awoken_) {
                sendDisable(c);
                c.destroying_ = true;
                c.OnDestroy();
            }
            if (!alive) continue;
            c.destroying_ = true;
            unregister(c);
        }
    }
    if (!subtree.items.front()) return;  // a handler tore the scene down already
    if (GameObject* p = go.parent_) {
        auto& siblings = p->children_;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (it->get() == &go) {
                // Ownership is moved out and the empty entry erased before the object dies, so its
                // destructors see a consistent sibling list.
                auto owned = std::move(*it);
                siblings.erase(it);
                owned.reset();
                return;
            }
        }
    } else {
        auto owned = takeRoot(go);
        owned.reset();
    }
}

void World::processDestroys() {
    // Destruction handlers may destroy more; loop until nothing is pending.
    while (!pendingDestroyObjects_.empty() || !pendingDestroyComponents_.empty()) {
        // Swapped with reused buffers: no allocation once warm.
        auto comps = componentScratch_.take();
        // Handlers called below queue into the emptied member, not into the vector being walked;
        // the outer loop picks those up on its next round.
        comps.items.swap(pendingDestroyComponents_);
        for (const Ref<Component>& r : comps.items) {
            Component* c = r.get();
            if (!c) continue;
            GameObject& owner = *c->owner_;
            if (c->awoken_) {
                sendDisable(*c);
                c->OnDestroy();
            }
            // OnDisable or OnDestroy may have torn the component down already, in which case c and
            // owner must not be touched.
            if (!r) continue;
            unregister(*c);
            auto& list = owner.components_;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->get() == c) {
                    list.erase(it);
                    break;
                }
            }
        }
        auto objs = objectScratch_.take();
        objs.items.swap(pendingDestroyObjects_);
        // An object that went down with another one, or in a handler, has a null Ref by now and is
        // skipped.
        for (const Ref<GameObject>& r : objs.items)
            if (GameObject* go = r.get()) destroyObjectNow(*go);
    }
    compactLists();
}

// Moves live entries down over the holes in their old order and rewrites their slots: A, null, B
// becomes A, B, and B's slot goes from 2 to 1. Does nothing during a list walk, whose index would
// then point at the wrong component; the holes stay flagged for a later call.
void World::compactLists() {
    if (!listsHaveHoles_ || listWalkDepth_ > 0) return;
    auto compact = [](std::vector<Component*>& list, int32_t Component::*slot) {
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) continue;
            list[out] = list[i];
            list[out]->*slot = static_cast<int32_t>(out);
            ++out;
        }
        list.resize(out);
    };
    compact(updateList_, &Component::updateSlot_);
    compact(fixedList_, &Component::fixedSlot_);
    compact(lateList_, &Component::lateSlot_);
    listsHaveHoles_ = false;
}

void World::broadcastApplicationPause(bool paused) {
    // Gathered first and called afterwards, because a handler that destroys or creates objects
    // would upset the nested walk. Each listener is tested again right before its call.
    std::vector<Ref<Component>> listeners;
    for (GameObject* go : allObjects(false))
        for (const auto& c : go->components())
            if (c->isActiveAndEnabled()) listeners.emplace_back(c.get());
    for (const Ref<Component>& c : listeners)
        if (c && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
}

// The pointers are raw and hold only until something is destroyed. A caller that runs handlers
// over them needs Refs, as broadcastApplicationPause does.
std::vector<GameObject*> World::allObjects(bool includeInactive) {
    std::vector<GameObject*> out;
    for (Scene* s : loadedScenes()) {
        for (size_t i = 0; i < s->roots_.size(); ++i)
            s->roots_[i]->walk(
                [&](GameObject& o) {
                    out.push_back(&o);
                    return true;
                },
                includeInactive);
    }
    return out;
}

// --- frame --------------------------------------------------------------------

void World::beginFrame() {
    // Components that can wake do so before the services' beginFrame. Starts come after it, so
    // components the services create there can start in this same call.
    flushAwakes();
    forEachService([](Service& s) { s.beginFrame(); });
    runStarts();
}

// Called ahead of the FixedUpdate and Update walks, so a new component starts before its first of
// either. The list is taken as it grows, which lets something created inside a Start begin in the
// same pass.
void World::runStarts() {
    flushAwakes();
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i].get();
        if (!c || c->started_ || c->destroying_) continue;
        // Stays queued until a later pass finds it enabled and active.
        if (!c->enabled_ || !c->owner_->activeInHierarchy()) continue;
        c->started_ = true;
        c->Start();
    }
    pendingStart_.erase(
        std::remove_if(pendingStart_.begin(), pendingStart_.end(),
                       [](const Ref<Component>& r) { return !r || r->started_ || r->destroying_; }),
        pendingStart_.end());
}

namespace {
inline bool live(const Component* c, bool started) {
    return c && started && c->enabled() && !c->gameObject().isDestroying() &&
           c->gameObject().activeInHierarchy();
}
}  // namespace

// Components added meanwhile join the next walk; ones that go leave holes
// (closed after the destroy pass), so indices stay put while a walk runs.
template <class F>
void World::walkList(std::vector<Component*>& list, F call) {
    ++listWalkDepth_;
    // The length is fixed up front but the entry is read anew at each step, since an added
    // component may move the vector's storage. With three entries, one added during the walk lands
    // at index 3 and waits for the next walk.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c && live(c, c->started_) && !c->destroying_) call(*c);
    }
    --listWalkDepth_;
}

void World::fixedStep() {
    runStarts();
    walkList(fixedList_, [](Component& c) { c.FixedUpdate(); });
    forEachService([](Service& s) { s.afterFixedUpdate(); });
}

void World::update() {
    runStarts();
    walkList(updateList_, [](Component& c) { c.Update(); });
}

void World::lateUpdate() {
    // No runStarts here: a component created during Update has not started yet, so live() leaves
    // it out until a later runStarts has reached it.
    walkList(lateList_, [](Component& c) { c.LateUpdate(); });
}

void World::afterSequences() {
    forEachService([](Service& s) { s.afterSequences(); });
}

void World::render() {
    forEachService([](Service& s) { s.render(); });
}

void World::frameEnd() {
    forEachService([](Service& s) { s.frameEnd(); });
}

// --- sequences -----------------------------------------------------------------

SequenceHandle World::startSequence(Component& owner, Sequence seq) {
    if (!seq.valid()) return {};
    // Only the object's activity counts; a disabled component on an active object may still start
    // a sequence.
    if (owner.destroying_ || !owner.owner_->activeInHierarchy()) {
        Log::warning("sequence not started: its object '" + owner.owner_->name() + "' is inactive");
        return {};
    }
    owner.hasSequences_ = true;
    auto entry = std::make_unique<SequenceEntry>();
    SequenceEntry& e = *entry;
    e.id = nextSequenceId_++;
    e.owner = &owner;
    // The entry now owns the coroutine frame, and destroyEntry frees it. The promise points back
    // at the entry, which is why entries are held by unique_ptr: their address stays put as
    // sequences_ grows.
    e.root = seq.release();
    e.root.promise().entry = &e;
    e.current = e.root;
    sequences_.push_back(std::move(entry));
    const SequenceHandle h{e.id};
    // The body runs up to its first suspension before the caller has the handle. The entry is
    // listed by then, so the stop calls can find it from inside the body.
    resumeEntry(e);
    return h;
}

void World::resumeEntry(SequenceEntry& e) {
    if (e.done || e.stopped || e.running) return;
    e.running = true;
    // A body may start another sequence, which resumes inside this one, so the outer entry is put
    // back afterwards.
    SequenceEntry* prev = currentEntry;
    currentEntry = &e;
    e.wait = WaitKind::None;
    e.pred = nullptr;
    e.current.resume();
    currentEntry = prev;
    e.running = false;
    e.carry = false;
    // The root decides, not current: an inner sequence may end while the outer one still has work.
    if (e.root.done()) e.done = true;
    if (e.done || e.stopped) destroyEntry(e);
}

void World::destroyEntry(SequenceEntry& e) {
    e.stopped = true;
    e.done = true;
    // Destroying a coroutine frame that is still executing is undefined behaviour. The flags make
    // resumeEntry call back here once the body suspends.
    if (e.running) return;  // finishes to its next suspension, then goes
    if (e.root) {
        // The handles are cleared before the frame goes, since destructors of its locals may lead
        // back here and would otherwise destroy it twice.
        auto h = e.root;
        e.root = {};
        e.current = {};
        h.destroy();
    }
}

void World::stopSequence(Component& owner, SequenceHandle h) {
    // Index walk: a sequence frame's destructors may start another.
    for (size_t i = 0; i < sequences_.size(); ++i) {
        SequenceEntry& e = *sequences_[i];
        // The owner must match as well as the id, so a handle passed to another component stops
        // nothing.
        if (e.id != h.id || e.owner != &owner || e.done) continue;
        if (e.running)
            e.stopped = true;
        else
            destroyEntry(e);
    }
}

void World::stopAllSequences(Component& owner) {
    if (!owner.hasSequences_) return;  // most components never start one
    for (size_t i = 0; i < sequences_.size(); ++i) {
        SequenceEntry& e = *sequences_[i];
        if (e.owner != &owner || e.done) continue;
        if (e.running)
            e.stopped = true;
        else
            destroyEntry(e);
    }
}

bool World::isSequenceRunning(SequenceHandle h) const {
    // Ids are not reused, so a handle whose entry has been erased simply finds no match and
    // reports false.
    if (!h) return false;
    for (const auto& e : sequences_)
        if (e->id == h.id) return !e->done && !e->stopped;
    return false;
}

int World::runningSequenceCount(const Component& owner) const {
    int n = 0;
    for (const auto& e : sequences_)
        if (e->owner == &owner && !e->done && !e->stopped) ++n;
    return n;
}

void World::resumeSequences(bool endOfFrame) {
    // The counter is raised before the walk, so a wait stamped from sequencePass() during it holds
    // pass + 1 and is skipped until the next pass.
    const uint64_t pass = sequencePass_++;
    const double now = Time::time();
    const double real = Time::realtimeSinceStartup();
    const uint64_t frame = Time::frameCount();
    for (size_t i = 0; i < sequences_.size(); ++i) {
        SequenceEntry& e = *sequences_[i];
        if (e.done || e.stopped || e.running || e.pass > pass) continue;
        bool due = false;
        switch (e.wait) {
            case WaitKind::GameTime:
                // The frame test holds even a zero wait back until a later frame. The small margin
                // absorbs rounding: ten steps of 0.1 add up to just under 1.0 and still satisfy a
                // target of 1.0.
                due = !endOfFrame && frame > e.frame && now + 1e-9 >= e.target;
                break;
            case WaitKind::RealTime:
                due = !endOfFrame && frame > e.frame && real + 1e-9 >= e.target;
                break;
            case WaitKind::NextFrame:
                due = !endOfFrame && frame > e.frame;
                break;
            case WaitKind::EndOfFrame:
                due = endOfFrame && e.pass < pass + 1;
                break;
            case WaitKind::Until:
                due = !endOfFrame && e.pass < pass + 1 && e.pred && e.pred();
                break;
            case WaitKind::None:
                break;
        }
        // A predicate runs game code and may have stopped this very sequence, so the flags are
        // read again.
        if (!due || e.stopped || e.done) continue;
        e.carry = (e.wait == WaitKind::GameTime || e.wait == WaitKind::RealTime);
        e.firedKind = e.wait;
        // Saved before resumeEntry clears the wait. This is the due time, not the time of
        // resuming: a wait due at 2.0 and resumed at 2.03 leaves 2.0 for the next one to count
        // from.
        e.firedTarget = e.target;
        resumeEntry(e);
    }
    sequences_.erase(std::remove_if(sequences_.begin(), sequences_.end(),
                                    [](const std::unique_ptr<SequenceEntry>& e) {
                                        // An entry leaves only once its frame is freed and nothing
                                        // up the call stack is still running it.
                                        return e->done && !e->running && !e->root;
                                    }),
                     sequences_.end());
}

// --- scenes ---------------------------------------------------------------------

void World::requestLoad(const std::string& name, std::shared_ptr<AsyncOperation> op) {
    // Only one request is held; a later one made before processSceneLoad acts replaces it.
    pendingScene_ = name;
    pendingOp_ = std::move(op);
    loadRequested_ = true;
}

void World::processSceneLoad() {
    if (!loadRequested_) return;
    if (pendingOp_) {
        // A background load shows progress for a few frames, then waits for activation.
        if (pendingOp_->progress < 0.9f) {
            // From 0 the progress goes 0.3, 0.6, 0.9 over three calls, so the fourth is the
            // earliest that can load. Without an operation the load happens on the first call.
            pendingOp_->progress = std::min(0.9f, pendingOp_->progress + 0.3f);
            return;
        }
        if (!pendingOp_->allowSceneActivation) return;
    }
    // The request is cleared and copied out before loading, so a builder or listener that requests
    // another scene has it kept for the next call. The name must be a copy, as loadSceneNow uses
    // it by reference to its end.
    loadRequested_ = false;
    std::string name = pendingScene_;
    auto op = std::move(pendingOp_);
    pendingOp_.reset();
    loadSceneNow(name);
    if (op) {
        op->progress = 1.0f;
        op->isDone = true;
    }
}

void World::loadSceneNow(const std::string& name) {
    auto it = sceneBuilders.find(name);
    if (it == sceneBuilders.end()) {
        // An unknown name leaves the present scene untouched: listeners and teardown come only
        // after this check.
        Log::error("scene '" + name + "' is not registered");
        return;
    }
    // Index walks: a listener may add listeners.
    for (size_t i = 0; i < sceneChangeListeners.size(); ++i) sceneChangeListeners[i]();
    while (!active_->roots_.empty()) destroyObjectNow(*active_->roots_.back());
    // Also finishes destroys queued earlier, those in the persistent scene included, before the
    // builder runs.
    processDestroys();
    active_ = std::make_unique<Scene>(name);
    ++scenesLoaded;
    {
        // The inner block ends the scope as soon as the builder returns, before the look step and
        // the loaded listeners.
        BuildScope scope;
        it->second();
    }
    if (looks)
        if (auto look = sceneLooks.find(name); look != sceneLooks.end() && look->second)
            look->second();
    for (size_t i = 0; i < sceneLoadedListeners.size(); ++i) sceneLoadedListeners[i](name);
}

}  // namespace engine
