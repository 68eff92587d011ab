/*
 * Runs timed changes of transforms and plain values as entries in a pool of reused slots. The
 * Tween functions create an entry and return a handle, and each option call looks the entry up
 * again by slot and id. Once a frame advance steps the entries in creation order: step uses up the
 * delay, reads the start value and works out the pass, apply writes the value, finish runs the
 * completion. Callbacks may create or cancel tweens meanwhile, so ended entries are only marked,
 * and a closing sweep recycles their slots.
 */
#include "engine/tween/Tween.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/DetMath.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// Ids are unique across app runs, so a handle kept from an earlier world
// never names a tween of the next one.
uint64_t gNextTweenId = 1;
// Frame times are sums of rounded floats; a pass this close to its end is done.
constexpr double kEndTolerance = 1e-5;

// Selects what step reads as the start value and what apply writes. The rotations use the
// quaternion pair, the others from and to; Call writes nothing.
enum class Target : uint8_t {
    Position,
    LocalPosition,
    Rotation,
    LocalRotation,
    Scale,
    Generic,
    Call
};
}  // namespace

// State of one tween, kept in a slot that later tweens reuse. Option setters write it through the
// handle, and step reads it anew each frame.
struct TweenService::Entry {
    // 0 while the slot is free; ids handed out start at 1.
    uint64_t id = 0;
    // Cleared when the tween ends; the slot still stays in order_ until the next sweep.
    bool live = false;
    bool fresh = false;  // made during this pass: first advanced next frame
    // Tells a tween made without an owner from one whose owner is gone, since the reference is
    // null in both cases.
    bool hasOwner = false;
    Ref<Object> owner;
    GameObject* ownerObject = nullptr;  // the owner's object, for cancelAll(GameObject*)
    GameObject* go = nullptr;           // transform target (also the owner)
    Target target = Target::Generic;
    int axis = -1;  // 0..2 for a one-axis move
    bool hasFrom = false;
    // A one-axis move keeps its number in x, whichever axis it drives.
    glm::vec4 from{0.0f}, to{0.0f};
    glm::quat qFrom{1, 0, 0, 0}, qTo{1, 0, 0, 0};
    std::function<glm::vec4()> get;
    std::function<void(const glm::vec4&)> set;
    std::function<void()> onStart, onComplete;
    Ease::Type ease = Ease::Default;
    float duration = 0.0f;
    float delay = 0.0f;
    // Time within the current pass, not since the start.
    double elapsed = 0.0;
    bool started = false;
    bool realTime = false;
    // Either -1 for endless or at least 1; setLoops keeps it so.
    int passes = 1;
    int pass = 0;
    LoopType loopType = LoopType::Restart;

    // Frees whatever the functions captured once the tween is over, rather than when the slot is
    // next used.
    void clearCallbacks() {
        get = nullptr;
        set = nullptr;
        onStart = nullptr;
        onComplete = nullptr;
        owner.reset();
    }
};

// --- TweenHandle -------------------------------------------------------------------

namespace {
// Null for an empty handle, a missing service or an ended tween, which is why each option call
// tests the result.
TweenService::Entry* entryOf(const TweenHandle& h) {
    if (!h.id()) return nullptr;
    TweenService* s = World::get().findService<TweenService>();
    return s ? s->find(h) : nullptr;
}
}  // namespace

bool TweenHandle::isActive() const {
    return entryOf(*this) != nullptr;
}

TweenHandle TweenHandle::setEase(Ease::Type ease) const {
    // Works in mid-flight too: the next step evaluates the whole elapsed share on the new curve,
    // so the value can jump.
    if (auto* e = entryOf(*this)) e->ease = ease;
    return *this;
}

TweenHandle TweenHandle::setDelay(float seconds) const {
    if (auto* e = entryOf(*this); e && !e->started) e->delay = std::max(0.0f, seconds);
    return *this;
}

TweenHandle TweenHandle::setRealTime(bool realTime) const {
    if (auto* e = entryOf(*this)) e->realTime = realTime;
    return *this;
}

TweenHandle TweenHandle::setLoops(int passes, LoopType type) const {
    if (auto* e = entryOf(*this)) {
        // Any negative count becomes -1 and 0 becomes 1, so setLoops(-5) repeats for ever and
        // setLoops(0) runs once.
        e->passes = passes < 0 ? -1 : std::max(1, passes);
        e->loopType = type;
    }
    return *this;
}

TweenHandle TweenHandle::onStart(std::function<void()> fn) const {
    // Ignored after the start, as step has by then passed the only place that calls it.
    if (auto* e = entryOf(*this); e && !e->started) e->onStart = std::move(fn);
    return *this;
}

TweenHandle TweenHandle::onComplete(std::function<void()> fn) const {
    if (auto* e = entryOf(*this)) e->onComplete = std::move(fn);
    return *this;
}

void TweenHandle::cancel() const {
    if (auto* e = entryOf(*this)) World::get().service<TweenService>().cancel(*e);
}

// --- Tween -------------------------------------------------------------------------

namespace {

TweenService& service() {
    return World::get().service<TweenService>();
}

// Leaves the start value unread, because step takes it when the delay is over. Without an object
// the caller gets an empty handle, on which all options do nothing.
TweenHandle transformTween(GameObject* go, Target target, int axis, glm::vec4 to, float seconds) {
    if (!go) {
        Log::warning("tween on a missing object ignored");
        return {};
    }
    TweenHandle h;
    TweenService::Entry& e = service().create(go, h);
    e.go = go;
    e.target = target;
    e.axis = axis;
    e.to = to;
    e.duration = seconds;
    return h;
}

TweenHandle rotationTween(GameObject* go, Target target, glm::vec3 eulerTo, float seconds) {
    TweenHandle h = transformTween(go, target, -1, glm::vec4(eulerTo, 0.0f), seconds);
    // For the empty handle of a missing object this finds nothing, as no live entry has id 0. The
    // quaternion is the target that apply uses; the Euler angles in e.to are not read for
    // rotations.
    if (auto* e = service().find(h)) e->qTo = Transform::fromEuler(eulerTo);
    return h;
}

}  // namespace

TweenHandle Tween::move(GameObject* go, glm::vec3 to, float seconds) {
    return transformTween(go, Target::Position, -1, glm::vec4(to, 0), seconds);
}
TweenHandle Tween::moveX(GameObject* go, float x, float seconds) {
    return transformTween(go, Target::Position, 0, glm::vec4(x, 0, 0, 0), seconds);
}
// The height goes into x of the vector; the axis index 1 says where it belongs.
TweenHandle Tween::moveY(GameObject* go, float y, float seconds) {
    return transformTween(go, Target::Position, 1, glm::vec4(y, 0, 0, 0), seconds);
}
TweenHandle Tween::moveZ(GameObject* go, float z, float seconds) {
    return transformTween(go, Target::Position, 2, glm::vec4(z, 0, 0, 0), seconds);
}
TweenHandle Tween::moveLocal(GameObject* go, glm::vec3 to, float seconds) {
    return transformTween(go, Target::LocalPosition, -1, glm::vec4(to, 0), seconds);
}
TweenHandle Tween::moveLocalX(GameObject* go, float x, float seconds) {
    return transformTween(go, Target::LocalPosition, 0, glm::vec4(x, 0, 0, 0), seconds);
}
TweenHandle Tween::moveLocalY(GameObject* go, float y, float seconds) {
    return transformTween(go, Target::LocalPosition, 1, glm::vec4(y, 0, 0, 0), seconds);
}
TweenHandle Tween::moveLocalZ(GameObject* go, float z, float seconds) {
    return transformTween(go, Target::LocalPosition, 2, glm::vec4(z, 0, 0, 0), seconds);
}
TweenHandle Tween::rotate(GameObject* go, glm::vec3 eulerTo, float seconds) {
    return rotationTween(go, Target::Rotation, eulerTo, seconds);
}
TweenHandle Tween::rotateLocal(GameObject* go, glm::vec3 eulerTo, float seconds) {
    return rotationTween(go, Target::LocalRotation, eulerTo, seconds);
}
TweenHandle Tween::scale(GameObject* go, glm::vec3 to, float seconds) {
    return transformTween(go, Target::Scale, -1, glm::vec4(to, 0), seconds);
}

TweenHandle Tween::value(Object* owner, float from, float to, float seconds,
                         std::function<void(float)> onUpdate) {
    std::function<void(const glm::vec4&)> set;
    // An empty onUpdate must leave set empty, since a wrapper around it would pass apply's test
    // and then throw when called.
    if (onUpdate) set = [f = std::move(onUpdate)](const glm::vec4& v) { f(v.x); };
    return make(owner, nullptr, std::move(set), glm::vec4(from, 0, 0, 0), glm::vec4(to, 0, 0, 0),
                seconds);
}

// The wait is the duration and fn is the completion. So two seconds with setLoops(3) calls fn once
// after six, setting onComplete on the handle replaces fn, and cancelling drops it.
TweenHandle Tween::delayedCall(Object* owner, float seconds, std::function<void()> fn) {
    TweenHandle h;
    TweenService::Entry& e = service().create(owner, h);
    e.target = Target::Call;
    e.duration = seconds;
    e.onComplete = std::move(fn);
    return h;
}

TweenHandle Tween::make(Object* owner, std::function<glm::vec4()> get,
                        std::function<void(const glm::vec4&)> set, std::optional<glm::vec4> from,
                        glm::vec4 to, float seconds) {
    TweenHandle h;
    TweenService::Entry& e = service().create(owner, h);
    e.target = Target::Generic;
    e.get = std::move(get);
    e.set = std::move(set);
    // Without a given start value, step reads one through get when the tween starts.
    e.hasFrom = from.has_value();
    if (from) e.from = *from;
    e.to = to;
    e.duration = seconds;
    return h;
}

void Tween::init(int capacity) {
    if (capacity > 0)
        service().reserve(static_cast<size_t>(capacity));
    else
        service();
}

int Tween::cancelAll(Object* owner) {
    TweenService* s = World::get().findService<TweenService>();
    // A null owner cancels nothing; it does not stand for the tweens without an owner.
    return s && owner ? s->cancelAll(owner) : 0;
}

void Tween::cancelAll() {
    if (TweenService* s = World::get().findService<TweenService>()) s->cancelAll();
}

bool Tween::isTweening(Object* owner) {
    TweenService* s = World::get().findService<TweenService>();
    return s && owner && s->isTweening(owner);
}

int Tween::activeCount() {
    TweenService* s = World::get().findService<TweenService>();
    return s ? s->activeCount() : 0;
}

// --- TweenService ----------------------------------------------------------------

TweenService::TweenService() {
    slots_.reserve(64);
    order_.reserve(64);
    free_.reserve(64);
}

TweenService::~TweenService() = default;

void TweenService::reserve(size_t capacity) {
    // Slots are made up front so that the frames that follow allocate nothing.
    slots_.reserve(capacity);
    // A slot is listed at most once in either list, so room for one index per slot is enough.
    order_.reserve(capacity);
    free_.reserve(capacity);
    // Makes only the shortfall: with 10 slots and a capacity of 64 it adds slots 10 to 63. They
    // are sorted downwards afterwards because create takes from the back.
    while (slots_.size() < capacity) {
        free_.push_back(static_cast<uint32_t>(slots_.size()));
        slots_.push_back(std::make_unique<Entry>());
    }
    // Lowest slots first.
    std::sort(free_.begin(), free_.end(), std::greater<uint32_t>());
}

// Takes a free slot or adds one, and appends it to order_, which sets its turn in each frame. The
// returned reference outlives growth of slots_, as entries are allocated one by one.
TweenService::Entry& TweenService::create(Object* owner, TweenHandle& handle) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.push_back(std::make_unique<Entry>());
    }
    Entry& e = *slots_[slot];
    // Wipes all that the slot's former tween left behind, such as its pass count and started flag.
    e = Entry{};
    e.id = gNextTweenId++;
    e.live = true;
    e.fresh = advancing_;
    if (owner) {
        e.hasOwner = true;
        e.owner = Ref<Object>(owner);
        // Finds the game object behind the owner, so that cancelling by object also reaches its
        // components' tweens. It stays null for other kinds of owner.
        if (auto* go = dynamic_cast<GameObject*>(owner))
            e.ownerObject = go;
        else if (auto* c = dynamic_cast<Component*>(owner))
            e.ownerObject = &c->gameObject();
    }
    order_.push_back(slot);
    handle = TweenHandle(e.id, slot);
    return e;
}

TweenService::Entry* TweenService::find(const TweenHandle& h) {
    if (h.slot_ >= slots_.size()) return nullptr;
    Entry& e = *slots_[h.slot_];
    // The id guards against reuse: a handle with id 7 for slot 3 stops matching once slot 3
    // carries id 12.
    return e.live && e.id == h.id_ ? &e : nullptr;
}

// Marks the entry but leaves order_ alone, so cancelAll can cancel while walking it. The slot
// becomes free again in the next sweep.
void TweenService::cancel(Entry& e) {
    e.live = false;
    // A callback of this very tween may be running: its functions go in the sweep.
    if (!advancing_) e.clearCallbacks();
}

namespace {
// A component matches only its own tweens, a game object also those of its components. Ended
// entries never match, so cancelAll does not count them twice.
bool ownedBy(const TweenService::Entry& e, const Object* owner) {
    if (!e.live || !e.hasOwner) return false;
    const Object* o = e.owner.get();
    if (!o) return false;
    return o == owner || (e.ownerObject && static_cast<const Object*>(e.ownerObject) == owner);
}
}  // namespace

int TweenService::cancelAll(Object* owner) {
    int n = 0;
    for (uint32_t slot : order_) {
        Entry& e = *slots_[slot];
        if (ownedBy(e, owner)) {
            cancel(e);
            ++n;
        }
    }
    return n;
}

void TweenService::cancelAll() {
    for (uint32_t slot : order_)
        if (slots_[slot]->live) cancel(*slots_[slot]);
}

bool TweenService::isTweening(Object* owner) const {
    for (uint32_t slot : order_)
        if (ownedBy(*slots_[slot], owner)) return true;
    return false;
}

int TweenService::activeCount() const {
    int n = 0;
    // Ended entries may still be listed here until the sweep, hence the test.
    for (uint32_t slot : order_) n += slots_[slot]->live ? 1 : 0;
    return n;
}

void TweenService::afterSequences() {
    advance(Time::deltaTime(), Time::unscaledDeltaTime());
}

void TweenService::advance(float gameDelta, float realDelta) {
    // While this is set, cancel leaves the callbacks in place and create marks new entries as
    // fresh.
    advancing_ = true;
    // Fixed before the loop, so tweens made by callbacks wait for the next frame. The loop goes by
    // index because create may reallocate order_.
    const size_t count = order_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = *slots_[order_[i]];
        if (!e.live || e.fresh) continue;
        step(e, e.realTime ? realDelta : gameDelta);
    }
    advancing_ = false;
    for (size_t i = count; i < order_.size(); ++i) slots_[order_[i]]->fresh = false;
    sweep();
}

// Packs the live slots to the front without changing their order. With slots 4, 1, 7 and 1 ended,
// order_ becomes 4, 7 and slot 1 goes to free_.
void TweenService::sweep() {
    size_t out = 0;
    for (uint32_t slot : order_) {
        Entry& e = *slots_[slot];
        if (e.live) {
            order_[out++] = slot;
        } else {
            e.clearCallbacks();
            e.id = 0;
            free_.push_back(slot);
        }
    }
    order_.resize(out);
}

void TweenService::step(Entry& e, float dt) {
    // A tween of a destroyed object (or one going at the end of this frame)
    // ends without its completion.
    if (e.hasOwner && (!e.owner || (e.ownerObject && e.ownerObject->isDestroying()))) {
        // The callbacks are left for the sweep to clear.
        e.live = false;
        return;
    }
    double time = dt;
    if (!e.started) {
        if (e.delay > 0.0f) {
            e.delay -= dt;
            if (e.delay > kEndTolerance) return;
            // With 0.03 s of delay left and a 0.05 s frame, the first pass already gets 0.02 s. A
            // remainder within the tolerance counts as no delay and gives 0.
            time = std::max(0.0f, -e.delay);  // the rest of the frame after the delay
            e.delay = 0.0f;
        }
        // Set before onStart runs, so that callback can no longer change the delay.
        e.started = true;
        // Start values are read now, not at creation, so a delayed tween sets off from wherever
        // its object is by then.
        switch (e.target) {
            case Target::Position:
            case Target::LocalPosition: {
                const glm::vec3 p = e.target == Target::Position
                                        ? e.go->transform().position()
                                        : e.go->transform().localPosition();
                e.from = e.axis < 0 ? glm::vec4(p, 0) : glm::vec4(p[e.axis], 0, 0, 0);
                break;
            }
            case Target::Rotation:
                e.qFrom = e.go->transform().rotation();
                break;
            case Target::LocalRotation:
                e.qFrom = e.go->transform().localRotation();
                break;
            case Target::Scale:
                e.from = glm::vec4(e.go->transform().localScale(), 0);
                break;
            case Target::Generic:
                // With neither a start value nor a getter, the tween stays on its target
                // throughout.
                if (!e.hasFrom) e.from = e.get ? e.get() : e.to;
                break;
            case Target::Call:
                break;
        }
        if (e.onStart) {
            // Moved to a local first, so the running function survives whatever the callback does
            // to this entry.
            auto fn = std::move(e.onStart);
            e.onStart = nullptr;
            fn();
            // onStart may have cancelled this tween.
            if (!e.live) return;
        }
    }
    e.elapsed += time;
    const double duration = std::max(0.0f, e.duration);
    // A long frame can cover several passes: with a duration of 1 and 2.5 elapsed, an endless
    // tween goes on to pass 2 with 0.5 left.
    while (e.elapsed + kEndTolerance >= duration) {
        // An endless tween has passes = -1 and so never has a last pass.
        const bool last = e.passes >= 0 && e.pass + 1 >= e.passes;
        if (last || duration <= kEndTolerance) {
            if (!last) {
                // A zero-length pass that repeats for ever: hold the end value.
                apply(e, 1.0f);
                e.elapsed = 0.0;
                return;
            }
            // Passes 1 directly instead of asking the curve, so the end is exact. A ping-pong of
            // two passes ends on its start value, because pass 1 runs backwards.
            apply(e, 1.0f);
            // The setter called by apply may have cancelled the tween, which then must not
            // complete.
            if (e.live) finish(e);
            return;
        }
        // Time left over carries into the next pass, so loops do not drift. The tolerance can
        // leave a tiny negative value, which the curve clamps to its start.
        e.elapsed -= duration;
        ++e.pass;
    }
    apply(e, Ease::evaluate(e.ease, static_cast<float>(e.elapsed / duration)));
}

void TweenService::apply(Entry& e, float eased) {
    // A ping-pong's odd passes run back from the target.
    const bool back = e.loopType == LoopType::PingPong && (e.pass % 2) == 1;
    // Mirrors the eased value, not the time: OutQuad halfway gives 0.75, so the way back stands at
    // 0.25.
    const float k = back ? 1.0f - eased : eased;
    // Returns the ends themselves, as a + (b - a) can differ from b by rounding.
    auto mix = [k](const glm::vec4& a, const glm::vec4& b) {
        if (k == 1.0f) return b;
        if (k == 0.0f) return a;
        return a + (b - a) * k;
    };
    switch (e.target) {
        case Target::Position:
        case Target::LocalPosition: {
            Transform& t = e.go->transform();
            const bool world = e.target == Target::Position;
            const glm::vec4 v = mix(e.from, e.to);
            // A one-axis move starts from the current position and replaces one component, keeping
            // what other tweens wrote to the other axes this frame.
            glm::vec3 p = e.axis < 0 ? glm::vec3(v) : (world ? t.position() : t.localPosition());
            if (e.axis >= 0) p[e.axis] = v.x;
            if (world)
                t.setPosition(p);
            else
                t.setLocalPosition(p);
            break;
        }
        case Target::Rotation:
        case Target::LocalRotation: {
            glm::quat q = k == 1.0f ? e.qTo : (k == 0.0f ? e.qFrom : det::slerp(e.qFrom, e.qTo, k));
            if (e.target == Target::Rotation)
                e.go->transform().setRotation(q);
            else
                e.go->transform().setLocalRotation(q);
            break;
        }
        case Target::Scale:
            e.go->transform().setLocalScale(glm::vec3(mix(e.from, e.to)));
            break;
        case Target::Generic:
            // A tween without a setter still runs its time and completes.
            if (e.set) e.set(mix(e.from, e.to));
            break;
        case Target::Call:
            break;
    }
}

// The entry is marked ended before the callback, which therefore sees its own handle as inactive.
// Its slot is not free until the sweep, so a tween created in the callback cannot land in it.
void TweenService::finish(Entry& e) {
    e.live = false;
    if (e.onComplete) {
        auto fn = std::move(e.onComplete);
        e.onComplete = nullptr;
        fn();
    }
}

}  // namespace engine
