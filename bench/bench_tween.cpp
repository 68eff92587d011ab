// Cost of the per-frame tween and animation passes with many live tweens and
// animators, and the heap allocations they make per frame (expected: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"

#include "AllocationCounter.h"

namespace {
// Divides as doubles so that a rare allocation still shows: 3 over 1000 frames gives 0.003, where
// integer division would give 0. Callers pass the count after their loop, when iterations() holds
// the frames run.
double perFrame(long long allocations, benchmark::IterationCount frames) {
    return static_cast<double>(allocations) / static_cast<double>(frames);
}
}  // namespace

using namespace engine;

static void BM_TweenFrame(benchmark::State& state) {
    HeadlessApp app;
    const int n = static_cast<int>(state.range(0));
    float sink = 0.0f;
    for (int i = 0; i < n; ++i) {
        GameObject* go = GameObject::Create("t");
        // Durations climb by a millisecond per object, from 1.0 to 1.999 s for 1000 objects, so
        // the turnarounds don't all fall on one frame.
        Tween::moveX(go, 10.0f, 1.0f + i * 0.001f).setLoops(-1, LoopType::PingPong);
        Tween::rotate(go, {0, 270, 0}, 2.0f).setLoops(-1).setEase(Ease::InOutSine);
        Tween::value(go, 0.0f, 1.0f, 0.5f, [&sink](float v) { sink += v; }).setLoops(-1);
    }
    TweenService& tweens = World::get().service<TweenService>();
    // One pass before the counter is read keeps set-up and first-pass allocations out of
    // allocs/frame.
    tweens.advance(1.0f / 60.0f, 1.0f / 60.0f);
    const long long before = gAllocations.load();
    for (auto _ : state) {
        tweens.advance(1.0f / 60.0f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(sink);
    }
    state.counters["allocs/frame"] = perFrame(gAllocations.load() - before, state.iterations());
    // Three tweens per object, so the arguments 100 and 1000 mean 300 and 3000 tweens.
    state.counters["tweens"] = 3.0 * n;
}
BENCHMARK(BM_TweenFrame)->Arg(100)->Arg(1000);

// Calls advance() on each animator directly, so the time covers the state machines and their
// events, plus the periodic triggers.
static void BM_AnimatorFrame(benchmark::State& state) {
    HeadlessApp app;
    const int n = static_cast<int>(state.range(0));
    int steps = 0;
    std::vector<Animator*> animators;
    for (int i = 0; i < n; ++i) {
        auto* a = GameObject::Create("a")->AddComponent<Animator>();
        a->addState("Idle", 2.0f, true);
        a->addState("Run", 0.66f, true).speedParameter("RunSpeed", 0.125f).event(0.5f, [&steps] {
            ++steps;
        });
        a->addState("Jump1", 0.8f);
        a->addTransition("Idle", "Run").whenBool("isGameRunning", true);
        a->addTransition(Animator::kAnyState, "Jump1").onTrigger("jump1");
        a->addTransition("Jump1", "Run").atEnd();
        a->SetBool("isGameRunning", true);
        a->SetFloat("RunSpeed", 8.0f);
        animators.push_back(a);
    }
    AnimatorService& anim = World::get().service<AnimatorService>();
    // Read after the states and transitions are built, but with no warm-up pass, so allocations in
    // the first advance() count.
    long long before = gAllocations.load();
    int frame = 0;
    for (auto _ : state) {
        // The pre-increment makes the first jump fall on frame 60, then one per simulated second.
        // Triggers are set before the advance so that the same frame can act on them.
        if (++frame % 60 == 0)
            for (Animator* a : animators) a->SetTrigger("jump1");
        for (Animator* a : animators) a->advance(1.0f / 60.0f);
    }
    (void)anim;
    state.counters["allocs/frame"] = perFrame(gAllocations.load() - before, state.iterations());
    benchmark::DoNotOptimize(steps);
}
BENCHMARK(BM_AnimatorFrame)->Arg(100);

BENCHMARK_MAIN();
