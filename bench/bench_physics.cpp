// One physics step of a street: a runner capsule moving forward among 500
// static boxes and 300 trigger pickups spread over 600 units of z; and the
// same street on a floor of short tiles, whose joints the runner crosses
// every 15 steps.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Random.h"

#include "AllocationCounter.h"

namespace {

using namespace engine;

constexpr float kTrackLength = 600.0f;

// The runner: forward at 10 units/s with ground gravity, back to the start at the end.
class BenchRunner : public Component {
public:
    int contacts = 0;
    void FixedUpdate() override {
        CharacterController* cc = GetComponent<CharacterController>();
        if (cc->transform().position().z > kTrackLength - 10.0f)
            cc->transform().setPosition({0.0f, 0.0f, 5.0f});
        cc->Move({0.0f, -0.002f, 0.2f});
    }
    void OnControllerColliderHit(const ControllerColliderHit&) override { ++contacts; }
};

// A pickup's trigger handlers (counting only, like a coin that is not taken).
class BenchPickup : public Component {
public:
    int touches = 0;
    void OnTriggerEnter(Collider& other) override {
        if (other.gameObject().CompareTag("Player")) ++touches;
    }
    void OnTriggerStay(Collider&) override {}
    void OnTriggerExit(Collider&) override {}
};

// Moved by code every step (oncoming traffic), in the side lanes.
class BenchTraffic : public Component {
public:
    void FixedUpdate() override {
        Transform& t = transform();
        glm::vec3 p = t.position();
        p.z -= 0.1f;
        if (p.z < 0.0f) p.z += kTrackLength;
        t.setPosition(p);
    }
};

struct Street {
    HeadlessApp app;
    CharacterController* runner = nullptr;

    explicit Street(int movingBoxes, float tileLength = 30.0f) {
        Random rng(11);
        auto r = [&](float lo, float hi) { return lo + (hi - lo) * rng.value(); };
        // Floor tiles (20 of 30 units by default), then 480 obstacles in the side lanes.
        const int tiles = static_cast<int>(kTrackLength / tileLength);
        for (int i = 0; i < tiles; ++i) {
            GameObject* go = GameObject::Create("Floor");
            go->transform().setPosition({0.0f, -0.5f, tileLength * (i + 0.5f)});
            go->AddComponent<BoxCollider>()->size = {10.0f, 1.0f, tileLength};
        }
        for (int i = 0; i < 480; ++i) {
            GameObject* go = GameObject::Create("Obstacle");
            go->setTag("Obstacle");
            const float x = i % 2 == 0 ? -2.0f : 2.0f;
            go->transform().setPosition({x, 1.0f, kTrackLength * (i + r(0.0f, 1.0f)) / 480.0f});
            go->AddComponent<BoxCollider>()->size = {1.5f, r(1.0f, 2.5f), r(0.5f, 3.0f)};
            if (i < movingBoxes) go->AddComponent<BenchTraffic>();
        }
        // 300 pickups: coins along the runner's lane, the rest spread over the lanes.
        for (int i = 0; i < 300; ++i) {
            GameObject* go = GameObject::Create("Coin");
            const float x = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? -2.0f : 2.0f);
            go->transform().setPosition({x, 1.0f, 2.0f * i + 1.0f});
            auto* c = go->AddComponent<SphereCollider>();
            c->radius = 0.4f;
            c->isTrigger = true;
            go->AddComponent<BenchPickup>();
        }
        GameObject* go = GameObject::Create("Runner");
        go->setTag("Player");
        runner = go->AddComponent<CharacterController>();
        runner->center = {0.0f, 1.0f, 0.0f};
        go->AddComponent<BenchRunner>();
        app.step();  // wake everything
    }

    void physicsStep() {
        Time::beginFixedStep();
        World::get().fixedStep();
        Time::endFixedStep();
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Street street(static_cast<int>(state.range(0)));
    // One lap and more, so every buffer has grown to its working size.
    for (int i = 0; i < 4000; ++i) street.physicsStep();
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) street.physicsStep();
    const unsigned long long allocations = gAllocations.load() - before;
    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocations) /
                                                           static_cast<double>(state.iterations()));
    state.counters["z"] = street.runner->transform().position().z;
}
BENCHMARK(BM_PhysicsStep)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepTiledFloor(benchmark::State& state) {
    Street street(0, 3.0f);
    for (int i = 0; i < 4000; ++i) street.physicsStep();
    int contacts = street.runner->GetComponent<BenchRunner>()->contacts;
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) street.physicsStep();
    const unsigned long long allocations = gAllocations.load() - before;
    contacts = street.runner->GetComponent<BenchRunner>()->contacts - contacts;
    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(allocations) /
                                                           static_cast<double>(state.iterations()));
    state.counters["contacts_per_step"] =
        benchmark::Counter(static_cast<double>(contacts) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PhysicsStepTiledFloor)->Unit(benchmark::kMicrosecond);

void BM_RaycastDown(benchmark::State& state) {
    Street street(0);
    street.physicsStep();
    float z = 0.0f;
    RaycastHit hit;
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) {
        z = z > kTrackLength ? 0.0f : z + 0.37f;
        benchmark::DoNotOptimize(
            Physics::Raycast({0.0f, 0.5f, z}, {0, -1, 0}, 10.0f, &hit, street.runner));
    }
    state.counters["allocs_per_ray"] =
        benchmark::Counter(static_cast<double>(gAllocations.load() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastDown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
