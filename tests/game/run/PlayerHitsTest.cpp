// The contact rules the run relies on: a sideways block between lanes is a
// stumble that bounces the runner back; a second one while stumbling is a catch.

#include <gtest/gtest.h>

#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/run/PlayerScript.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;
using HitState = PlayerScript::HitState;
using LaneState = PlayerScript::LaneState;

namespace {
// Builds a box wall whose near face is at z and which runs length units ahead, since the centre is
// pushed forward by half the length. Lanes are 2 apart and the box is 1.8 wide, so a wall in lane
// 1 covers x 1.1 to 2.9 and leaves the centre of lane 0 free. It stands on y 0 and is 3.5 tall.
void wallInLane(int lane, float z, float length) {
    auto* go = engine::GameObject::Create("TestWall");
    go->setTag("Obstacle");
    go->transform().setPosition({2.0f * lane, 0.0f, z});
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = {1.8f, 3.5f, length};
    box->center = {0.0f, 1.75f, 0.5f * length};
}
}  // namespace

TEST(PlayerHits, SideBlockStumblesThenCatches) {
    GameSceneFixture run;
    run.startRun();
    // Past the start's stumble time, so the first side hit is only a stumble.
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Tackled; }));
    // Waiting for Normal alone would end at once: the runner is already Normal during the start
    // ramp and turns Tackled only when that ends. Hence the wait for Tackled first.
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Normal; }));
    // The wall reaches from 5 behind the runner to 55 ahead, so a swipe right meets its long side
    // and not its front face.
    wallInLane(1, run.playerPos().z - 5.0f, 60.0f);
    run.frames(2);

    run.player().SwipeRight();
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Tackled; }, 60));
    // The swipe aimed for lane 1; the block sets the target back to 0, and GoingLeft shows the
    // runner is on the way back rather than already there.
    EXPECT_EQ(run.player().lane, 0);
    EXPECT_EQ(run.player().laneState, LaneState::GoingLeft);
    EXPECT_TRUE(run.game().isGameRunning);
    // Only the blocked swipe counts for the mission. The Tackled phase at the start of the run
    // must not add to it, or this would be 2.
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::tackleOneRun], 1);
    run.until([&] { return run.player().laneState == LaneState::Still; }, 60);
    EXPECT_FLOAT_EQ(run.playerPos().x, 0.0f);

    // Brushing along the wall on the lane centre does nothing; trying again does.
    run.frames(20);
    EXPECT_TRUE(run.game().isGameRunning);
    // This swipe has to come while the first stumble still lasts, because the same block in Normal
    // would only be another stumble.
    run.player().SwipeRight();
    ASSERT_TRUE(run.until([&] { return !run.game().isGameRunning; }, 60));
    EXPECT_EQ(run.player().hitState, HitState::Hit);
    EXPECT_EQ(RunState::current().deaths, 1);
}

namespace {
// Shield and GodMode both remove the obstacle and keep the run going, but only Shield uses up the
// helmet and counts for the mission. Caught and RunOver both stop the run: Caught leaves the
// runner in Hit, RunOver leaves the state alone and shows the smashed figure.
enum class Outcome { Ignored, Tackle, Shield, GodMode, Caught, RunOver };
struct ContactCase {
    const char* name;
    const char* tag;
    // Used for the runner and the obstacle alike. Lane centres are multiples of 2, so 0 and 2 are
    // on a centre while 1 and -1 are midway through a lane change.
    float x;
    glm::vec3 v;
    HitState state;
    bool helmet, god, running;
    Outcome expected;
};
}  // namespace

TEST(PlayerHits, ContactRulesTable) {
    // The velocities tell the contacts apart: head has little forward speed left, fwd runs on
    // freely with no sideways movement, as when a wall stops a lane change, and sliding still
    // moves sideways and so isn't blocked.
    const glm::vec3 head{0, 0, 3}, fwd{0, 0, 10}, sliding{3, 0, 10};
    // Parked obstacles and traffic differ in two ways: head-on traffic runs the runner over
    // instead of catching him, and god mode helps only against parked ones. A helmet works against
    // both.
    const ContactCase cases[] = {
        {"parked head-on", "Obstacle", 0, head, HitState::Normal, false, false, true,
         Outcome::Caught},
        {"parked head-on, z 4",
         "Obstacle",
         0,
         {0, 0, 4},
         HitState::Normal,
         false,
         false,
         true,
         Outcome::Caught},
        {"parked head-on, helmet", "Obstacle", 0, head, HitState::Normal, true, false, true,
         Outcome::Shield},
        {"parked head-on, god", "Obstacle", 0, head, HitState::Normal, false, true, true,
         Outcome::GodMode},
        {"parked side", "Obstacle", 1, fwd, HitState::Normal, false, false, true, Outcome::Tackle},
        {"parked side, tackled", "Obstacle", 1, fwd, HitState::Tackled, false, false, true,
         Outcome::Caught},
        {"parked side, tackled, helmet", "Obstacle", 1, fwd, HitState::Tackled, true, false, true,
         Outcome::Shield},
        {"parked side, tackled, god", "Obstacle", 1, fwd, HitState::Tackled, false, true, true,
         Outcome::GodMode},
        {"parked side, hit", "Obstacle", 1, fwd, HitState::Hit, false, false, true,
         Outcome::Ignored},
        {"parked brush on lane centre", "Obstacle", 2, fwd, HitState::Normal, false, false, true,
         Outcome::Ignored},
        {"parked, still moving sideways", "Obstacle", 1, sliding, HitState::Normal, false, false,
         true, Outcome::Ignored},
        {"traffic head-on", "MovingObstacle", 0, head, HitState::Normal, false, false, true,
         Outcome::RunOver},
        {"traffic head-on, helmet", "MovingObstacle", 0, head, HitState::Normal, true, false, true,
         Outcome::Shield},
        {"traffic head-on, god", "MovingObstacle", 0, head, HitState::Normal, false, true, true,
         Outcome::RunOver},
        {"traffic side", "MovingObstacle", -1, fwd, HitState::Normal, false, false, true,
         Outcome::Tackle},
        {"traffic side, tackled", "MovingObstacle", -1, fwd, HitState::Tackled, false, false, true,
         Outcome::Caught},
        {"traffic side, tackled, god", "MovingObstacle", -1, fwd, HitState::Tackled, false, true,
         true, Outcome::Caught},
        {"traffic side, tackled, helmet", "MovingObstacle", -1, fwd, HitState::Tackled, true, false,
         true, Outcome::Shield},
        {"other tag", "Coin", 0, head, HitState::Normal, false, false, true, Outcome::Ignored},
        {"not running", "Obstacle", 0, head, HitState::Normal, false, false, false,
         Outcome::Ignored},
    };
    // Each row gets its own run, since the checks below expect exact mission counts of 1 or 0.
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSceneFixture run;
        run.startRun();
        PlayerScript& p = run.player();
        run.game().isGameRunning = c.running;
        p.hitState = c.state;
        p.shieldEndTime = c.helmet ? 5.0f : 0.0f;
        p.godMode = c.god;
        // No frame runs between here and the handler call, so the handler sees just the values of
        // the row.
        p.controller->velocity = c.v;
        const glm::vec3 pos = run.playerPos();
        p.transform().setPosition({c.x, pos.y, pos.z});
        auto* obstacle = engine::GameObject::Create("Thing");
        obstacle->setTag(c.tag);
        // The obstacle is straight ahead of the runner in every row, so its relative place can't
        // decide between a side block and a head-on hit. It needs no collider, as the contact is
        // reported by hand.
        obstacle->transform().setPosition({c.x, 0, pos.z + 1});
        engine::ControllerColliderHit hit;
        hit.gameObject = obstacle;
        hit.controller = p.controller.get();
        p.OnControllerColliderHit(hit);

        const bool running = run.game().isGameRunning;
        switch (c.expected) {
            // Compared with the row's own values, because some rows start in Hit or with the run
            // stopped and must stay that way.
            case Outcome::Ignored:
                EXPECT_EQ(running, c.running);
                EXPECT_EQ(p.hitState, c.state);
                EXPECT_FALSE(obstacle->isDestroying());
                break;
            case Outcome::Tackle:
                EXPECT_TRUE(running);
                EXPECT_EQ(p.hitState, HitState::Tackled);
                EXPECT_EQ(MissionProgress::current().missionData[MissionType::tackleOneRun], 1);
                break;
            case Outcome::Shield:
                EXPECT_TRUE(running);
                EXPECT_TRUE(obstacle->isDestroying());
                EXPECT_FLOAT_EQ(p.shieldEndTime, 0.0f);
                EXPECT_EQ(MissionProgress::current().missionData[MissionType::hitWithHelmetOneRun],
                          1);
                EXPECT_FALSE(run.game().poofEffectList.empty());
                break;
            case Outcome::GodMode:
                EXPECT_TRUE(running);
                EXPECT_TRUE(obstacle->isDestroying());
                EXPECT_EQ(MissionProgress::current().missionData[MissionType::hitWithHelmetOneRun],
                          0);
                break;
            case Outcome::Caught:
                EXPECT_FALSE(running);
                EXPECT_EQ(p.hitState, HitState::Hit);
                break;
            case Outcome::RunOver:
                EXPECT_FALSE(running);
                EXPECT_EQ(p.hitState, HitState::Normal);
                EXPECT_TRUE(p.velimoSmashed->activeSelf());
                break;
        }
    }
}

TEST(PlayerHits, PursuerClosesTenPercentAfterCatch) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript& p = run.player();
    p.hitState = HitState::Tackled;
    p.controller->velocity = {0, 0, 3};
    auto* obstacle = engine::GameObject::Create("Wall");
    obstacle->setTag("Obstacle");
    engine::ControllerColliderHit hit;
    hit.gameObject = obstacle;
    p.OnControllerColliderHit(hit);
    ASSERT_EQ(p.hitState, HitState::Hit);
    run.frames(3);
    const glm::vec3 target = run.playerPos() + glm::vec3(0, 0, -0.1f);
    const glm::vec3 start = target + glm::vec3(0, 0, -10.0f);
    // Placed after the frames above, so that the single FixedUpdate below is the only step that
    // moves the pursuer from here.
    p.pursuer->transform().setPosition(start);
    p.FixedUpdate();
    const float moved = p.pursuer->transform().position().z - start.z;
    // The target is 0.1 behind the runner and the pursuer starts 10 behind that, so one step of a
    // tenth covers about 1.0 and leaves about 9.
    EXPECT_NEAR(moved, 0.1f * 10.0f, 0.05f);
}

TEST(PlayerHits, StumbleWearsOffAfterFivePlusTwoDiffSeconds) {
    GameSceneFixture run;
    run.startRun();
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Normal; }));
    const float saved = RunState::current().diffCoeff;
    // With 0.2 the stumble lasts 5 + 2 * 0.2 = 5.4 s, which lies between the two checks at 5.3 s
    // and 5.5 s.
    RunState::current().diffCoeff = 0.2f;
    run.player().PlayerTackle();
    run.gameSeconds(5.3);
    EXPECT_EQ(run.player().hitState, HitState::Tackled);
    run.gameSeconds(0.2);
    EXPECT_EQ(run.player().hitState, HitState::Normal);
    RunState::current().diffCoeff = saved;
}
