/*
 * Fires rays through small scenes and checks the hit's distance, point, normal and collider
 * against values that can be worked out by hand. The table test covers the shapes; the others
 * cover what a ray passes over, how far it reaches, and whether it sees colliders edited since the
 * last step. Scenes are built through PhysicsScene, and the raycast itself is static, so the scene
 * object has to be alive while a ray is cast.
 */
#include "engine/physics/Physics.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/PhysicsTestSupport.h"

namespace physics_test {
namespace {

TEST(Raycast, HitsEachShapeAtItsSurface) {
    struct Case {
        const char* name;
        // Builds the one object of the case, which must be named "T" because the loop checks the
        // hit by that name.
        std::function<void(PhysicsScene&)> make;
        glm::vec3 origin, direction;
        float distance;
        glm::vec3 normal;
    };
    const Case cases[] = {
        {"box from above",
         [](PhysicsScene& s) {
             // The top face is at -0.5 + 0.5 = 0, so a ray from y = 5 travels 5.
             s.box("T", {0, -0.5f, 0}, {4, 1, 4});
         },
         {0.3f, 5, -0.2f},
         {0, -1, 0},
         5.0f,
         {0, 1, 0}},
        {"box from the side",
         [](PhysicsScene& s) {
             s.box("T", {0, 0, 0}, {2, 2, 2});
         },
         {-5, 0.5f, 0},
         {1, 0, 0},
         4.0f,
         {-1, 0, 0}},
        {"box turned 45 degrees",
         [](PhysicsScene& s) {
             // Turned like this, the box shows an edge to the ray at z = -1.414 for x = 0, and its
             // faces fall back one for one. At x = 0.3 the surface is at z = -1.114, so the
             // distance from -5 is 3.886, which is 5.3 - 1.414.
             s.box("T", {0, 0, 0}, {2, 2, 2})->transform().setEulerAngles({0, 45, 0});
         },
         {0.3f, 0, -5},
         {0, 0, 1},
         5.3f - std::sqrt(2.0f),
         {std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
        {"scaled box",
         [](PhysicsScene& s) {
             // The scale stretches the half width from 0.5 to 2, so the near face is at x = -2.
             s.box("T", {0, 0, 0}, {1, 1, 1})->transform().setLocalScale({4, 1, 1});
         },
         {-5, 0, 0},
         {1, 0, 0},
         3.0f,
         {-1, 0, 0}},
        {"sphere",
         [](PhysicsScene& s) {
             s.sphere("T", {0, 0, 10}, 2.0f);
         },
         {0, 0, 0},
         {0, 0, 1},
         8.0f,
         {0, 0, -1}},
        {"capsule side",
         [](PhysicsScene&) {
             // The straight part runs from y = -0.5 to 0.5, so the ray at y = 0.2 meets the side,
             // at x = 0.5, and not a cap.
             GameObject* go = GameObject::Create("T");
             go->AddComponent<CapsuleCollider>();  // radius 0.5, height 2, upright
         },
         {3, 0.2f, 0},
         {-1, 0, 0},
         2.5f,
         {1, 0, 0}},
        {"capsule cap",
         [](PhysicsScene&) {
             // Half the height puts the top at y = 1, and 5 - 1 = 4.
             GameObject* go = GameObject::Create("T");
             go->AddComponent<CapsuleCollider>();
         },
         {0, 5, 0},
         {0, -1, 0},
         4.0f,
         {0, 1, 0}},
        {"controller",
         [](PhysicsScene& s) {
             s.runner({0, 0, 0}, {}, "T");
         },
         {0, 1, -4},
         {0, 0, 1},
         3.5f,
         {0, 0, -1}},
    };
    for (const auto& c : cases) {
        PhysicsScene scene;
        c.make(scene);
        RaycastHit hit;
        // The direction is passed three units long on purpose: distances must come back in world
        // units, not in multiples of the direction's length.
        ASSERT_TRUE(Physics::Raycast(c.origin, c.direction * 3.0f, 100.0f, &hit)) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0.0f, 1e-4f) << c.name;
        const glm::vec3 expectedPoint = c.origin + glm::normalize(c.direction) * c.distance;
        EXPECT_NEAR(glm::length(hit.point - expectedPoint), 0.0f, 1e-4f) << c.name;
        ASSERT_NE(hit.collider, nullptr) << c.name;
        EXPECT_EQ(hit.collider->gameObject().name(), "T") << c.name;
    }
}

TEST(Raycast, SkipsTriggersTheIgnoredColliderAndWhatHoldsTheOrigin) {
    PhysicsScene scene;
    BoxCollider* ground = scene.box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    // The trigger spans y 0.15 to 0.35, right between the ray's origin and the ground.
    scene.box("Coin", {0, 0.25f, 0}, {1, 0.2f, 1}, true);
    CharacterController* runner = scene.runner({0, 0, 0});
    // The caught runner's ray starts inside its own capsule, above a coin.
    const glm::vec3 origin(0, 0.5f, -0.2f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(origin, {0, -1, 0}, 10.0f, &hit, runner));
    EXPECT_EQ(hit.collider, ground);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.distance, 0.5f, 1e-5f);
    // Without ignoring it, the runner's capsule holds the origin and is skipped anyway.
    ASSERT_TRUE(Physics::Raycast(origin, {0, -1, 0}, 10.0f, &hit));
    EXPECT_EQ(hit.collider, ground);
    // Ignoring the ground leaves nothing below.
    EXPECT_FALSE(Physics::Raycast({3, 2, 3}, {0, -1, 0}, 10.0f, &hit, ground));
}

TEST(Raycast, NearestWithinReach) {
    struct Case {
        float maxDistance;
        const char* expected;  // null: no hit
    };
    // The near face is at z = 6 - 1 = 5, so a reach of exactly 5 still hits and 4.9 doesn't.
    const Case cases[] = {
        {100.0f, "Near"}, {Physics::kInfinity, "Near"}, {4.9f, nullptr}, {5.0f, "Near"}};
    for (const auto& c : cases) {
        PhysicsScene scene;
        // The farther box is made first, so taking the first one found would give the wrong
        // answer.
        scene.box("Far", {0, 0, 20}, {2, 2, 2});
        scene.box("Near", {0, 0, 6}, {2, 2, 2});
        scene.box("Behind", {0, 0, -6}, {2, 2, 2});
        RaycastHit hit;
        const bool got = Physics::Raycast({0, 0, 0}, {0, 0, 1}, c.maxDistance, &hit);
        EXPECT_EQ(got, c.expected != nullptr) << c.maxDistance;
        if (got && c.expected) {
            EXPECT_EQ(hit.collider->gameObject().name(), c.expected);
        }
    }
    PhysicsScene scene;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, 10.0f));  // no direction
}

TEST(Raycast, SeesCollidersMovedSinceTheLastStep) {
    PhysicsScene scene;
    BoxCollider* b = scene.box("Moved", {0, 0, 100}, {2, 2, 2});
    // This step runs with the box out of the ray's reach. No step follows the edits below, so the
    // raycast has to pick them up itself.
    scene.step();
    b->transform().setPosition({0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f, &hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    // Half the new depth is 2, which moves the near face from z = 4 to z = 3.
    b->size = {2, 2, 4};  // fields count too
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f, &hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-5f);
}

}  // namespace
}  // namespace physics_test
