/*
 * Connects coroutine suspension to the SequenceEntry that a started sequence shares with the
 * sequences it awaits. Nested sequences pass control directly to each other and keep
 * entry->current on the innermost one, while waits record in the entry what must happen before it
 * resumes.
 */
#include "engine/core/Sequence.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

co::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(
    co::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        // The entry must point back at the parent before it runs, or the next resume would target
        // the finished child.
        if (p.entry) p.entry->current = p.continuation;
        return p.continuation;
    }
    return co::noop_coroutine();
}

co::coroutine_handle<> Sequence::await_suspend(Handle parent) noexcept {
    auto& child = handle_.promise();
    child.entry = parent.promise().entry;
    child.continuation = parent;
    if (child.entry) child.entry->current = handle_;
    return handle_;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) const noexcept {
    SequenceEntry* e = h.promise().entry;
    if (!e) return;
    e->wait = kind;
    e->frame = Time::frameCount();
    e->pass = World::get().sequencePass();
    // With carry set, a wait following one of the same kind counts from that one's target, so
    // loops don't drift: target 5.0 noticed at 5.013 makes the next Wait(1.0) due at 6.0.
    double base = 0.0;
    if (kind == WaitKind::GameTime)
        base = (e->carry && e->firedKind == kind) ? e->firedTarget : Time::time();
    else if (kind == WaitKind::RealTime)
        base = (e->carry && e->firedKind == kind) ? e->firedTarget : Time::realtimeSinceStartup();
    e->target = base + seconds;
    e->carry = false;
}

void WaitUntilAwaiter::await_suspend(Sequence::Handle h) noexcept {
    SequenceEntry* e = h.promise().entry;
    if (!e) return;
    e->wait = WaitKind::Until;
    e->frame = Time::frameCount();
    e->pass = World::get().sequencePass();
    e->pred = std::move(pred);
    e->carry = false;
}

}  // namespace engine
