#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/World.h"

namespace engine {

// What a layer is playing, in the shape game code asks for it.
struct AnimatorStateInfo {
    std::string_view name;
    int32_t nameHash = 0;
    // Seconds of the state played so far over its length; keeps growing past
    // 1 (a looping state at 2.25 is a quarter into its third loop).
    float normalizedTime = 0.0f;
    float length = 0.0f;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

// An animation controller without clips: named states with lengths, a loop
// flag and events, transitions driven by parameters. It keeps the clock of
// the current state; the renderer poses the figure from currentStateName()
// and phase(). Advances once per frame with the game time (Time::deltaTime),
// after the tweens, times `speed` and the state's own speed.
//
// One layer: the layer arguments are accepted for familiarity (-1 and 0 mean
// the base layer).
//
// Authoring, in a template:
//   auto* a = go->AddComponent<Animator>();
//   a->addState("Idle", 2.0f, true);                     // the first state is the default
//   a->addState("Run", 0.66f, true).speedParameter("RunSpeed", 1.0f / 8.0f);
//   a->addState("Jump1", 0.8f).event(0.9f, [p] { p->HitGround(); });
//   a->addTransition("Idle", "Run").whenBool("isGameRunning", true);
//   a->addTransition(Animator::kAnyState, "Jump1").onTrigger("jump1");
//   a->addTransition("Jump1", "Run").atEnd();
class Animator : public Component {
public:
    static constexpr std::string_view kAnyState = "Any State";

    enum class ParamType : uint8_t { Trigger, Bool, Float, Int };

    // The id of a parameter or state name (32-bit FNV-1a), for callers that
    // keep ids in fields.
    static int32_t StringToHash(std::string_view name);

    Animator();
    ~Animator() override;

    // --- authoring ---------------------------------------------------------
    class StateRef {
    public:
        // Multiplies the state's playback rate.
        StateRef& speed(float s);
        // Playback rate also times parameter × scale (a run cycle that
        // follows the running speed).
        StateRef& speedParameter(std::string_view param, float scale = 1.0f);
        // Calls fn each time the state's clock passes `normalizedTime` in
        // [0, 1] (once per loop for a looping state).
        StateRef& event(float normalizedTime, std::function<void()> fn);

    private:
        friend class Animator;
        StateRef(Animator* a, size_t i) : a_(a), i_(i) {}
        Animator* a_;
        size_t i_;
    };
    class TransitionRef {
    public:
        // All conditions must hold for the transition to be taken; the
        // triggers it names are consumed when it is.
        TransitionRef& onTrigger(std::string_view trigger);
        TransitionRef& whenBool(std::string_view param, bool value);
        TransitionRef& whenFloatGreater(std::string_view param, float value);
        TransitionRef& whenFloatLess(std::string_view param, float value);
        TransitionRef& whenIntEquals(std::string_view param, int value);
        TransitionRef& whenIntGreater(std::string_view param, int value);
        TransitionRef& whenIntLess(std::string_view param, int value);
        // Only once the state's normalised time reached `normalizedTime`
        // (may be above 1 for a looping state).
        TransitionRef& exitTime(float normalizedTime);
        TransitionRef& atEnd() { return exitTime(1.0f); }
        // Normalised time the target state starts at (default 0).
        TransitionRef& startAt(float normalizedTime);
        // Any-state transitions skip the state already playing unless allowed.
        TransitionRef& canTransitionToSelf(bool allow = true);

    private:
        friend class Animator;
        TransitionRef(Animator* a, size_t i) : a_(a), i_(i) {}
        Animator* a_;
        size_t i_;
    };

    // The first state added is the default: the animator starts in it.
    StateRef addState(std::string name, float lengthSeconds, bool loop = false);
    StateRef state(std::string_view name);
    bool hasState(std::string_view name) const;
    // `from` may be kAnyState. Unknown state names are reported and ignored.
    TransitionRef addTransition(std::string_view from, std::string_view to);
    void addEvent(std::string_view stateName, float normalizedTime, std::function<void()> fn) {
        state(stateName).event(normalizedTime, std::move(fn));
    }
    // Declares a parameter with its default (parameters named by a setter or
    // a condition are also declared on first use, with the type used there).
    void addParameter(std::string_view name, ParamType type, float defaultValue = 0.0f);

    // --- parameters ----------------------------------------------------------
    void SetTrigger(std::string_view name);
    void SetTrigger(int32_t id);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int32_t id);
    bool GetTrigger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    void SetBool(int32_t id, bool value);
    bool GetBool(std::string_view name) const;
    bool GetBool(int32_t id) const;
    void SetFloat(std::string_view name, float value);
    void SetFloat(int32_t id, float value);
    float GetFloat(std::string_view name) const;
    float GetFloat(int32_t id) const;
    void SetInteger(std::string_view name, int value);
    void SetInteger(int32_t id, int value);
    int GetInteger(std::string_view name) const;
    int GetInteger(int32_t id) const;

    // --- playback ------------------------------------------------------------
    // Jumps to the state at once, at the given normalised time (0 = its start).
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    void Play(int32_t stateHash, int layer = -1, float normalizedTime = 0.0f);

    const std::string& currentStateName() const;
    bool IsInState(std::string_view name) const;
    float normalizedTime() const;
    // Where the pose is within one cycle: [0, 1), or clamped to 1 at the end
    // of a state that does not loop.
    float phase() const;
    // Seconds since the current state was entered (real playback, after speeds).
    float stateTime() const { return stateSeconds_; }
    // The state before the current one (empty at the start): lets the
    // renderer blend out of it over a few frames.
    const std::string& previousStateName() const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;

    // Overall playback rate (0 freezes the figure).
    float speed = 1.0f;
    // Advance on real time instead of game time (screens shown while paused).
    bool useUnscaledTime = false;

    // One frame of the state machine: transitions, then the clock and events.
    void advance(float dt);

private:
    struct Param {
        std::string name;
        int32_t hash;
        ParamType type;
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    struct Event {
        float at;
        // Shared so a firing can hold it while its callback changes the list.
        std::shared_ptr<const std::function<void()>> fn;
    };
    struct State {
        std::string name;
        int32_t hash;
        float length;
        bool loop;
        float speed = 1.0f;
        int32_t speedParam = 0;
        bool hasSpeedParam = false;
        float speedParamScale = 1.0f;
        std::vector<Event> events;
    };
    enum class CondKind : uint8_t { Trigger, BoolEq, FloatGt, FloatLt, IntEq, IntGt, IntLt };
    struct Condition {
        CondKind kind;
        int32_t param;
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    struct Transition {
        int from;  // -1: any state
        int to;
        std::vector<Condition> conditions;
        float exitTime = -1.0f;  // < 0: none
        float startAt = 0.0f;
        bool toSelf = false;
    };

    Param* param(int32_t hash);
    const Param* param(int32_t hash) const;
    Param& declare(std::string_view name, ParamType type);
    int stateIndex(int32_t hash) const;
    bool conditionsHold(const Transition& t) const;
    bool tryTransitions();
    void enter(int state, float normalizedTime);
    void addCondition(size_t transition, std::string_view param, ParamType type, Condition c);
    void fireEvents(double from, double to);

    std::vector<Param> params_;
    std::vector<State> states_;
    std::vector<Transition> transitions_;
    int current_ = -1;
    int previous_ = -1;
    double normalized_ = 0.0;
    float stateSeconds_ = 0.0f;
    uint64_t generation_ = 0;  // grows on every state change
    friend class AnimatorService;
    int32_t slot_ = -1;
};

// Advances every active animator once per frame, after the tweens.
class AnimatorService : public Service {
public:
    void afterSequences() override;
    int order() const override { return 200; }

    void add(Animator& a);
    void remove(Animator& a);

private:
    std::vector<Animator*> animators_;
    bool iterating_ = false;
    bool holes_ = false;
};

}  // namespace engine
