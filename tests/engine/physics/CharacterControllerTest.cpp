#include "engine/physics/CharacterController.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/PhysicsTestSupport.h"

namespace physics_test {
namespace {

constexpr float kDt = 0.02f;
const glm::vec3 kRun{0.0f, -0.002f, 0.2f};  // 10 units/s forward, with the runner's ground gravity

// Something placed ahead of a runner in the middle lane stops it head-on,
// whatever its shape: the contact comes with the blocked velocity and a normal
// facing the runner.
TEST(CharacterController, HeadOnContactReportsBlockedVelocityAndNormal) {
    struct Case {
        const char* name;
        std::function<Collider*(PhysicsScene&)> make;
    };
    const Case cases[] = {
        {"box",
         [](PhysicsScene& s) {
             return s.box("Wall", {0, 1, 6}, {4, 2, 1});
         }},
        {"sphere",
         [](PhysicsScene& s) {
             return s.sphere("Wall", {0, 1, 7}, 1.5f);
         }},
        {"capsule lying across",
         [](PhysicsScene&) {
             GameObject* go = GameObject::Create("Wall");
             go->transform().setPosition({0, 1, 6});
             auto* c = go->AddComponent<CapsuleCollider>();
             c->direction = 0;
             c->radius = 0.5f;
             c->height = 6.0f;
             return c;
         }},
        {"box turned half round",
         [](PhysicsScene& s) {
             BoxCollider* b = s.box("Wall", {0, 1, 6}, {4, 2, 1});
             b->transform().setEulerAngles({0, 180, 0});
             return b;
         }},
        {"parked runner",
         [](PhysicsScene& s) {
             return s.runner({0, 0, 6}, {}, "Wall");
         }},
    };
    for (const auto& c : cases) {
        PhysicsScene scene;
        scene.floor();
        c.make(scene);
        CharacterController* cc = scene.runner({0, 0, 0}, kRun);
        Mover& m = PhysicsScene::mover(cc);
        scene.step(60);
        const ControllerColliderHit* hit = m.hitOn("Wall");
        ASSERT_NE(hit, nullptr) << c.name;
        EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f) << c.name;
        EXPECT_NEAR(m.velocityAtHit[static_cast<size_t>(hit - m.hits.data())].z, 0.0f, 1e-3f)
            << c.name;
        EXPECT_NEAR(cc->velocity.z, 0.0f, 1e-3f) << c.name;
        EXPECT_EQ(hit->collider->gameObject().name(), "Wall") << c.name;
        EXPECT_EQ(hit->controller, cc) << c.name;
        EXPECT_TRUE(hasFlag(m.lastFlags, CollisionFlags::Sides)) << c.name;
        // Stopped just short of it, not inside it.
        const float z = cc->transform().position().z;
        EXPECT_GT(z, 2.5f) << c.name;
        EXPECT_LT(z, 6.0f) << c.name;
        EXPECT_TRUE(cc->isGrounded) << c.name;
    }
}

TEST(CharacterController, FirstContactCarriesTheResolvedVelocity) {
    // Wall face at z = 5.5; the runner's front touches it part way through a step.
    PhysicsScene scene;
    scene.floor();
    scene.box("Wall", {0, 1, 6}, {4, 2, 1});
    CharacterController* cc = scene.runner({0, 0, 0}, kRun);
    Mover& m = PhysicsScene::mover(cc);
    float lastZ = 0.0f;
    for (int i = 0; i < 40 && !m.hitOn("Wall"); ++i) {
        lastZ = cc->transform().position().z;
        scene.step();
    }
    ASSERT_NE(m.hitOn("Wall"), nullptr);
    const float moved = cc->transform().position().z - lastZ;
    EXPECT_LT(moved, 0.2f);
    EXPECT_NEAR(cc->velocity.z, moved / kDt, 1e-3f);
}

TEST(CharacterController, SlidesAlongWalls) {
    struct Case {
        const char* name;
        float yaw;          // of the wall, degrees
        glm::vec3 perStep;  // requested motion
    };
    const Case cases[] = {
        {"square wall, diagonal run", 0.0f, {0.1f, -0.002f, 0.1f}},
        {"square wall, shallow angle", 0.0f, {0.03f, -0.002f, 0.2f}},
        {"wall at 30 degrees", 30.0f, {0.0f, -0.002f, 0.2f}},
    };
    for (const auto& c : cases) {
        PhysicsScene scene;
        scene.floor();
        BoxCollider* wall = scene.box("Wall", {0, 1, 4}, {40, 2, 1});
        wall->transform().setEulerAngles({0, c.yaw, 0});
        CharacterController* cc = scene.runner({0, 0, 0}, c.perStep);
        scene.step(40);  // well into the slide
        const glm::vec3 before = cc->transform().position();
        scene.step();
        const glm::vec3 moved = cc->transform().position() - before;
        // Whatever is left of the motion is its part along the wall.
        const glm::vec3 n = wall->transform().rotation() * glm::vec3(0, 0, -1);
        const glm::vec3 flat(c.perStep.x, 0.0f, c.perStep.z);
        const glm::vec3 expected = flat - n * glm::dot(flat, n);
        EXPECT_NEAR(moved.x, expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(moved.z, expected.z, 1e-4f) << c.name;
        EXPECT_NEAR(moved.y, 0.0f, 1e-6f) << c.name;
        ASSERT_NE(PhysicsScene::mover(cc).hitOn("Wall"), nullptr) << c.name;
    }
}

TEST(CharacterController, GroundedOnlyWhenTouchingBelow) {
    struct Case {
        const char* name;
        float startY;
        glm::vec3 perStep;
        bool grounded;
    };
    const Case cases[] = {
        {"standing on the floor", 0.0f, {0, -0.002f, 0.1f}, true},
        {"resting exactly at the skin", 0.08f, {0, -0.002f, 0}, true},
        {"high in the air", 3.0f, {0, -0.002f, 0.1f}, false},
        {"taking off", 0.0f, {0, 0.19f, 0.1f}, false},
        {"no vertical motion", 0.0f, {0, 0, 0.1f}, false},
    };
    for (const auto& c : cases) {
        PhysicsScene scene;
        scene.floor();
        CharacterController* cc = scene.runner({0, c.startY, 0}, c.perStep);
        scene.step(3);
        EXPECT_EQ(cc->isGrounded, c.grounded) << c.name;
        EXPECT_EQ(hasFlag(PhysicsScene::mover(cc).lastFlags, CollisionFlags::Below), c.grounded)
            << c.name;
    }
}

TEST(CharacterController, FallsAndLandsOnTheFloor) {
    PhysicsScene scene;
    scene.floor();
    CharacterController* cc = scene.runner({0, 2, 0}, {0, -0.2f, 0.1f});
    scene.step(5);
    EXPECT_FALSE(cc->isGrounded);
    scene.step(10);
    EXPECT_TRUE(cc->isGrounded);
    EXPECT_NEAR(cc->transform().position().y, cc->skinWidth, 0.01f);
    EXPECT_NEAR(cc->velocity.y, 0.0f, 1e-3f);
    EXPECT_NEAR(cc->velocity.z, 5.0f, 1e-3f);
    const ControllerColliderHit* hit = PhysicsScene::mover(cc).hitOn("Floor");
    ASSERT_NE(hit, nullptr);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-5f);
}

// A lane x must come out exactly as the sum of the sideways steps asked for,
// over floor seams, while brushing walls and after a head-on stop.
TEST(CharacterController, UnobstructedXIsPlainAddition) {
    PhysicsScene scene;
    for (int i = 0; i < 20; ++i)  // floor in tiles with seams
        scene.box("Tile", {0, -0.5f, i * 10.0f + 5.0f}, {12, 1, 10});
    scene.box("WallAhead", {0, 1, 120}, {12, 2, 1});
    for (int i = 0; i < 10; ++i) scene.box("Parked", {-2.0f, 1, 20.0f + i * 8.0f}, {1.5f, 2, 3});
    CharacterController* cc = scene.runner({0.3f, 0, 0});
    Mover& m = PhysicsScene::mover(cc);
    float expectedX = 0.3f;
    const float steps[] = {0.0123f, 0.2f, -0.0123f, 0.037f, -0.2f, -0.037f};
    for (int i = 0; i < 900; ++i) {
        const float dx = steps[i % 6] * (i < 450 ? 1.0f : -1.0f);
        m.perStep = {dx, -0.002f, 0.15f};
        scene.step();
        expectedX += dx;
        ASSERT_EQ(cc->transform().position().x, expectedX) << "step " << i;
    }
    EXPECT_NE(std::find(m.hitNames.begin(), m.hitNames.end(), "WallAhead"), m.hitNames.end());
}

TEST(CharacterController, StepOffsetClimbsLowSteps) {
    struct Case {
        float stepHeight;
        float stepOffset;
        bool climbs;
    };
    const Case cases[] = {
        {0.2f, 0.3f, true},
        {0.29f, 0.3f, true},
        {0.5f, 0.3f, false},
        {0.2f, 0.0f, false},
    };
    for (const auto& c : cases) {
        PhysicsScene scene;
        scene.floor();
        scene.box("Step", {0, c.stepHeight * 0.5f, 10}, {4, c.stepHeight, 10});
        CharacterController* cc = scene.runner({0, 0, 0}, kRun);
        cc->stepOffset = c.stepOffset;
        scene.step(60);
        const glm::vec3 p = cc->transform().position();
        if (c.climbs) {
            EXPECT_GT(p.z, 8.0f) << c.stepHeight;
            EXPECT_NEAR(p.y, c.stepHeight + cc->skinWidth, 0.02f) << c.stepHeight;
            EXPECT_TRUE(cc->isGrounded) << c.stepHeight;
        } else {
            EXPECT_LT(p.z, 5.0f) << c.stepHeight;
            EXPECT_NEAR(cc->velocity.z, 0.0f, 1e-3f) << c.stepHeight;
        }
    }
}

TEST(CharacterController, CapsuleChangesTakeEffectAtOnce) {
    // A barrier whose underside is at y = 1: a standing capsule hits it, a
    // sliding one (height 0.7) passes under it.
    for (bool sliding : {false, true}) {
        PhysicsScene scene;
        scene.floor();
        scene.box("Barrier", {0, 1.5f, 6}, {4, 1, 1});
        CharacterController* cc = scene.runner({0, 0, 0}, kRun);
        scene.step(10);
        if (sliding) {
            cc->height = 0.7f;
            cc->center = {0, 0.35f, 0};
            EXPECT_NEAR(cc->bounds().max.y - cc->transform().position().y, 0.7f, 1e-5f);
        }
        scene.step(40);
        const float z = cc->transform().position().z;
        if (sliding)
            EXPECT_GT(z, 8.0f);
        else
            EXPECT_LT(z, 6.0f);
    }
}

TEST(CharacterController, PushedBackByWhatDrivesIntoIt) {
    // Oncoming traffic moved by code into a runner standing still.
    PhysicsScene scene;
    scene.floor();
    CharacterController* cc = scene.runner({0, 0, 0}, {0, -0.002f, 0});
    BoxCollider* car = scene.box("Car", {0, 1, 3}, {2, 2, 3});
    scene.step(2);
    Mover& m = PhysicsScene::mover(cc);
    const ControllerColliderHit* hit = nullptr;
    for (int i = 0; i < 30 && !hit; ++i) {
        car->transform().Translate({0, 0, -0.3f});
        scene.step();
        hit = m.hitOn("Car");
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
    EXPECT_LT(cc->velocity.z, 0.0f);
    EXPECT_EQ(cc->transform().position().x, 0.0f);
    // Parted: the capsule ends outside the car.
    EXPECT_LE(cc->bounds().max.z, car->bounds().min.z + 1e-4f);
}

// Destroys what the runner touches, like a helmet hit does.
class Smasher : public Component {
public:
    int hits = 0;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override {
        if (!hit.gameObject->CompareTag("Obstacle")) return;
        ++hits;
        GameObject* root =
            hit.gameObject->parentObject() ? hit.gameObject->parentObject() : hit.gameObject;
        Destroy(root);
    }
};

// An obstacle of two parts, for the helmet-style destruction below.
GameObject* twoPartObstacle(glm::vec3 at, glm::vec3 partA, glm::vec3 partB, glm::vec3 size) {
    GameObject* obstacle = GameObject::Create("Truck");
    obstacle->setTag("Obstacle");
    obstacle->transform().setPosition(at);
    for (glm::vec3 local : {partA, partB}) {
        GameObject* part = GameObject::Create("Part", &obstacle->transform());
        part->setTag("Obstacle");
        part->transform().setLocalPosition(local);
        part->AddComponent<BoxCollider>()->size = size;
    }
    return obstacle;
}

TEST(CharacterController, DestroyedInCallbackTakesNoFurtherPart) {
    // Both parts overlap the runner, so one Move touches both: once the first
    // contact destroyed the obstacle, the second part is not reported.
    PhysicsScene scene;
    scene.floor();
    CharacterController* cc = scene.runner({0, 0, 0}, {0, -0.002f, 0});
    auto* smasher = cc->gameObject().AddComponent<Smasher>();
    scene.step();
    const Ref<GameObject> alive(twoPartObstacle({0, 1, 0}, {0, 0, 0.8f}, {0, 0, -0.8f}, {3, 2, 1}));
    scene.step();
    EXPECT_EQ(smasher->hits, 1);
    EXPECT_FALSE(alive);
    EXPECT_EQ(PhysicsScene::mover(cc).hits.size(), 2u);  // the floor and the first part
}

TEST(CharacterController, DestroyedObstacleNoLongerBlocksLaterStepsOfTheFrame) {
    // At three physics steps per frame the obstacle destroyed in the first
    // step still exists until the frame ends; it must not be hit again.
    PhysicsScene scene;
    scene.floor();
    const Ref<GameObject> alive(
        twoPartObstacle({0, 0, 6}, {-0.6f, 1, 0}, {0.6f, 1, 0}, {1.2f, 2, 1}));
    CharacterController* cc = scene.runner({0, 0, 0}, kRun);
    auto* smasher = cc->gameObject().AddComponent<Smasher>();
    Time::setTimeScale(3.0f);
    for (int i = 0; i < 40 && smasher->hits == 0; ++i) scene.step();
    EXPECT_EQ(smasher->hits, 1);
    EXPECT_FALSE(alive);
    // The contact came in the first step of its frame; the last one ran free.
    EXPECT_NEAR(cc->velocity.z, 10.0f, 1e-3f);
    const float z = cc->transform().position().z;
    scene.step(5);
    EXPECT_EQ(smasher->hits, 1);
    EXPECT_GT(cc->transform().position().z, z + 2.0f);
}

// Builds an empty scene on the spot from inside the hit callback.
class HitSceneSwitcher : public Component {
public:
    void OnControllerColliderHit(const ControllerColliderHit&) override {
        App::current()->loadScene("Empty");
    }
};

TEST(CharacterController, SceneTornDownFromAHitCallbackIsSafe) {
    PhysicsScene scene;
    SceneManager::RegisterScene("Empty", [] {});
    // The floor outlives the scene; the controller does not.
    DontDestroyOnLoad(&scene.box("TileA", {0, -0.5f, 0}, {4, 1, 4})->gameObject());
    DontDestroyOnLoad(&scene.box("TileB", {0, -0.5f, 1}, {4, 1, 4})->gameObject());
    CharacterController* cc = scene.runner({0, 0.05f, 0});
    PhysicsScene::mover(cc).active = false;
    cc->gameObject().AddComponent<HitSceneSwitcher>();
    cc->gameObject().AddComponent<Mover>()->active = false;  // would be next in line
    cc->Move({0, -0.1f, 0});  // two contacts; the first one's callback ends the scene
    EXPECT_EQ(PhysicsWorld::get().colliderCount(), 2u);
}

TEST(CharacterController, InactiveControllerDoesNotMove) {
    PhysicsScene scene;
    scene.floor();
    CharacterController* cc = scene.runner({0, 0, 0}, kRun);
    scene.step(2);
    cc->setEnabled(false);
    const glm::vec3 p = cc->transform().position();
    EXPECT_EQ(cc->Move({0, 0, 1}), CollisionFlags::None);
    EXPECT_EQ(cc->transform().position(), p);
    EXPECT_FALSE(cc->isGrounded);
    EXPECT_EQ(cc->velocity, glm::vec3(0.0f));
}

TEST(CharacterController, TriggersAndOwnCollidersNeverBlock) {
    PhysicsScene scene;
    scene.floor();
    scene.box("Coin", {0, 1, 3}, {1, 1, 1}, true);
    CharacterController* cc = scene.runner({0, 0, 0}, kRun);
    cc->gameObject().AddComponent<SphereCollider>()->radius = 0.4f;  // on the runner itself
    scene.step(30);
    EXPECT_NEAR(cc->transform().position().z, 30 * 0.2f, 1e-3f);
    for (const std::string& n : PhysicsScene::mover(cc).hitNames) EXPECT_EQ(n, "Floor");
}

}  // namespace
}  // namespace physics_test
