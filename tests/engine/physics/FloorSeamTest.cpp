// A runner crossing the joints of a floor built from many boxes: coplanar
// tiles must read as one surface, while real obstacles on them still block.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PhysicsTestSupport.h"

namespace physics_test {
namespace {

constexpr float kDt = 0.02f;

// Runs like the game's runner: forward at a fixed speed, lane changes at a
// fixed sideways speed, jumps, and gravity that restarts on the ground.
class SeamRunner : public Component {
public:
    float speed = 10.0f;
    float laneX = 0.0f;
    float laneSpeed = 10.0f;
    bool jumpNow = false;
    float jump = -0.01f;

    // What the last step saw.
    std::vector<ControllerColliderHit> hits;
    glm::vec3 velocityAtHit{0.0f};
    CollisionFlags flags = CollisionFlags::None;
    float askedZ = 0.0f;

    void FixedUpdate() override {
        CharacterController* cc = GetComponent<CharacterController>();
        hits.clear();
        if (jumpNow) {
            jump = 0.95f;
            jumpNow = false;
        }
        jump -= kDt * 0.25f * 10.0f;
        const float x = transform().position().x;
        const float step = laneSpeed * kDt;
        const float dx = std::clamp(laneX - x, -step, step);
        askedZ = speed * kDt;
        flags = cc->Move({dx, jump * kDt * 10.0f, askedZ});
        if (cc->isGrounded) jump = -0.01f;
    }
    void OnControllerColliderHit(const ControllerColliderHit& hit) override {
        hits.push_back(hit);
        velocityAtHit = hit.controller->velocity;
    }
};

struct Row {
    float startZ;
    float tileLength;
    float joint;     // added between tiles: > 0 a gap, < 0 an overlap
    bool laneTiles;  // also split across x, one tile per lane
};

// Tiles with their tops at y = 0 from startZ on, enough for the whole run.
void buildRow(PhysicsScene& scene, const Row& row, float length) {
    const int count = static_cast<int>(length / (row.tileLength + row.joint)) + 2;
    for (int i = 0; i < count; ++i) {
        const float z = row.startZ + i * (row.tileLength + row.joint) + 0.5f * row.tileLength;
        if (row.laneTiles) {
            for (int lane = -2; lane <= 2; ++lane)
                scene.box("Tile", {2.0f * lane, -0.5f, z}, {2.0f, 1.0f, row.tileLength});
        } else {
            scene.box("Tile", {0.0f, -0.5f, z}, {10.0f, 1.0f, row.tileLength});
        }
    }
}

CharacterController* seamRunner(glm::vec3 at, float speed) {
    GameObject* go = GameObject::Create("Runner");
    go->setTag("Player");
    go->transform().setPosition(at);
    auto* cc = go->AddComponent<CharacterController>();
    cc->height = 2.0f;
    cc->radius = 0.4f;
    cc->center = {0.0f, 1.0f, 0.0f};
    go->AddComponent<SeamRunner>()->speed = speed;
    return cc;
}

// Everything one step may do wrong on a flat floor; empty when the step was clean.
std::string seamFault(const CharacterController* cc, const SeamRunner& r, bool onGround,
                      float lastZ) {
    std::ostringstream out;
    const glm::vec3 p = cc->transform().position();
    // Nothing pushed on z: it moved by exactly the step asked for.
    if (p.z != lastZ + r.askedZ)
        out << "forward speed " << cc->velocity.z << " of " << r.speed << "; ";
    if (hasFlag(r.flags, CollisionFlags::Sides)) out << "side contact; ";
    for (const ControllerColliderHit& h : r.hits)
        if (h.normal.z < -1e-3f || std::abs(h.normal.x) > 1e-3f)
            out << "contact normal (" << h.normal.x << ", " << h.normal.y << ", " << h.normal.z
                << ") at z " << h.point.z << "; ";
    if (onGround) {
        if (!cc->isGrounded) out << "not grounded; ";
        if (p.y < 0.0f || p.y > cc->skinWidth + 0.02f) out << "height " << p.y << "; ";
    }
    return out.str();
}

// Runs forward over tiled floors at run speeds, near the origin and far down
// the street, with flush, gapped and overlapping joints, changing lanes on the way.
TEST(FloorSeams, RunnerCrossesJointsWithoutCatching) {
    const Row rows[] = {
        {0.0f, 3.0f, 0.0f, false},      {0.0f, 3.0f, 1e-4f, false},    {0.0f, 3.0f, -1e-4f, false},
        {0.0f, 2.5f, 0.0f, true},       {5000.0f, 3.0f, 0.0f, false},  {5000.0f, 3.0f, 1e-4f, true},
        {5000.0f, 3.0f, -1e-4f, false}, {20000.0f, 7.0f, 1e-4f, true},
    };
    const float speeds[] = {5.0f, 12.5f, 25.0f};
    for (const Row& row : rows)
        for (float speed : speeds) {
            SCOPED_TRACE(::testing::Message()
                         << "tiles from z " << row.startZ << ", joint " << row.joint
                         << (row.laneTiles ? ", per lane" : "") << ", speed " << speed);
            PhysicsScene scene;
            const int steps = 200;
            buildRow(scene, row, speed * kDt * steps + 10.0f);
            CharacterController* cc = seamRunner({0.0f, 0.08f, row.startZ + 1.0f}, speed);
            auto& r = *cc->GetComponent<SeamRunner>();
            scene.step();
            int faults = 0;
            for (int i = 0; i < steps && faults < 3; ++i) {
                // Over to a side lane and back, crossing lane joints.
                if (i == 40) r.laneX = 2.0f;
                if (i == 100) r.laneX = -2.0f;
                if (i == 160) r.laneX = 0.0f;
                const float lastZ = cc->transform().position().z;
                scene.step();
                const std::string f = seamFault(cc, r, true, lastZ);
                if (!f.empty()) {
                    ADD_FAILURE() << "step " << i << " z " << cc->transform().position().z << ": "
                                  << f;
                    ++faults;
                }
            }
        }
}

// Lands from a jump with the capsule's foot right on a joint, or just before or past it.
TEST(FloorSeams, LandingOnAJointKeepsTheRun) {
    for (float startZ : {0.0f, 5000.0f})
        for (float speed : {8.0f, 20.0f}) {
            // Where the runner comes down on an unbroken floor.
            float touchdown = 0.0f;
            {
                PhysicsScene scene;
                scene.box("Floor", {0, -0.5f, startZ + 100.0f}, {10, 1, 240});
                CharacterController* cc = seamRunner({0, 0.08f, startZ + 1.0f}, speed);
                auto& r = *cc->GetComponent<SeamRunner>();
                scene.step(3);
                r.jumpNow = true;
                scene.step(2);
                for (int i = 0; i < 100 && !cc->isGrounded; ++i) scene.step();
                ASSERT_TRUE(cc->isGrounded);
                touchdown = cc->transform().position().z;
            }
            for (float offset : {-0.3f, -0.05f, 0.0f, 0.05f, 0.3f})
                for (float joint : {0.0f, 1e-4f, -1e-4f}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "z " << startZ << ", speed " << speed << ", seam at touchdown "
                                 << offset << ", joint " << joint);
                    PhysicsScene scene;
                    const float seam = touchdown + offset;
                    const float before = seam - startZ + 20.0f;
                    scene.box("Near", {0, -0.5f, seam - 0.5f * before}, {10, 1, before});
                    scene.box("Far", {0, -0.5f, seam + joint + 50.0f}, {10, 1, 100});
                    CharacterController* cc = seamRunner({0, 0.08f, startZ + 1.0f}, speed);
                    auto& r = *cc->GetComponent<SeamRunner>();
                    scene.step(3);
                    r.jumpNow = true;
                    bool landed = false;
                    for (int i = 0; i < 120; ++i) {
                        const float lastZ = cc->transform().position().z;
                        scene.step();
                        landed = landed || cc->isGrounded;
                        const std::string f = seamFault(cc, r, landed && i > 2, lastZ);
                        ASSERT_TRUE(f.empty()) << "step " << i << ": " << f;
                    }
                    EXPECT_TRUE(landed);
                }
        }
}

// Something placed out of the floor that lands inside it at a joint (a
// respawn, a capsule grown back) is lifted out, not pushed back along the street.
TEST(FloorSeams, PartingFromTheFloorAtAJointLiftsStraightUp) {
    for (float startZ : {0.0f, 5000.0f})
        for (float side : {-0.05f, 0.0f, 0.05f}) {
            SCOPED_TRACE(::testing::Message() << "z " << startZ << ", foot at joint " << side);
            PhysicsScene scene;
            scene.box("Near", {0, -0.5f, startZ - 10.0f}, {10, 1, 20});
            scene.box("Far", {0, -0.5f, startZ + 10.0f}, {10, 1, 20});
            CharacterController* cc = seamRunner({0, -0.03f, startZ + side}, 10.0f);
            cc->GetComponent<SeamRunner>()->speed = 0.0f;
            auto& r = *cc->GetComponent<SeamRunner>();
            scene.step();
            for (const ControllerColliderHit& h : r.hits) {
                EXPECT_NEAR(h.normal.y, 1.0f, 1e-4f) << h.gameObject->name();
                EXPECT_NEAR(h.normal.z, 0.0f, 1e-4f) << h.gameObject->name();
            }
            EXPECT_EQ(cc->transform().position().z, startZ + side);
            EXPECT_GE(cc->transform().position().y, 0.0f);
            EXPECT_TRUE(cc->isGrounded);
        }
}

// The joints are forgiven only where the tiles are flush: what stands on them
// or rises beside them keeps blocking, and steps keep their rules.
TEST(FloorSeams, RealObstaclesOnATiledFloorStillBlock) {
    enum class Expect { Stops, Climbs, SlidesAlong };
    struct Case {
        const char* name;
        glm::vec3 center, size;
        int pieces;   // the obstacle cut into this many flush boxes along z
        float laneX;  // where the runner heads sideways
        Expect expect;
    };
    // Joints at z = 0, 3, 6, ... (tiles of 3 from z = -3).
    const Case cases[] = {
        {"box on a joint", {0, 1, 12}, {3, 2, 1}, 1, 0, Expect::Stops},
        {"box just past a joint", {0, 1, 12.5f}, {3, 2, 1}, 1, 0, Expect::Stops},
        {"high step starting at a joint", {0, 0.25f, 15}, {3, 0.5f, 6}, 1, 0, Expect::Stops},
        {"low box starting at a joint", {0, 0.05f, 13.5f}, {3, 0.1f, 3}, 1, 0, Expect::Climbs},
        {"step starting at a joint", {0, 0.1f, 15}, {3, 0.2f, 6}, 1, 0, Expect::Climbs},
        {"wall beside, across joints", {2.0f, 1, 20}, {0.5f, 2, 40}, 1, 3.0f, Expect::SlidesAlong},
        {"wall beside, in flush pieces",
         {2.0f, 1, 20},
         {0.5f, 2, 40},
         16,
         3.0f,
         Expect::SlidesAlong},
    };
    for (const Case& c : cases) {
        for (float joint : {0.0f, 1e-4f}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", joint " << joint);
            PhysicsScene scene;
            buildRow(scene, {-3.0f, 3.0f, joint, false}, 60.0f);
            const float piece = c.size.z / static_cast<float>(c.pieces);
            for (int k = 0; k < c.pieces; ++k)
                scene.box("Obstacle",
                          {c.center.x, c.center.y,
                           c.center.z - 0.5f * c.size.z + (static_cast<float>(k) + 0.5f) * piece},
                          {c.size.x, c.size.y, piece});
            CharacterController* cc = seamRunner({0, 0.08f, 0}, 10.0f);
            auto& r = *cc->GetComponent<SeamRunner>();
            r.laneX = c.laneX;
            bool frontal = false, side = false;
            for (int i = 0; i < 150; ++i) {
                scene.step();
                for (const ControllerColliderHit& h : r.hits) {
                    if (h.gameObject->name() != "Obstacle") continue;
                    // How the game judges it: stopped head-on, or pressed from the side.
                    if (h.normal.z < -0.999f && r.velocityAtHit.z <= 4.0f) frontal = true;
                    if (h.normal.x < -0.999f) side = true;
                    if (c.expect == Expect::SlidesAlong) {
                        EXPECT_GE(h.normal.z, -1e-3f) << "step " << i << " z " << h.point.z;
                    }
                }
            }
            const glm::vec3 p = cc->transform().position();
            switch (c.expect) {
                case Expect::Stops:
                    EXPECT_TRUE(frontal);
                    EXPECT_LT(p.z, c.center.z - 0.5f * c.size.z);
                    EXPECT_NEAR(cc->velocity.z, 0.0f, 1e-3f);
                    break;
                case Expect::Climbs:
                    EXPECT_FALSE(frontal);
                    EXPECT_GT(p.z, c.center.z + 0.5f * c.size.z);
                    EXPECT_NEAR(cc->velocity.z, 10.0f, 1e-2f);
                    break;
                case Expect::SlidesAlong:
                    EXPECT_TRUE(side);
                    EXPECT_FALSE(frontal);
                    EXPECT_LT(p.x + cc->radius, c.center.x - 0.5f * c.size.x);
                    EXPECT_NEAR(cc->velocity.z, 10.0f, 1e-2f);
                    EXPECT_GT(p.z, 25.0f);
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace physics_test
