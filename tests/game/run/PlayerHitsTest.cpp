// The contact rules the run relies on: a sideways block between lanes is a
// stumble that bounces the runner back; a second one while stumbling is a catch.

#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/PlayerScript.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;
using HitState = PlayerScript::HitState;
using LaneState = PlayerScript::LaneState;

namespace {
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
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Normal; }));
    wallInLane(1, run.playerPos().z - 5.0f, 60.0f);
    run.frames(2);

    run.player().SwipeRight();
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Tackled; }, 60));
    EXPECT_EQ(run.player().lane, 0);
    EXPECT_EQ(run.player().laneState, LaneState::GoingLeft);
    EXPECT_TRUE(run.game().isGameRunning);
    EXPECT_EQ(PlayerInfo::missionData[MissionType::tackleOneRun], 1);
    run.until([&] { return run.player().laneState == LaneState::Still; }, 60);
    EXPECT_FLOAT_EQ(run.playerPos().x, 0.0f);

    // Brushing along the wall on the lane centre does nothing; trying again does.
    run.frames(20);
    EXPECT_TRUE(run.game().isGameRunning);
    run.player().SwipeRight();
    ASSERT_TRUE(run.until([&] { return !run.game().isGameRunning; }, 60));
    EXPECT_EQ(run.player().hitState, HitState::Hit);
    EXPECT_EQ(PlayerInfo::currDeathCount, 1);
}
