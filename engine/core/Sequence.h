#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include "engine/core/Coroutine.h"

namespace engine {

class Component;
struct SequenceEntry;

// A timed sequence: a coroutine owned by a component, resumed by the frame loop.
//
//   Sequence Game::IncreaseDifficulty() {
//       for (;;) { co_await Wait(1.0f); ... }
//   }
//   startSequence(IncreaseDifficulty());
//
// A sequence may co_await another Sequence; the inner one runs as part of
// the outer and stops with it.
class Sequence {
public:
    struct promise_type {
        SequenceEntry* entry = nullptr;
        co::coroutine_handle<promise_type> continuation;

        Sequence get_return_object() {
            return Sequence(co::coroutine_handle<promise_type>::from_promise(*this));
        }
        co::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            co::coroutine_handle<> await_suspend(co::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = co::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Sequence() { destroy(); }

    // Awaiting a sequence runs it inline until it finishes.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    co::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Identifies one started sequence; stays valid (and reads as not running) after it ends.
struct SequenceHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const SequenceHandle&) const = default;
};

enum class WaitKind : uint8_t { None, GameTime, RealTime, Until, NextFrame, EndOfFrame };

// Awaitables. Game-time waits freeze at time scale 0; real-time waits do not.
struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitUntilAwaiter {
    std::function<bool()> pred;
    bool await_ready() const { return pred && pred(); }
    void await_suspend(Sequence::Handle h) noexcept;
    void await_resume() const noexcept {}
};

inline WaitAwaiter Wait(double seconds) {
    return {WaitKind::GameTime, seconds};
}
inline WaitAwaiter WaitReal(double seconds) {
    return {WaitKind::RealTime, seconds};
}
inline WaitAwaiter NextFrame() {
    return {WaitKind::NextFrame, 0.0};
}
inline WaitAwaiter EndOfFrame() {
    return {WaitKind::EndOfFrame, 0.0};
}
// Tested once per frame, in the sequence phase.
//
// g++ 12 destroys a lambda temporary inside a co_await expression once too
// often. A predicate that captures anything with a destructor (a shared_ptr,
// a string) must be named before the co_await:
//     auto ready = WaitUntil([state] { return state->done; });
//     co_await ready;
// Capturing `this`, raw pointers or plain numbers inline is fine.
inline WaitUntilAwaiter WaitUntil(std::function<bool()> pred) {
    return {std::move(pred)};
}

}  // namespace engine
