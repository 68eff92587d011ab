// The runner's input and movement: swipes, the jump queue, the jump and
// lane-change model, the camera and the score.

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterController.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/run/PlayerScript.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;
using LaneState = PlayerScript::LaneState;

namespace {

// A run on the flat street with the runner on the ground and the start-speed
// ramp over, so nothing else moves the numbers a test looks at.
struct RunningFixture : GameSceneFixture {
    RunningFixture() {
        startRun();
        until([&] { return player().hitState == PlayerScript::HitState::Tackled; });
        until([&] { return grounded(); });
    }
    bool grounded() const { return player().controller && player().controller->isGrounded; }
    // The highest the runner's feet get over the next `frames` frames.
    float peakOver(int frameCount) {
        float peak = playerPos().y;
        for (int i = 0; i < frameCount; ++i) {
            frames(1);
            peak = std::max(peak, playerPos().y);
        }
        return peak;
    }
};

}  // namespace

TEST(Swipe, ThresholdAndDirection) {
    enum class Move { None, Left, Right, Up, Down };
    struct Case {
        glm::vec2 from, to;
        Move expected;
    };
    const Case cases[] = {
        {{300, 600}, {340, 600}, Move::None},   // 40 px is not a swipe
        {{300, 600}, {341, 600}, Move::Right},  // 41 px is
        {{300, 600}, {259, 600}, Move::Left},  {{300, 600}, {300, 640}, Move::None},
        {{300, 600}, {300, 641}, Move::Up},    {{300, 600}, {300, 559}, Move::Down},
        {{300, 600}, {400, 700}, Move::Up},  // a diagonal counts as vertical
        {{300, 600}, {200, 500}, Move::Down},
    };
    for (const Case& c : cases) {
        RunningFixture run;
        run.drag(c.from, c.to);
        Move got = Move::None;
        if (run.player().lane == 1) got = Move::Right;
        if (run.player().lane == -1) got = Move::Left;
        if (run.player().controller->height < 1.0f) got = Move::Down;
        if (run.peakOver(20) > 1.0f) got = Move::Up;
        EXPECT_EQ(got, c.expected)
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

// Only an accepted move uses up the touch: a swipe right in the right lane
// does nothing, and the same touch moving on upwards still jumps.
TEST(Swipe, RejectedMoveLeavesTheTouchFree) {
    RunningFixture run;
    run.player().lane = 1;
    run.player().laneState = LaneState::GoingRight;
    run.until([&] { return run.player().laneState == LaneState::Still; });
    auto& in = engine::Input::get();
    in.pushTouchDown(0, {300, 600});
    run.frames(1);
    in.pushTouchMove(0, {420, 600});
    run.frames(1);
    EXPECT_FALSE(run.player().isSwipeMade);
    EXPECT_EQ(run.player().lane, 1);
    in.pushTouchMove(0, {420, 780});
    run.frames(1);
    EXPECT_TRUE(run.player().isSwipeMade);
    EXPECT_EQ(run.player().playerState, PlayerScript::PlayerState::Jump1);
    // One touch, one move: going on sideways changes nothing now.
    in.pushTouchMove(0, {100, 780});
    run.frames(1);
    EXPECT_EQ(run.player().lane, 1);
    in.pushTouchUp(0, {100, 780});
    run.frames(1);
    EXPECT_FALSE(run.player().isSwipeMade);
}

TEST(Swipe, LaneChangeHopsOnlyOnTheGround) {
    RunningFixture run;
    run.pressKey(engine::Key::Right);
    EXPECT_FLOAT_EQ(run.player().jump, run.player().sidestepHeight);

    RunningFixture air;
    air.pressKey(engine::Key::Up);
    air.frames(5);
    ASSERT_FALSE(air.grounded());
    const float before = air.player().jump;
    air.player().SwipeLeft();
    EXPECT_FLOAT_EQ(air.player().jump, before);
    EXPECT_EQ(air.player().lane, -1);
    // A swipe down in the air drives the runner down at 11 units per second, low.
    air.player().SwipeDown();
    EXPECT_FLOAT_EQ(air.player().jump * air.player().fallSpeed, -11.0f);
    EXPECT_FLOAT_EQ(air.player().controller->height, 0.7f);
}

TEST(Swipe, SlideDownDuringFlight) {
    struct Case {
        float flyLeft;
        bool endsFlight;
    };
    for (const Case c : {Case{6.0f, false}, Case{4.0f, true}}) {
        RunningFixture run;
        run.player().flyEndTime = c.flyLeft;
        run.player().SwipeDown();
        EXPECT_EQ(run.player().flyEndTime == 0.0f, c.endsFlight) << c.flyLeft;
        EXPECT_EQ(run.player().isSwipeMade, c.endsFlight) << c.flyLeft;
    }
}

// A second swipe down early in a slide neither restarts nor counts it.
TEST(Swipe, SlideCountsOnceUntilLateInTheSlide) {
    RunningFixture run;
    run.player().SwipeDown();
    run.frames(3);  // the animator enters the slide
    ASSERT_TRUE(run.player().velimoAnimator->IsInState("Slide"));
    run.player().SwipeDown();
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::slideOneRun], 1);
    // Its end stands the runner up again.
    run.until([&] { return !run.player().velimoAnimator->IsInState("Slide"); }, 120);
    EXPECT_FLOAT_EQ(run.player().controller->height, 2.0f);
}

// A jump asked for shortly before landing is made on landing; one asked for
// too early expires after 0.3 s.
TEST(JumpQueue, FiresOnLandingWithinItsTime) {
    double airTime = 0.0;
    {
        RunningFixture run;
        const double t0 = engine::Time::time();
        run.pressKey(engine::Key::Up);
        run.until([&] { return !run.grounded(); });
        run.until([&] { return run.grounded(); });
        airTime = engine::Time::time() - t0;
    }
    ASSERT_GT(airTime, 0.6);
    struct Case {
        double beforeLanding;
        bool jumpsAgain;
    };
    for (const Case c : {Case{0.2, true}, Case{0.4, false}}) {
        RunningFixture run;
        const double t0 = engine::Time::time();
        run.pressKey(engine::Key::Up);
        while (engine::Time::time() < t0 + airTime - c.beforeLanding) run.frames(1);
        ASSERT_FALSE(run.grounded()) << c.beforeLanding;
        run.pressKey(engine::Key::Up);  // in the air: queued
        EXPECT_TRUE(run.player().jumpQueueActivated);
        run.until([&] { return run.grounded(); });
        EXPECT_EQ(run.peakOver(40) > 1.0f, c.jumpsAgain) << c.beforeLanding;
    }
}

// In the limit of small steps a jump rises about 1.8 in about 0.38 s (a super
// jump about 3.4), and a lane change takes 0.2 s; the fixed step of 0.02 s
// lands close to that.
TEST(Movement, JumpHeightAndLaneChangeTime) {
    struct Case {
        float jumpUp;
        float peak;
    };
    for (const Case c : {Case{0.95f, 1.8f}, Case{1.3f, 3.4f}}) {
        RunningFixture run;
        run.player().jumpUp = c.jumpUp;
        const float ground = run.playerPos().y;
        const double t0 = engine::Time::time();
        run.pressKey(engine::Key::Up);
        float peak = ground;
        double peakTime = t0;
        for (int i = 0; i < 120; ++i) {
            run.frames(1);
            if (run.playerPos().y > peak) {
                peak = run.playerPos().y;
                peakTime = engine::Time::time();
            }
        }
        EXPECT_NEAR(peak - ground, c.peak, 0.06f * c.peak) << c.jumpUp;
        if (c.jumpUp < 1.0f) {
            EXPECT_NEAR(peakTime - t0, 0.38, 0.05);
        }
    }

    RunningFixture run;
    const double t0 = engine::Time::time();
    run.pressKey(engine::Key::Right);
    run.until([&] { return run.player().laneState == LaneState::Still; });
    EXPECT_NEAR(engine::Time::time() - t0, 0.2, 0.04);
    EXPECT_FLOAT_EQ(run.playerPos().x, 2.0f);
}

// The camera follows forward only, even when the runner is pushed back.
TEST(Camera, NeverMovesBackAlongZ) {
    RunningFixture run;
    engine::Transform* cam = run.player().camTransform;
    ASSERT_NE(cam, nullptr);
    float last = cam->localPosition().z;
    for (int push = 0; push < 3; ++push) {
        run.frames(30);
        glm::vec3 p = run.playerPos();
        run.player().transform().setPosition({p.x, p.y, p.z - 6.0f});
        for (int i = 0; i < 30; ++i) {
            run.frames(1);
            EXPECT_GE(cam->localPosition().z, last);
            last = cam->localPosition().z;
        }
    }
    EXPECT_FLOAT_EQ(run.player().cameraZLimit, cam->localPosition().z);
}

TEST(Score, DistanceTimesMultiplierTimesFactor) {
    RunningFixture run;
    RunState::current().multiplier = 3;
    run.player().scoreFactor = 2;
    const float s0 = RunState::current().score;
    const float z0 = run.playerPos().z;
    run.until([&] { return run.playerPos().z >= z0 + 10.0f; });
    const float moved = run.playerPos().z - z0;
    EXPECT_NEAR(RunState::current().score - s0, 6.0f * moved, 1e-3f * moved);

    // Standing still adds nothing.
    run.player().runSpeed = 0.0f;
    run.frames(2);
    const float s1 = RunState::current().score;
    run.gameSeconds(1.0);
    EXPECT_FLOAT_EQ(RunState::current().score, s1);
}
