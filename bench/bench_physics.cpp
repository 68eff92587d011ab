// One physics step of a street: a runner capsule moving forward among 480
// static boxes on 20 floor tiles and 300 trigger pickups over 600 units of z,
// and the same street two and four times as long (the cost per step must not
// grow with it); the street with 50 boxes moved by code every step; the same
// street on a floor of short tiles, whose joints the runner crosses every 15
// steps. Each reports the triggers the runner entered beside its position, so
// a step that stopped detecting would show.
//
// Built with Bullet (Debian's libbullet-dev), the same street runs in its
// kinematic character controller as the peer, and BM_PhysicsVsPeer times both
// interleaved in one run and prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Random.h"

#include "AllocationCounter.h"
#include "BenchSupport.h"

#ifdef VELIMO_BENCH_BULLET
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace {

using namespace engine;

constexpr float kUnitLength = 600.0f;
constexpr float kStep = 0.2f;  // forward per 0.02 s step

// What both worlds are built from: one list of boxes and spheres.
struct StreetLayout {
    struct Box {
        glm::vec3 position, size;
    };
    std::vector<Box> floor, obstacles;
    std::vector<glm::vec3> coins;  // radius 0.4
    float length = 0.0f;

    StreetLayout(int scale, float tileLength) {
        length = kUnitLength * static_cast<float>(scale);
        Random rng(11);
        auto r = [&](float lo, float hi) { return lo + (hi - lo) * rng.value(); };
        const int tiles = static_cast<int>(length / tileLength);
        for (int i = 0; i < tiles; ++i)
            floor.push_back({{0.0f, -0.5f, tileLength * (static_cast<float>(i) + 0.5f)},
                             {10.0f, 1.0f, tileLength}});
        const int boxes = 480 * scale;
        for (int i = 0; i < boxes; ++i) {
            const float x = i % 2 == 0 ? -2.0f : 2.0f;
            const glm::vec3 p{
                x, 1.0f,
                length * (static_cast<float>(i) + r(0.0f, 1.0f)) / static_cast<float>(boxes)};
            obstacles.push_back({p, {1.5f, r(1.0f, 2.5f), r(0.5f, 3.0f)}});
        }
        // Coins along the runner's lane, the rest spread over the side lanes.
        for (int i = 0; i < 300 * scale; ++i) {
            const float x = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? -2.0f : 2.0f);
            coins.push_back({x, 1.0f, 2.0f * static_cast<float>(i) + 1.0f});
        }
    }
};

// The runner: forward with ground gravity, back to the start at the end.
class BenchRunner : public Component {
public:
    float length = kUnitLength;
    int contacts = 0;
    void FixedUpdate() override {
        CharacterController* cc = GetComponent<CharacterController>();
        if (cc->transform().position().z > length - 10.0f)
            cc->transform().setPosition({0.0f, 0.0f, 5.0f});
        cc->Move({0.0f, -0.002f, kStep});
    }
    void OnControllerColliderHit(const ControllerColliderHit&) override { ++contacts; }
};

// A pickup's trigger handlers (counting only, like a coin that is not taken).
int gEntered = 0;
class BenchPickup : public Component {
public:
    void OnTriggerEnter(Collider& other) override {
        if (other.gameObject().CompareTag("Player")) ++gEntered;
    }
    void OnTriggerStay(Collider&) override {}
    void OnTriggerExit(Collider&) override {}
};

// Moved by code every step (oncoming traffic), in the side lanes.
class BenchTraffic : public Component {
public:
    float length = kUnitLength;
    void FixedUpdate() override {
        Transform& t = transform();
        glm::vec3 p = t.position();
        p.z -= 0.1f;
        if (p.z < 0.0f) p.z += length;
        t.setPosition(p);
    }
};

struct Street {
    HeadlessApp app;
    CharacterController* runner = nullptr;

    explicit Street(int movingBoxes, int scale = 1, float tileLength = 30.0f) {
        const StreetLayout layout(scale, tileLength);
        for (const auto& b : layout.floor) {
            GameObject* go = GameObject::Create("Floor");
            go->transform().setPosition(b.position);
            go->AddComponent<BoxCollider>()->size = b.size;
        }
        int i = 0;
        for (const auto& b : layout.obstacles) {
            GameObject* go = GameObject::Create("Obstacle");
            go->setTag("Obstacle");
            go->transform().setPosition(b.position);
            go->AddComponent<BoxCollider>()->size = b.size;
            if (i++ < movingBoxes) go->AddComponent<BenchTraffic>()->length = layout.length;
        }
        for (const glm::vec3& p : layout.coins) {
            GameObject* go = GameObject::Create("Coin");
            go->transform().setPosition(p);
            auto* c = go->AddComponent<SphereCollider>();
            c->radius = 0.4f;
            c->isTrigger = true;
            go->AddComponent<BenchPickup>();
        }
        GameObject* go = GameObject::Create("Runner");
        go->setTag("Player");
        runner = go->AddComponent<CharacterController>();
        runner->center = {0.0f, 1.0f, 0.0f};
        go->AddComponent<BenchRunner>()->length = layout.length;
        app.step();  // wake everything
    }

    void physicsStep() {
        Time::beginFixedStep();
        World::get().fixedStep();
        Time::endFixedStep();
    }
    float z() const { return runner->transform().position().z; }
};

double perStep(double n, const benchmark::State& state) {
    return n / static_cast<double>(state.iterations());
}

// Steps after a lap and more, so every buffer has grown to its working size.
void runSteps(benchmark::State& state, Street& street) {
    for (int i = 0; i < 4000; ++i) street.physicsStep();
    const int entered = gEntered;
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) street.physicsStep();
    state.counters["allocs_per_step"] = perStep(double(gAllocations.load() - before), state);
    state.counters["entered_per_1k"] = 1000.0 * perStep(gEntered - entered, state);
    state.counters["z"] = street.z();
}

// Arg: street length in units of 600.
void BM_PhysicsStep(benchmark::State& state) {
    Street street(0, static_cast<int>(state.range(0)));
    runSteps(state, street);
}
BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepMovingBoxes(benchmark::State& state) {
    Street street(50);
    runSteps(state, street);
}
BENCHMARK(BM_PhysicsStepMovingBoxes)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepTiledFloor(benchmark::State& state) {
    Street street(0, 1, 3.0f);
    const int contacts = street.runner->GetComponent<BenchRunner>()->contacts;
    runSteps(state, street);
    state.counters["contacts_per_step"] =
        perStep(street.runner->GetComponent<BenchRunner>()->contacts - contacts, state);
}
BENCHMARK(BM_PhysicsStepTiledFloor)->Unit(benchmark::kMicrosecond);

void BM_RaycastDown(benchmark::State& state) {
    Street street(0);
    street.physicsStep();
    float z = 0.0f;
    RaycastHit hit;
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) {
        z = z > kUnitLength ? 0.0f : z + 0.37f;
        benchmark::DoNotOptimize(
            Physics::Raycast({0.0f, 0.5f, z}, {0, -1, 0}, 10.0f, &hit, street.runner));
    }
    state.counters["allocs_per_ray"] = perStep(double(gAllocations.load() - before), state);
}
BENCHMARK(BM_RaycastDown)->Unit(benchmark::kMicrosecond);

#ifdef VELIMO_BENCH_BULLET

// The peer: the same street in Bullet, static objects asleep (their bounds
// are not refreshed) and static pairs filtered, a kinematic character
// controller walking kStep per 0.02 s step. Triggers are objects without
// contact response; one counts as entered when it joins the controller's
// ghost overlaps (a bounds test, cheaper than the exact one above).
struct PeerStreet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<btPairCachingGhostObject> ghost;
    std::unique_ptr<btCapsuleShape> capsule;
    std::unique_ptr<btKinematicCharacterController> controller;
    std::vector<const btCollisionObject*> overlaps, previous;
    float length = 0.0f;
    int entered = 0;

    explicit PeerStreet(int scale) {
        const StreetLayout layout(scale, 30.0f);
        length = layout.length;
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        world =
            std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->setForceUpdateAllAabbs(false);
        auto addStatic = [&](btCollisionShape* shape, const glm::vec3& p, bool trigger) {
            shapes.emplace_back(shape);
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape);
            o->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
            o->setActivationState(ISLAND_SLEEPING);
            o->setUserIndex(trigger ? 1 : 0);
            world->addCollisionObject(
                o.get(), btBroadphaseProxy::StaticFilter,
                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            objects.push_back(std::move(o));
        };
        for (const auto& b : layout.floor)
            addStatic(new btBoxShape(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f), b.position,
                      false);
        for (const auto& b : layout.obstacles)
            addStatic(new btBoxShape(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f), b.position,
                      false);
        for (const glm::vec3& p : layout.coins) addStatic(new btSphereShape(0.4f), p, true);

        capsule = std::make_unique<btCapsuleShape>(0.5f, 1.0f);  // 2 tall with the caps
        ghost = std::make_unique<btPairCachingGhostObject>();
        ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 1.1f, 5)));
        ghost->setCollisionShape(capsule.get());
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        controller = std::make_unique<btKinematicCharacterController>(ghost.get(), capsule.get(),
                                                                      0.3f, btVector3(0, 1, 0));
        controller->setGravity(btVector3(0, -9.81f, 0));
        world->addCollisionObject(
            ghost.get(), btBroadphaseProxy::CharacterFilter,
            btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        world->addAction(controller.get());
        controller->setWalkDirection(btVector3(0, 0, kStep));
        overlaps.reserve(64);
        previous.reserve(64);
    }
    ~PeerStreet() {
        world->removeAction(controller.get());
        world->removeCollisionObject(ghost.get());
        for (auto& o : objects) world->removeCollisionObject(o.get());
    }

    void physicsStep() {
        if (z() > length - 10.0f) controller->warp(btVector3(0, 1.1f, 5));
        world->stepSimulation(0.02f, 0, 0.02f);
        overlaps.clear();
        for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
            const btCollisionObject* o = ghost->getOverlappingObject(i);
            if (o->getUserIndex() == 1) overlaps.push_back(o);
        }
        for (const btCollisionObject* o : overlaps)
            if (std::find(previous.begin(), previous.end(), o) == previous.end()) ++entered;
        previous.swap(overlaps);
    }
    float z() const { return ghost->getWorldTransform().getOrigin().z(); }
};

void BM_PeerPhysicsStep(benchmark::State& state) {
    PeerStreet street(static_cast<int>(state.range(0)));
    for (int i = 0; i < 4000; ++i) street.physicsStep();
    const int entered = street.entered;
    const unsigned long long before = gAllocations.load();
    for (auto _ : state) street.physicsStep();
    state.counters["allocs_per_step"] = perStep(double(gAllocations.load() - before), state);
    state.counters["entered_per_1k"] = 1000.0 * perStep(street.entered - entered, state);
    state.counters["z"] = street.z();
}
BENCHMARK(BM_PeerPhysicsStep)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// Both streets, 1000 steps of each in turn, nine rounds: the medians per step
// and their ratio (project / peer), from one run on one machine state.
template <class S>
double timeSteps(S& street, int steps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) street.physicsStep();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / steps;
}

void BM_PhysicsVsPeer(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    Street ours(0, scale);
    PeerStreet peer(scale);
    for (int i = 0; i < 4000; ++i) {
        ours.physicsStep();
        peer.physicsStep();
    }
    std::vector<double> a, b, ratio;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            a.push_back(timeSteps(ours, 1000));
            b.push_back(timeSteps(peer, 1000));
            ratio.push_back(a.back() / b.back());
        }
    }
    bench::interleavedCounters(state, "ours", a, "peer", b, "ratio", ratio);
}
BENCHMARK(BM_PhysicsVsPeer)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
