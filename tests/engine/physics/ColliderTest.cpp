/*
 * Checks the world-space, axis-aligned bounds of each collider shape against corners worked out by
 * hand. A table of builders covers offsets, parent transforms, uneven scale and shape limits, each
 * case in its own PhysicsScene. A separate test moves a parent between two reads, so that stale
 * bounds would show up.
 */
#include "engine/physics/Collider.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/PhysicsTestSupport.h"

namespace physics_test {
namespace {

// The tolerance applies to the distance between corners, not to each axis separately.
void expectBounds(const Bounds& b, glm::vec3 min, glm::vec3 max, const char* name) {
    EXPECT_NEAR(glm::length(b.min - min), 0.0f, 1e-4f) << name;
    EXPECT_NEAR(glm::length(b.max - max), 0.0f, 1e-4f) << name;
}

TEST(Collider, WorldBoundsFollowTransformAndFields) {
    struct Case {
        const char* name;
        // Kept as a function because the object has to be created after the loop has set up that
        // case's scene.
        std::function<Collider*()> make;
        glm::vec3 min, max;
    };
    const Case cases[] = {
        {"box with centre",
         [] {
             GameObject* go = GameObject::Create("A");
             go->transform().setPosition({1, 2, 3});
             auto* b = go->AddComponent<BoxCollider>();
             b->size = {2, 4, 6};
             // The centre lands at (1, 3, 3); half the size, (1, 2, 3), either side gives (0, 1,
             // 0) to (2, 5, 6).
             b->center = {0, 1, 0};
             return b;
         },
         {0, 1, 0},
         {2, 5, 6}},
        {"box under a scaled, turned parent",
         [] {
             GameObject* parent = GameObject::Create("P");
             parent->transform().setPosition({0, 0, 10});
             parent->transform().setEulerAngles({0, 90, 0});
             parent->transform().setLocalScale({2, 2, 2});
             GameObject* go = GameObject::Create("A", &parent->transform());
             // The parent doubles the offset to 2 and its quarter turn sends +x to -z, so z = 10 -
             // 2.
             go->transform().setLocalPosition({1, 0, 0});  // world (0, 0, 8)
             auto* b = go->AddComponent<BoxCollider>();
             b->size = {1, 1, 3};  // world 2 x 2 x 6, long along world x
             return b;
         },
         {-3, -1, 7},
         {3, 1, 9}},
        {"sphere scaled unevenly",
         [] {
             GameObject* go = GameObject::Create("A");
             // A sphere stays round by taking the largest axis scale: 0.5 * 3 = 1.5 in every
             // direction.
             go->transform().setLocalScale({1, 3, 2});
             auto* s = go->AddComponent<SphereCollider>();
             s->radius = 0.5f;
             return s;
         },
         {-1.5f, -1.5f, -1.5f},
         {1.5f, 1.5f, 1.5f}},
        {"capsule along x",
         [] {
             GameObject* go = GameObject::Create("A");
             auto* c = go->AddComponent<CapsuleCollider>();
             c->direction = 0;
             // Height includes the round caps, so the half-length along x is 2, not 2.5.
             c->height = 4;
             c->radius = 0.5f;
             return c;
         },
         {-2, -0.5f, -0.5f},
         {2, 0.5f, 0.5f}},
        {"capsule shorter than wide is a ball of its height",
         [] {
             GameObject* go = GameObject::Create("A");
             auto* c = go->AddComponent<CapsuleCollider>();
             // Less than the diameter of 1.0, so the height wins and the effective radius is 0.3.
             c->height = 0.6f;
             c->radius = 0.5f;
             return c;
         },
         {-0.3f, -0.3f, -0.3f},
         {0.3f, 0.3f, 0.3f}},
        {"controller stays upright when its object turns",
         [] {
             GameObject* go = GameObject::Create("A");
             go->transform().setEulerAngles({0, 0, 90});
             auto* c = go->AddComponent<CharacterController>();
             // Only the centre turns; the capsule still spans 2 along world y and 1 along x.
             c->center = {0, 1, 0};  // turned with the object: world (-1, 0, 0)
             return c;
         },
         {-1.5f, -1, -0.5f},
         {-0.5f, 1, 0.5f}},
    };
    for (const auto& c : cases) {
        PhysicsScene scene;
        Collider* col = c.make();
        expectBounds(col->bounds(), c.min, c.max, c.name);
        // Also holds for the parented box: the collider belongs to its own object, not to the
        // parent.
        EXPECT_EQ(col->attachedObject(), &col->gameObject()) << c.name;
    }
}

TEST(Collider, BoundsRefreshWhenAnAncestorMoves) {
    PhysicsScene scene;
    GameObject* block = GameObject::Create("Block");
    GameObject* go = GameObject::Create("Obstacle", &block->transform());
    auto* b = go->AddComponent<BoxCollider>();
    expectBounds(b->bounds(), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, "before");
    // Only the parent moves, so the child's local position is unchanged while its bounds must
    // shift by 50 in z.
    block->transform().setPosition({0, 0, 50});
    expectBounds(b->bounds(), {-0.5f, -0.5f, 49.5f}, {0.5f, 0.5f, 50.5f}, "after");
}

}  // namespace
}  // namespace physics_test
