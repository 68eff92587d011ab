#pragma once

// Tweens of positions, rotations, scales, colours, UI rectangles and plain values.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/tween/Ease.h"

namespace engine {

class GameObject;

enum class LoopType : uint8_t {
    Restart,   // every pass runs from the start value to the target
    PingPong,  // passes alternate: there, back, there...
};

// Names one tween. Stays valid to hold after the tween ended: every call on
// a finished or cancelled tween does nothing, and a reused slot is never
// mistaken for the old tween. Options are meant to be set right after the
// tween is made (it first advances in the frame's tween phase).
class TweenHandle {
public:
    TweenHandle() = default;

    uint64_t id() const { return id_; }
    // Running or waiting on its delay.
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

    TweenHandle setEase(Ease::Type ease) const;
    // Seconds before the tween starts; the start value is read when it starts.
    TweenHandle setDelay(float seconds) const;
    // Real time runs on at time scale 0 (dialogs while paused); game time,
    // the default, is scaled by the time scale.
    TweenHandle setRealTime(bool realTime = true) const;
    // Total number of passes, each `seconds` long; -1 repeats for ever (and
    // never completes). A ping-pong there-and-back is two passes.
    TweenHandle setLoops(int passes, LoopType type = LoopType::Restart) const;
    // Called once when the delay has passed, just before the first update.
    TweenHandle onStart(std::function<void()> fn) const;
    // Called once after the last pass reached its end value. Not called when
    // the tween is cancelled or its owner is destroyed.
    TweenHandle onComplete(std::function<void()> fn) const;
    void cancel() const;

    bool operator==(const TweenHandle& o) const { return id_ == o.id_; }

private:
    friend class TweenService;
    TweenHandle(uint64_t id, uint32_t slot) : id_(id), slot_(slot) {}
    uint64_t id_ = 0;
    uint32_t slot_ = 0;
};

// The tween library. Every tween has an owner (the moved object, or the
// object given to the generic forms); when the owner is destroyed the tween
// ends silently. Tweens advance once per frame, after the timed sequences,
// in creation order (so the newest of two tweens on one value wins).
// A tween reaches exactly its target value when its time is up.
class Tween {
public:
    // Readies the library for this app run with room for `capacity` tweens
    // at once (it grows past that when needed). Optional, but best called
    // once at scene start, outside any engine callback.
    static void init(int capacity = 0);

    // World position, whole or one axis (the other axes stay free, so an
    // x tween and a y tween on one object combine).
    static TweenHandle move(GameObject* go, glm::vec3 to, float seconds);
    static TweenHandle moveX(GameObject* go, float x, float seconds);
    static TweenHandle moveY(GameObject* go, float y, float seconds);
    static TweenHandle moveZ(GameObject* go, float z, float seconds);
    // Local position.
    static TweenHandle moveLocal(GameObject* go, glm::vec3 to, float seconds);
    static TweenHandle moveLocalX(GameObject* go, float x, float seconds);
    static TweenHandle moveLocalY(GameObject* go, float y, float seconds);
    static TweenHandle moveLocalZ(GameObject* go, float z, float seconds);
    // Rotation to Euler degrees (Z, X, Y order), by the shortest arc; ends
    // exactly on Transform::fromEuler(eulerTo).
    static TweenHandle rotate(GameObject* go, glm::vec3 eulerTo, float seconds);
    static TweenHandle rotateLocal(GameObject* go, glm::vec3 eulerTo, float seconds);
    // Local scale.
    static TweenHandle scale(GameObject* go, glm::vec3 to, float seconds);

    // A plain value from `from` to `to`, handed to onUpdate each frame.
    // `owner` bounds its life; null means no owner (runs to its end).
    static TweenHandle value(Object* owner, float from, float to, float seconds,
                             std::function<void(float)> onUpdate);
    template <class T>
    requires(std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
             std::is_same_v<T, glm::vec4>) static TweenHandle
        value(Object* owner, T from, T to, float seconds,
              std::type_identity_t<std::function<void(const T&)>> onUpdate) {
        return make(owner, nullptr, wrapSet<T>(std::move(onUpdate)), toVec4(from), toVec4(to),
                    seconds);
    }
    // Any property reached through a getter and a setter: colours, alpha,
    // UI anchored positions and sizes, audio volume. The start value is read
    // through `get` when the tween starts. T: float, glm::vec2, vec3 or vec4.
    template <class T>
    static TweenHandle custom(Object* owner, std::function<T()> get,
                              std::function<void(const T&)> set, std::type_identity_t<T> to,
                              float seconds) {
        return make(owner, wrapGet<T>(std::move(get)), wrapSet<T>(std::move(set)), std::nullopt,
                    toVec4(to), seconds);
    }
    // Calls fn after `seconds` (a tween with nothing to move).
    static TweenHandle delayedCall(Object* owner, float seconds, std::function<void()> fn);

    static void cancel(TweenHandle handle) { handle.cancel(); }
    // Cancels the tweens owned by `owner` and, when it is a GameObject, those
    // owned by its components. Returns how many were cancelled.
    static int cancelAll(Object* owner);
    static void cancelAll();
    static bool isTweening(Object* owner);
    static bool isTweening(TweenHandle handle) { return handle.isActive(); }
    static int activeCount();

private:
    template <class T>
    static constexpr void checkType() {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, glm::vec2> ||
                          std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>,
                      "tweened values are float, glm::vec2, glm::vec3 or glm::vec4");
    }
    template <class T>
    static glm::vec4 toVec4(const T& v) {
        checkType<T>();
        if constexpr (std::is_same_v<T, float>)
            return glm::vec4(v, 0, 0, 0);
        else if constexpr (std::is_same_v<T, glm::vec2>)
            return glm::vec4(v, 0, 0);
        else if constexpr (std::is_same_v<T, glm::vec3>)
            return glm::vec4(v, 0);
        else
            return v;
    }
    template <class T>
    static T fromVec4(const glm::vec4& v) {
        checkType<T>();
        if constexpr (std::is_same_v<T, float>)
            return v.x;
        else if constexpr (std::is_same_v<T, glm::vec2>)
            return glm::vec2(v);
        else if constexpr (std::is_same_v<T, glm::vec3>)
            return glm::vec3(v);
        else
            return v;
    }
    template <class T>
    static std::function<glm::vec4()> wrapGet(std::function<T()> get) {
        if (!get) return nullptr;
        return [g = std::move(get)] { return toVec4<T>(g()); };
    }
    template <class T>
    static std::function<void(const glm::vec4&)> wrapSet(std::function<void(const T&)> set) {
        if (!set) return nullptr;
        return [s = std::move(set)](const glm::vec4& v) { s(fromVec4<T>(v)); };
    }
    static TweenHandle make(Object* owner, std::function<glm::vec4()> get,
                            std::function<void(const glm::vec4&)> set,
                            std::optional<glm::vec4> from, glm::vec4 to, float seconds);
};

// Runs the tweens: a service in the frame's afterSequences phase, before the
// animation. Tweens live in reused slots, so the steady state allocates nothing.
class TweenService : public Service {
public:
    TweenService();
    ~TweenService() override;

    void afterSequences() override;
    int order() const override { return 100; }

    // Advances every tween by the given game and real seconds.
    void advance(float gameDelta, float realDelta);
    void reserve(size_t capacity);

    struct Entry;
    // A fresh tween in a reused slot, owned by `owner` (may be null).
    Entry& create(Object* owner, TweenHandle& handle);
    Entry* find(const TweenHandle& h);
    void cancel(Entry& e);
    int cancelAll(Object* owner);
    void cancelAll();
    bool isTweening(Object* owner) const;
    int activeCount() const;

private:
    void step(Entry& e, float dt);
    void apply(Entry& e, float eased);
    void finish(Entry& e);
    void sweep();

    std::vector<std::unique_ptr<Entry>> slots_;  // stable addresses: callbacks may add tweens
    std::vector<uint32_t> free_;
    std::vector<uint32_t> order_;  // live slots in creation order
    bool advancing_ = false;
};

}  // namespace engine
