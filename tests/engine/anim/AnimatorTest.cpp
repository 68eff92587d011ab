#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A runner's controller: idle until the run starts, then a run cycle with
// a jump, a slide and a catch from any state.
struct RunnerFixture {
    HeadlessApp app;
    GameObject* go = GameObject::Create("velimo");
    Animator* a = go->AddComponent<Animator>();
    std::vector<uint64_t> footsteps;  // frame of each footstep
    int landings = 0;

    RunnerFixture() {
        a->addState("Idle", 2.0f, true);
        a->addState("Run", 0.5f, true).event(0.5f, [this] {
            footsteps.push_back(Time::frameCount());
        });
        a->addState("Jump1", 0.5f).event(0.9f, [this] { ++landings; });
        a->addState("Slide", 1.0f);
        a->addState("Walk", 1.0f, true);
        a->addState("Caught", 1.0f);
        a->addTransition("Idle", "Run").whenBool("isGameRunning", true);
        a->addTransition("Run", "Idle").whenBool("isGameRunning", false);
        a->addTransition("Run", "Walk").whenFloatLess("RunSpeed", 1.0f);
        a->addTransition("Walk", "Run").whenFloatGreater("RunSpeed", 1.0f);
        a->addTransition("Run", "Jump1").onTrigger("jump1");
        a->addTransition("Jump1", "Run").atEnd();
        a->addTransition("Run", "Slide").onTrigger("slide");
        a->addTransition(Animator::kAnyState, "Caught").onTrigger("caught");
        a->SetFloat("RunSpeed", 8.0f);
    }
};

}  // namespace

TEST(Animator, StartsInTheFirstState) {
    RunnerFixture f;
    EXPECT_EQ(f.a->currentStateName(), "Idle");
    f.app.step(30);
    EXPECT_TRUE(f.a->IsInState("Idle"));
    EXPECT_NEAR(f.a->normalizedTime(), 0.25f, 1e-4f);
    EXPECT_TRUE(f.a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST(Animator, TriggerTakesTheTransitionAndIsConsumed) {
    RunnerFixture f;
    f.a->SetBool("isGameRunning", true);
    f.app.step(1);
    ASSERT_TRUE(f.a->IsInState("Run"));

    f.a->SetTrigger("jump1");
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Jump1"));
    EXPECT_FALSE(f.a->GetTrigger("jump1"));
    EXPECT_NEAR(f.a->normalizedTime(), kFrame / 0.5f, 1e-5f);
    // The jump plays to its end, then the exit-time transition returns to the run.
    f.app.step(29);
    EXPECT_TRUE(f.a->IsInState("Jump1"));
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Run"));
    EXPECT_EQ(f.a->previousStateName(), "Jump1");
    EXPECT_EQ(f.landings, 1);

    // A trigger no transition of the current state uses waits until one does.
    f.a->SetBool("isGameRunning", false);
    f.app.step(1);
    ASSERT_TRUE(f.a->IsInState("Idle"));
    f.a->SetTrigger("slide");
    f.app.step(10);
    EXPECT_TRUE(f.a->IsInState("Idle"));
    EXPECT_TRUE(f.a->GetTrigger("slide"));
    f.a->ResetTrigger("slide");
    f.a->SetBool("isGameRunning", true);
    f.app.step(2);
    EXPECT_TRUE(f.a->IsInState("Run"));
}

TEST(Animator, BoolAndFloatConditions) {
    RunnerFixture f;
    f.a->SetBool("isGameRunning", true);
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Run"));
    f.a->SetFloat("RunSpeed", 0.0f);
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Walk"));
    EXPECT_FLOAT_EQ(f.a->GetFloat("RunSpeed"), 0.0f);
    f.a->SetFloat("RunSpeed", 1.0f);  // not greater than 1: stays
    f.app.step(5);
    EXPECT_TRUE(f.a->IsInState("Walk"));
    f.a->SetFloat(Animator::StringToHash("RunSpeed"), 5.5f);
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Run"));
    f.a->SetBool(Animator::StringToHash("isGameRunning"), false);
    EXPECT_FALSE(f.a->GetBool("isGameRunning"));
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Idle"));
}

TEST(Animator, AnyStateTransitionDoesNotRestartItsOwnTarget) {
    RunnerFixture f;
    f.a->SetTrigger("caught");
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Caught"));
    f.app.step(20);
    f.a->SetTrigger("caught");
    f.app.step(1);
    EXPECT_TRUE(f.a->IsInState("Caught"));
    EXPECT_NEAR(f.a->normalizedTime(), 22 * kFrame, 1e-4f);
}

TEST(Animator, EventFiresOncePerLoopAtItsTime) {
    RunnerFixture f;
    f.a->SetBool("isGameRunning", true);
    f.a->Play("Run");
    f.app.step(60);  // two loops of 0.5 s
    // The footstep is half way through each loop: 0.25 s and 0.75 s in.
    EXPECT_EQ(f.footsteps, std::vector<uint64_t>({15, 45}));
    // An end-of-loop event fires as each loop ends, not when the state is entered.
    Animator* idle = GameObject::Create("skin")->AddComponent<Animator>();
    int loopsEnded = 0;
    idle->addState("Idle", 0.5f, true).event(1.0f, [&loopsEnded] { ++loopsEnded; });
    f.app.step(29);
    EXPECT_EQ(loopsEnded, 0);
    f.app.step(61);
    EXPECT_EQ(loopsEnded, 3);

    // A state that does not loop fires its event once, even while it lingers.
    f.a->Play("Jump1");
    f.a->SetBool("isGameRunning", false);
    f.app.step(3);
    EXPECT_EQ(f.landings, 0);
    f.app.step(30);
    EXPECT_EQ(f.landings, 1);
}

TEST(Animator, SpeedAndTimeScale) {
    RunnerFixture f;
    f.a->SetBool("isGameRunning", true);
    f.a->SetFloat("RunSpeed", 0.5f);
    f.a->Play("Walk");
    f.a->speed = 2.0f;
    f.app.step(15);
    EXPECT_NEAR(f.a->normalizedTime(), 0.5f, 1e-4f);
    // At time scale 0 the figure freezes.
    Time::setTimeScale(0.0f);
    f.app.step(30);
    EXPECT_NEAR(f.a->normalizedTime(), 0.5f, 1e-4f);
    Time::setTimeScale(0.5f);
    f.a->speed = 1.0f;
    f.app.step(30);
    EXPECT_NEAR(f.a->normalizedTime(), 0.75f, 1e-4f);
    EXPECT_NEAR(f.a->phase(), 0.75f, 1e-4f);

    // A state whose rate follows a parameter: the run cycle at running speed 8.
    Animator* b = GameObject::Create("pursuer")->AddComponent<Animator>();
    b->addState("Run", 1.0f, true).speedParameter("RunSpeed", 0.25f);
    b->SetFloat("RunSpeed", 8.0f);
    Time::setTimeScale(1.0f);
    f.app.step(15);  // 0.25 s at rate 2
    EXPECT_NEAR(b->normalizedTime(), 0.5f, 1e-4f);
}

TEST(Animator, PlayJumpsToANormalisedTime) {
    RunnerFixture f;
    f.a->Play("Slide", -1, 0.2f);
    EXPECT_TRUE(f.a->IsInState("Slide"));
    EXPECT_FLOAT_EQ(f.a->normalizedTime(), 0.2f);
    f.app.step(60);
    // Past its end a state that does not loop stays, its time still counting.
    EXPECT_TRUE(f.a->IsInState("Slide"));
    EXPECT_NEAR(f.a->normalizedTime(), 1.2f, 1e-4f);
    EXPECT_FLOAT_EQ(f.a->phase(), 1.0f);
    // A replay from a later point; an unknown state changes nothing.
    f.a->Play("Slide", 0, 0.5f);
    EXPECT_FLOAT_EQ(f.a->normalizedTime(), 0.5f);
    f.a->Play("NoSuchState");
    EXPECT_TRUE(f.a->IsInState("Slide"));

    // Entering a loop half way skips the events before that point.
    f.a->SetBool("isGameRunning", true);
    f.a->Play("Run", -1, 0.6f);
    f.app.step(15);
    EXPECT_TRUE(f.footsteps.empty());
    f.app.step(13);
    EXPECT_EQ(f.footsteps.size(), 1u);
}

TEST(Animator, AnEventMayChangeTheState) {
    HeadlessApp app;
    Animator* a = GameObject::Create("driver")->AddComponent<Animator>();
    int later = 0;
    a->addState("Sitting", 1.0f, true)
        .event(0.5f, [a] { a->Play("SittingAngry"); })
        .event(0.6f, [&later] { ++later; });
    a->addState("SittingAngry", 2.0f);
    app.step(40);
    EXPECT_TRUE(a->IsInState("SittingAngry"));
    EXPECT_EQ(later, 0);
}

TEST(Animator, InactiveObjectsDoNotAdvance) {
    RunnerFixture f;
    f.go->SetActive(false);
    f.app.step(30);
    EXPECT_FLOAT_EQ(f.a->normalizedTime(), 0.0f);
    f.go->SetActive(true);
    f.app.step(30);
    EXPECT_NEAR(f.a->normalizedTime(), 0.25f, 1e-4f);
}

// A speed from outside may be absurd: time far past 2^53 loops must not hang
// the event loop (a double counter stops moving there).
TEST(Animator, HugeSpeedEndsTheFrame) {
    HeadlessApp app;
    GameObject* go = GameObject::Create("runner");
    Animator* a = go->AddComponent<Animator>();
    int steps = 0;
    a->addState("Run", 0.5f, true).event(0.5f, [&steps] { ++steps; });
    for (const float speed : {1e30f, 3e38f}) {
        a->speed = speed;
        app.step(3);
        EXPECT_TRUE(a->IsInState("Run"));
    }
    EXPECT_GT(steps, 0);
}
