/*
 * Runs a state machine of named, timed states, moved along by parameters and transitions, and
 * calls back at set points of a state. States are declared first, then the transitions that name
 * them, because a transition looks up its states when it is added. Once a frame the service
 * advances every active animator: at most one transition is taken, then the clock moves, then the
 * events in the time just covered fire. Every change of state goes through enter, whose generation
 * count tells the event loop that a callback has switched state.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// The name accessors return a reference, so the answer for "no state" has to outlive the call.
const std::string kNoState;
// At most this many loops of one state are played through in one frame
// (a tiny length at a huge speed would otherwise spin here).
constexpr int kMaxLoopsPerFrame = 64;
}  // namespace

// The 32-bit FNV-1a hash. States and parameters are looked up by this value alone, so two names
// with the same hash count as one. Reading the bytes as unsigned gives the same result whether or
// not plain char is signed.
int32_t Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

Animator::Animator() {
    World::get().service<AnimatorService>().add(*this);
}

Animator::~Animator() {
    // Looked up rather than assumed, as the service may already be gone when the world is torn
    // down.
    if (auto* s = World::get().findService<AnimatorService>()) s->remove(*this);
}

// --- authoring -----------------------------------------------------------------------

Animator::StateRef& Animator::StateRef::speed(float s) {
    // The builder refs keep an index rather than a pointer to the state, so they stay valid when
    // adding more states moves the vector.
    a_->states_[i_].speed = s;
    return *this;
}

// The parameter multiplies the state's own speed each frame in advance: speed 1, parameter 3 and
// scale 0.5 play at 1.5 times the normal rate.
Animator::StateRef& Animator::StateRef::speedParameter(std::string_view param, float scale) {
    Animator::State& st = a_->states_[i_];
    st.speedParam = a_->declare(param, ParamType::Float).hash;
    st.hasSpeedParam = true;
    st.speedParamScale = scale;
    return *this;
}

Animator::StateRef& Animator::StateRef::event(float normalizedTime, std::function<void()> fn) {
    auto& events = a_->states_[i_].events;
    const float at = std::clamp(normalizedTime, 0.0f, 1.0f);
    // Keeps events ordered by time, with those at the same time in the order they were added. The
    // callback sits behind a shared pointer so that fireEvents can hold on to it during the call.
    auto pos = std::upper_bound(events.begin(), events.end(), at,
                                [](float t, const Event& e) { return t < e.at; });
    events.insert(pos, Event{at, std::make_shared<const std::function<void()>>(std::move(fn))});
    return *this;
}

Animator::StateRef Animator::addState(std::string name, float lengthSeconds, bool loop) {
    const int32_t hash = StringToHash(name);
    // On a duplicate the first declaration wins: the new length and loop flag are dropped, and the
    // ref points at the existing state.
    if (int existing = stateIndex(hash); existing >= 0) {
        Log::warning("animator state '" + name + "' declared twice");
        return StateRef(this, static_cast<size_t>(existing));
    }
    State s;
    s.name = std::move(name);
    s.hash = hash;
    s.length = lengthSeconds;
    s.loop = loop;
    states_.push_back(std::move(s));
    // The first state added is entered at once and so serves as the start state.
    if (current_ < 0) enter(0, 0.0f);
    return StateRef(this, states_.size() - 1);
}

// An unknown name is declared as a one-second state that does not loop, so that the chained calls
// still have something to act on.
Animator::StateRef Animator::state(std::string_view name) {
    int i = stateIndex(StringToHash(name));
    if (i < 0) {
        Log::warning("animator state '" + std::string(name) + "' not found; declared now");
        return addState(std::string(name), 1.0f, false);
    }
    return StateRef(this, static_cast<size_t>(i));
}

bool Animator::hasState(std::string_view name) const {
    return stateIndex(StringToHash(name)) >= 0;
}

Animator::TransitionRef Animator::addTransition(std::string_view from, std::string_view to) {
    const int target = stateIndex(StringToHash(to));
    // A source of -1 stands for any state, but stateIndex also gives -1 for an unknown name, which
    // is why the check below compares the name again.
    const int source = from == kAnyState ? -1 : stateIndex(StringToHash(from));
    Transition t;
    t.from = source;
    t.to = target;
    if (target < 0 || (source < 0 && from != kAnyState)) {
        Log::warning("animator transition " + std::string(from) + " -> " + std::string(to) +
                     " names an unknown state; it is never taken");
        t.from = t.to = -2;
    }
    // A transition with unknown states is stored as well, marked -2, so the returned ref has a
    // valid index and its conditions can still be chained.
    transitions_.push_back(std::move(t));
    return TransitionRef(this, transitions_.size() - 1);
}

// Conditions add up: all of them must hold for the transition to be taken. Naming a parameter here
// also declares it.
void Animator::addCondition(size_t transition, std::string_view name, ParamType type, Condition c) {
    c.param = declare(name, type).hash;
    transitions_[transition].conditions.push_back(c);
}

Animator::TransitionRef& Animator::TransitionRef::onTrigger(std::string_view trigger) {
    a_->addCondition(i_, trigger, ParamType::Trigger, {CondKind::Trigger, 0});
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::whenBool(std::string_view param, bool value) {
    Condition c{CondKind::BoolEq, 0};
    c.b = value;
    a_->addCondition(i_, param, ParamType::Bool, c);
    return *this;
}
// The greater and less tests are strict, for floats and ints alike: a value equal to the limit
// does not pass.
Animator::TransitionRef& Animator::TransitionRef::whenFloatGreater(std::string_view param,
                                                                   float value) {
    Condition c{CondKind::FloatGt, 0};
    c.f = value;
    a_->addCondition(i_, param, ParamType::Float, c);
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::whenFloatLess(std::string_view param,
                                                                float value) {
    Condition c{CondKind::FloatLt, 0};
    c.f = value;
    a_->addCondition(i_, param, ParamType::Float, c);
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::whenIntEquals(std::string_view param, int value) {
    Condition c{CondKind::IntEq, 0};
    c.i = value;
    a_->addCondition(i_, param, ParamType::Int, c);
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::whenIntGreater(std::string_view param,
                                                                 int value) {
    Condition c{CondKind::IntGt, 0};
    c.i = value;
    a_->addCondition(i_, param, ParamType::Int, c);
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::whenIntLess(std::string_view param, int value) {
    Condition c{CondKind::IntLt, 0};
    c.i = value;
    a_->addCondition(i_, param, ParamType::Int, c);
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::exitTime(float normalizedTime) {
    a_->transitions_[i_].exitTime = std::max(0.0f, normalizedTime);
    return *this;
}
Animator::TransitionRef& Animator::TransitionRef::startAt(float normalizedTime) {
    a_->transitions_[i_].startAt = std::max(0.0f, normalizedTime);
    return *this;
}
// Matters only for any-state transitions; one declared from a state to itself is taken without
// this flag.
Animator::TransitionRef& Animator::TransitionRef::canTransitionToSelf(bool allow) {
    a_->transitions_[i_].toSelf = allow;
    return *this;
}

// Fills the float, int and bool fields together, so 2.5 reads back as 2.5, 2 or true depending on
// the getter. A trigger starts unset whatever the default. Calling it for a parameter that already
// exists overwrites its value.
void Animator::addParameter(std::string_view name, ParamType type, float defaultValue) {
    Param& p = declare(name, type);
    p.f = defaultValue;
    p.i = static_cast<int>(defaultValue);
    p.b = type != ParamType::Trigger && defaultValue != 0.0f;
}

// --- parameters ----------------------------------------------------------------------

Animator::Param* Animator::param(int32_t hash) {
    for (Param& p : params_)
        if (p.hash == hash) return &p;
    return nullptr;
}

const Animator::Param* Animator::param(int32_t hash) const {
    for (const Param& p : params_)
        if (p.hash == hash) return &p;
    return nullptr;
}

// Finds or adds a parameter. The first type given is kept, and a clash only logs a warning. The
// reference lasts only until another parameter is added, since the vector may then move.
Animator::Param& Animator::declare(std::string_view name, ParamType type) {
    const int32_t hash = StringToHash(name);
    if (Param* p = param(hash)) {
        if (p->type != type)
            Log::warning("animator parameter '" + std::string(name) + "' used with two types");
        return *p;
    }
    params_.push_back(Param{std::string(name), hash, type});
    return params_.back();
}

namespace {
// Setters by id on an undeclared parameter declare it without a name.
template <class P>
P& byId(std::vector<P>& params, int32_t id, Animator::ParamType type) {
    // Unlike declare, this takes a match of any type without a warning.
    for (P& p : params)
        if (p.hash == id) return p;
    params.push_back(P{std::string(), id, type});
    return params.back();
}
}  // namespace

// A trigger stays set over frames until a transition that tests it is taken or ResetTrigger clears
// it.
void Animator::SetTrigger(std::string_view name) {
    declare(name, ParamType::Trigger).b = true;
}
void Animator::SetTrigger(int32_t id) {
    byId(params_, id, ParamType::Trigger).b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    ResetTrigger(StringToHash(name));
}
void Animator::ResetTrigger(int32_t id) {
    // Clearing or reading an unknown parameter does not declare it; the getters then return false
    // or zero.
    if (Param* p = param(id)) p->b = false;
}
bool Animator::GetTrigger(std::string_view name) const {
    const Param* p = param(StringToHash(name));
    return p && p->b;
}
void Animator::SetBool(std::string_view name, bool value) {
    declare(name, ParamType::Bool).b = value;
}
void Animator::SetBool(int32_t id, bool value) {
    byId(params_, id, ParamType::Bool).b = value;
}
bool Animator::GetBool(std::string_view name) const {
    return GetBool(StringToHash(name));
}
bool Animator::GetBool(int32_t id) const {
    const Param* p = param(id);
    return p && p->b;
}
void Animator::SetFloat(std::string_view name, float value) {
    declare(name, ParamType::Float).f = value;
}
void Animator::SetFloat(int32_t id, float value) {
    byId(params_, id, ParamType::Float).f = value;
}
float Animator::GetFloat(std::string_view name) const {
    return GetFloat(StringToHash(name));
}
float Animator::GetFloat(int32_t id) const {
    const Param* p = param(id);
    return p ? p->f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    declare(name, ParamType::Int).i = value;
}
void Animator::SetInteger(int32_t id, int value) {
    byId(params_, id, ParamType::Int).i = value;
}
int Animator::GetInteger(std::string_view name) const {
    return GetInteger(StringToHash(name));
}
int Animator::GetInteger(int32_t id) const {
    const Param* p = param(id);
    return p ? p->i : 0;
}

// --- playback ------------------------------------------------------------------------

int Animator::stateIndex(int32_t hash) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].hash == hash) return static_cast<int>(i);
    return -1;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    const int i = stateIndex(StringToHash(stateName));
    if (i < 0) {
        Log::warning("animator state '" + std::string(stateName) + "' not found");
        return;
    }
    Play(states_[static_cast<size_t>(i)].hash, layer, normalizedTime);
}

// The layer is ignored. The switch is immediate, and playing the current state restarts it.
void Animator::Play(int32_t stateHash, int /*layer*/, float normalizedTime) {
    const int i = stateIndex(stateHash);
    if (i < 0) {
        Log::warning("animator state not found");
        return;
    }
    enter(i, std::max(0.0f, normalizedTime));
}

// Expects a valid index. Entering the state already playing also counts as a change: previous_
// becomes that same state and generation_ goes up. For a two-second state, a start at 0.25 sets
// stateSeconds_ to 0.5.
void Animator::enter(int state, float normalizedTime) {
    previous_ = current_;
    current_ = state;
    normalized_ = normalizedTime;
    stateSeconds_ = normalizedTime * states_[static_cast<size_t>(state)].length;
    ++generation_;
}

const std::string& Animator::currentStateName() const {
    return current_ >= 0 ? states_[static_cast<size_t>(current_)].name : kNoState;
}

const std::string& Animator::previousStateName() const {
    return previous_ >= 0 ? states_[static_cast<size_t>(previous_)].name : kNoState;
}

bool Animator::IsInState(std::string_view name) const {
    return current_ >= 0 && states_[static_cast<size_t>(current_)].name == name;
}

float Animator::normalizedTime() const {
    return static_cast<float>(normalized_);
}

// Position within the current pass: at 2.25 a looping state gives 0.25, while one that does not
// loop stops at 1. normalizedTime gives the uncapped count instead.
float Animator::phase() const {
    if (current_ < 0) return 0.0f;
    if (!states_[static_cast<size_t>(current_)].loop)
        return static_cast<float>(std::min(normalized_, 1.0));
    return static_cast<float>(normalized_ - std::floor(normalized_));
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    AnimatorStateInfo info;
    if (current_ < 0) return info;
    const State& s = states_[static_cast<size_t>(current_)];
    info.name = s.name;
    info.nameHash = s.hash;
    info.normalizedTime = static_cast<float>(normalized_);
    info.length = s.length;
    info.loop = s.loop;
    return info;
}

// With no conditions the answer is true. The float tests are written as negated comparisons, so a
// NaN parameter fails them.
bool Animator::conditionsHold(const Transition& t) const {
    for (const Condition& c : t.conditions) {
        const Param* p = param(c.param);
        if (!p) return false;
        switch (c.kind) {
            case CondKind::Trigger:
                if (!p->b) return false;
                break;
            case CondKind::BoolEq:
                if (p->b != c.b) return false;
                break;
            case CondKind::FloatGt:
                if (!(p->f > c.f)) return false;
                break;
            case CondKind::FloatLt:
                if (!(p->f < c.f)) return false;
                break;
            case CondKind::IntEq:
                if (p->i != c.i) return false;
                break;
            case CondKind::IntGt:
                if (!(p->i > c.i)) return false;
                break;
            case CondKind::IntLt:
                if (!(p->i < c.i)) return false;
                break;
        }
    }
    return true;
}

bool Animator::tryTransitions() {
    // Any-state transitions come first, then those of the current state; one per frame.
    for (int pass = 0; pass < 2; ++pass) {
        // Within a pass, the transition added first wins.
        for (const Transition& t : transitions_) {
            if (t.from == -2) continue;
            if (pass == 0) {
                // Without the self check, an any-state transition whose bool stays true would
                // restart its own target every frame.
                if (t.from != -1 || (t.to == current_ && !t.toSelf)) continue;
            } else if (t.from != current_) {
                continue;
            }
            // A negative exitTime means there is none. The small tolerance absorbs rounding in the
            // summed time, so an exit at 1 is not missed by a hair.
            if (t.exitTime >= 0.0f && normalized_ + 1e-6 < t.exitTime) continue;
            if (!conditionsHold(t)) continue;
            // Triggers are used up only once every condition has passed, so one whose transition
            // is still held back by another condition or the exit time stays set.
            for (const Condition& c : t.conditions)
                if (c.kind == CondKind::Trigger) param(c.param)->b = false;
            enter(t.to, t.startAt);
            return true;
        }
    }
    return false;
}

// The transition is tried before the clock moves, so a newly entered state gets the whole frame's
// time, and a transition can happen even at zero speed.
void Animator::advance(float dt) {
    if (current_ < 0) return;
    tryTransitions();
    const State& s = states_[static_cast<size_t>(current_)];
    float rate = speed * s.speed;
    if (s.hasSpeedParam) rate *= GetFloat(s.speedParam) * s.speedParamScale;
    // A negative rate is cut to zero: states pause but do not play backwards.
    const float seconds = std::max(0.0f, dt * rate);
    if (seconds <= 0.0f) return;
    // The floor avoids dividing by zero for a state of no length. With length 2, half a second at
    // normal speed adds 0.25.
    const double length = std::max(s.length, 1e-4f);
    const double from = normalized_;
    normalized_ += seconds / length;
    stateSeconds_ += seconds;
    // Comes last, with the new time already stored, so a callback that calls Play does not have
    // its start time overwritten.
    fireEvents(from, normalized_);
}

// The range includes its start and leaves out its end, so frames covering 0 to 0.5 and 0.5 to 1
// fire an event at 0.5 once, in the second.
void Animator::fireEvents(double from, double to) {
    const int stateAtStart = current_;
    const uint64_t gen = generation_;
    // Looping starts one loop early because an event at 1 lies on the border: with from at 2.0, it
    // falls due there as part of loop 1. A state that does not loop has only loop 0, so each of
    // its events is passed once per entry.
    const bool loop = states_[static_cast<size_t>(stateAtStart)].loop;
    // Occurrences of an event lie at k + at for each loop k; fire those in [from, to).
    const double firstLoop = loop ? std::max(0.0, std::floor(from) - 1.0) : 0.0;
    const double lastLoop = loop ? std::min(std::floor(to), firstLoop + kMaxLoopsPerFrame) : 0.0;
    // An integer count: past 2^53 adding 1.0 to a double no longer moves it.
    const double span = lastLoop - firstLoop;  // NaN once the time is infinite
    // The range is tested before the cast, since converting NaN or a huge double to an integer is
    // undefined. Such a span falls back to a single pass.
    const int64_t loops = span >= 0.0 && span <= kMaxLoopsPerFrame ? static_cast<int64_t>(span) : 0;
    for (int64_t n = 0; n <= loops; ++n) {
        const double k = firstLoop + static_cast<double>(n);
        // Re-read the list each time: a callback may add events.
        for (size_t i = 0; i < states_[static_cast<size_t>(stateAtStart)].events.size(); ++i) {
            // This reference is not used after the call, as a callback that adds states or events
            // may move the storage it points into.
            const Event& e = states_[static_cast<size_t>(stateAtStart)].events[i];
            const double at = k + e.at;
            if (at < from || at >= to || !e.fn || !*e.fn) continue;
            const auto fn = e.fn;  // the callback may change this animator
            (*fn)();
            // A callback that changed the state ends this state's events.
            if (generation_ != gen) return;
        }
    }
}

// --- AnimatorService -----------------------------------------------------------------

void AnimatorService::add(Animator& a) {
    // The animator remembers its place in the list, so removal needs no search.
    a.slot_ = static_cast<int32_t>(animators_.size());
    animators_.push_back(&a);
}

void AnimatorService::remove(Animator& a) {
    if (a.slot_ < 0 || static_cast<size_t>(a.slot_) >= animators_.size()) return;
    const auto slot = static_cast<size_t>(a.slot_);
    a.slot_ = -1;
    // While the service is walking the list, the entry is only blanked: moving the last animator
    // into the gap could make the loop skip it for this frame.
    if (iterating_) {
        animators_[slot] = nullptr;
        holes_ = true;
        return;
    }
    // Order does not matter in this list, so the last animator fills the gap and takes over its
    // slot number.
    animators_[slot] = animators_.back();
    if (animators_[slot]) animators_[slot]->slot_ = static_cast<int32_t>(slot);
    animators_.pop_back();
}

void AnimatorService::afterSequences() {
    iterating_ = true;
    const float game = Time::deltaTime();
    const float real = Time::unscaledDeltaTime();
    // The count is fixed up front, so an animator added by a callback is first advanced next
    // frame. Indexing, unlike an iterator, survives the vector growing.
    const size_t count = animators_.size();
    for (size_t i = 0; i < count; ++i) {
        Animator* a = animators_[i];
        if (!a || !a->isActiveAndEnabled()) continue;
        a->advance(a->useUnscaledTime ? real : game);
    }
    iterating_ = false;
    if (holes_) {
        holes_ = false;
        animators_.erase(std::remove(animators_.begin(), animators_.end(), nullptr),
                         animators_.end());
        // Closing the gaps shifts later animators down, so the slots are numbered afresh: in a
        // list of three with the middle one gone, the last moves from slot 2 to 1.
        for (size_t i = 0; i < animators_.size(); ++i)
            animators_[i]->slot_ = static_cast<int32_t>(i);
    }
}

}  // namespace engine
