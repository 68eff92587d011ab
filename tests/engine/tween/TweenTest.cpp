/*
 * Drives tweens through a headless app and compares transforms, callbacks and handles with the
 * time that has passed. A test starts tweens on objects, steps the app by frames or seconds, and
 * looks at the state between steps, often one frame before the end and again on the end itself.
 * With frames of 1/60 s, 30 steps make 0.5 s. Many checks use exact equality on purpose: a
 * finished tween must leave the target value itself, not a rounded neighbour. Callbacks capture
 * locals by reference, so those locals must outlive the frames that run them.
 */
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

// A headless app with one object at the origin; frames are 1/60 s.
struct TweenFixture {
    // Declared before the object because members are initialised in this order: the app has to
    // exist when the object is created.
    HeadlessApp app;
    GameObject* go = GameObject::Create("box");
};

// An empty component that can own a tween, which shows that tweens on a component are tied to its
// object.
struct Probe : Component {};

void expectVec(const glm::vec3& a, const glm::vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(Tween, MoveReachesItsTargetExactlyWhenTheTimeIsUp) {
    TweenFixture f;
    const glm::vec3 to(1.93f, 0.539f, 1.5f);
    int completed = 0;
    Tween::move(f.go, to, 0.5f).onComplete([&] { ++completed; });
    f.app.step(15);
    // Half way in time, the default ease (OutQuad) is three quarters of the way.
    expectVec(f.go->transform().position(), to * 0.75f, 1e-3f);
    // Frame 29 of 30: OutQuad gives 1 - (1/30)² = 0.9989, close to the target but not equal to it.
    f.app.step(14);
    EXPECT_NE(f.go->transform().position(), to);
    EXPECT_EQ(completed, 0);
    f.app.step(1);  // 30 frames: 0.5 s
    EXPECT_EQ(f.go->transform().position(), to);
    EXPECT_EQ(completed, 1);
    // A second of further frames must not run the completion again.
    f.app.step(60);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST(Tween, GameTimeFollowsTheTimeScaleAndRealTimeDoesNot) {
    TweenFixture f;
    GameObject* real = GameObject::Create("dialog");
    Tween::moveX(f.go, 1.0f, 0.5f).setEase(Ease::Linear);
    Tween::moveX(real, 1.0f, 0.5f).setEase(Ease::Linear).setRealTime();
    // At scale zero the game-time tween stays alive without moving, while the real-time one
    // finishes in the same 30 frames.
    Time::setTimeScale(0.0f);
    f.app.step(30);
    EXPECT_EQ(f.go->transform().position().x, 0.0f);
    EXPECT_EQ(real->transform().position().x, 1.0f);
    EXPECT_TRUE(Tween::isTweening(f.go));
    EXPECT_FALSE(Tween::isTweening(real));
    // At twice the speed the game-time tween needs half the real time.
    Time::setTimeScale(2.0f);
    // At scale 2 a frame counts 1/30 s, so 14 frames give 0.467 s and the 15th reaches 0.5 s.
    f.app.step(14);
    EXPECT_LT(f.go->transform().position().x, 1.0f);
    f.app.step(1);
    EXPECT_EQ(f.go->transform().position().x, 1.0f);
}

TEST(Tween, DelayStartsFromWhereTheObjectIsThen) {
    TweenFixture f;
    int started = 0;
    Tween::moveY(f.go, 2.0f, 0.5f).setDelay(0.25f).setEase(Ease::Linear).onStart([&] {
        ++started;
    });
    // 10 frames are 0.167 s, still inside the 0.25 s delay.
    f.app.step(10);
    EXPECT_EQ(started, 0);
    // Moved by someone else during the delay: the tween picks it up from there.
    f.go->transform().setPosition({0, 1.0f, 0});
    f.app.step(5);  // 0.25 s: the delay is over
    EXPECT_EQ(started, 1);
    // Now 0.5 s in all, 0.25 s into the movement: half way from 1 to 2 is 1.5. A start value taken
    // when the tween was created would give 1.0 here.
    f.app.step(15);
    EXPECT_NEAR(f.go->transform().position().y, 1.5f, 1e-3f);
    f.app.step(14);
    EXPECT_LT(f.go->transform().position().y, 2.0f);
    f.app.step(1);  // delay + duration = 0.75 s = 45 frames
    EXPECT_EQ(f.go->transform().position().y, 2.0f);
    EXPECT_EQ(started, 1);
}

TEST(Tween, OneAxisTweensCombineAndTheNewestWinsAConflict) {
    TweenFixture f;
    f.go->transform().setPosition({5, 5, 5});
    // Each tween writes its own axis and keeps the others, so z is still 5 at the end.
    Tween::moveX(f.go, 0.0f, 1.1f).setEase(Ease::InOutCubic);
    Tween::moveY(f.go, 0.2f, 1.1f).setEase(Ease::InOutCubic);
    f.app.runFor(1.2);
    EXPECT_EQ(f.go->transform().position(), glm::vec3(0.0f, 0.2f, 5.0f));

    // Both tweens have the same length and would end in the same frame, at 10 and at -10; the
    // later call has to decide the result.
    Tween::moveZ(f.go, 10.0f, 0.5f);
    Tween::moveZ(f.go, -10.0f, 0.5f);
    f.app.runFor(0.5);
    EXPECT_EQ(f.go->transform().position().z, -10.0f);
}

TEST(Tween, LocalMoveRotateAndScale) {
    TweenFixture f;
    GameObject* child = GameObject::Create("smashed", &f.go->transform());
    f.go->transform().setPosition({10, 0, 0});
    // The child's targets are local, so they must be reached exactly although the parent stands at
    // x = 10 and is turning and scaling meanwhile.
    Tween::moveLocal(child, {0.378f, -0.794f, 0.594f}, 0.2f);
    Tween::rotateLocal(child, {0, 180, 335}, 0.2f);
    Tween::rotate(f.go, {0, 270, 0}, 0.4f);
    // OutBack goes past the target scale before it ends, so the exact check below also shows that
    // the overshoot is gone.
    Tween::scale(f.go, {2, 2, 1}, 0.3f).setEase(Ease::OutBack);
    f.app.runFor(0.2);
    EXPECT_EQ(child->transform().localPosition(), glm::vec3(0.378f, -0.794f, 0.594f));
    EXPECT_EQ(child->transform().localRotation(), Transform::fromEuler({0, 180, 335}));
    f.app.runFor(0.2);
    // Three quarters of a turn from the identity still ends on the target.
    EXPECT_EQ(f.go->transform().rotation(), Transform::fromEuler({0, 270, 0}));
    expectVec(f.go->transform().eulerAngles(), {0, 270, 0}, 1e-3f);
    EXPECT_EQ(f.go->transform().localScale(), glm::vec3(2, 2, 1));
}

TEST(Tween, RotationTakesTheShortArc) {
    TweenFixture f;
    Tween::rotate(f.go, {0, 270, 0}, 1.0f).setEase(Ease::Linear);
    f.app.runFor(0.5);
    // Half way to 270 by the short way is 315 (that is, -45).
    expectVec(f.go->transform().eulerAngles(), {0, 315, 0}, 0.05f);
}

TEST(Tween, GenericValuesThroughGetterAndSetter) {
    TweenFixture f;
    glm::vec4 colour(0, 0, 0, 0);
    float volume = 0.2f;
    std::vector<float> seen;
    // The start value comes from the getter and each step goes out through the setter, so a tween
    // can drive state that no transform holds.
    Tween::custom<glm::vec4>(
        f.go, [&] { return colour; }, [&](const glm::vec4& c) { colour = c; },
        glm::vec4(0, 0, 0, 0.5f), 0.3f)
        .setRealTime();
    Tween::custom<float>(
        f.go, [&] { return volume; }, [&](const float& v) { volume = v; }, 0.8f, 1.5f);
    // A null owner is allowed here: the tween runs without being tied to an object.
    Tween::value(nullptr, 0.0f, 100.0f, 0.1f, [&](float v) {
        seen.push_back(v);
    }).setEase(Ease::Linear);
    // Writes a channel of the colour tweened above; it comes down to 0, which agrees with the
    // final colour expected below.
    Tween::value<glm::vec2>(f.go, {0, 2000}, {0, 0}, 0.3f,
                            [&](const glm::vec2& p) { colour.x = p.y; });
    f.app.runFor(1.5);
    EXPECT_EQ(colour, glm::vec4(0, 0, 0, 0.5f));
    EXPECT_EQ(volume, 0.8f);
    // 0.1 s is 6 frames with one call in each and none at the start, so the third value is 3/6 of
    // 100.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_NEAR(seen[2], 50.0f, 0.01f);
    EXPECT_EQ(seen.back(), 100.0f);
}

TEST(Tween, LoopsRestartPingPongAndForever) {
    TweenFixture f;
    GameObject* pingPong = GameObject::Create("pp");
    GameObject* forever = GameObject::Create("shine");
    int restartDone = 0, pingPongDone = 0;
    // The loop count is the total number of passes: 3 passes of 0.5 s end at 1.5 s, and completion
    // is reported after the last one, not after each.
    Tween::moveX(f.go, 1.0f, 0.5f).setEase(Ease::Linear).setLoops(3).onComplete([&] {
        ++restartDone;
    });
    // For PingPong the way back counts as a pass, so two passes end at the starting point after 1
    // s.
    Tween::moveX(pingPong, 1.0f, 0.5f)
        .setEase(Ease::Linear)
        .setLoops(2, LoopType::PingPong)
        .onComplete([&] { ++pingPongDone; });
    // A count of -1 repeats until the tween is cancelled.
    TweenHandle shine = Tween::moveX(forever, 800.0f, 2.0f).setDelay(2.0f).setLoops(-1);

    f.app.runFor(0.75);
    EXPECT_NEAR(f.go->transform().position().x, 0.5f, 1e-3f);      // second pass, half way
    EXPECT_NEAR(pingPong->transform().position().x, 0.5f, 1e-3f);  // coming back
    f.app.runFor(0.25);
    EXPECT_EQ(pingPong->transform().position().x, 0.0f);
    EXPECT_EQ(pingPongDone, 1);
    EXPECT_EQ(restartDone, 0);
    f.app.runFor(0.5);
    EXPECT_EQ(f.go->transform().position().x, 1.0f);
    EXPECT_EQ(restartDone, 1);

    f.app.runFor(30.0);
    EXPECT_TRUE(shine.isActive());
    shine.cancel();
    EXPECT_FALSE(shine.isActive());
    // Cancelling takes effect at once, with no further frame needed.
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST(Tween, ADestroyedObjectEndsItsTweensSilently) {
    TweenFixture f;
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", &parent->transform());
    int completed = 0;
    Tween::move(f.go, {1, 1, 1}, 0.5f).onComplete([&] { ++completed; });
    Tween::scale(child, {0, 0, 0}, 0.5f).onComplete([&] { ++completed; });
    // Three ways to lose the target: the object itself is destroyed, it goes with its parent, or
    // the owning component goes with its object.
    auto* owner = f.go->AddComponent<Probe>();
    Tween::value(owner, 0.0f, 1.0f, 0.5f, [](float) {}).onComplete([&] { ++completed; });
    f.app.step(10);
    Destroy(f.go);
    Destroy(parent);
    f.app.step(60);
    // Destruction is not completion: none of the callbacks may run, though 60 frames are more than
    // the tweens needed.
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST(Tween, CancelAllTakesTheObjectsTweensOnly) {
    TweenFixture f;
    GameObject* other = GameObject::Create("other");
    auto* part = f.go->AddComponent<Probe>();
    int completed = 0;
    Tween::move(f.go, {1, 0, 0}, 0.5f).onComplete([&] { ++completed; });
    Tween::value(part, 0.0f, 1.0f, 0.5f, [](float) {}).onComplete([&] { ++completed; });
    Tween::move(other, {1, 0, 0}, 0.5f).onComplete([&] { ++completed; });
    f.app.step(5);
    // Two: the move on the object and the value tween owned by its component.
    EXPECT_EQ(Tween::cancelAll(f.go), 2);
    EXPECT_FALSE(Tween::isTweening(f.go));
    EXPECT_FALSE(Tween::isTweening(part));
    EXPECT_TRUE(Tween::isTweening(other));
    const glm::vec3 stoppedAt = f.go->transform().position();
    f.app.step(60);
    EXPECT_EQ(f.go->transform().position(), stoppedAt);
    // The one completion is the other object's; cancelled tweens do not report any.
    EXPECT_EQ(completed, 1);
}

TEST(Tween, CompletionMayStartAndCancelTweens) {
    TweenFixture f;
    GameObject* other = GameObject::Create("other");
    std::vector<int> order;
    // The -1 would show up in the order if cancelling ran the completion callback.
    TweenHandle doomed = Tween::moveX(other, 5.0f, 10.0f).onComplete([&] { order.push_back(-1); });
    // The mission banner's chain: slide in, hold, slide out.
    Tween::moveY(f.go, -140.0f, 1.0f).onComplete([&] {
        // This runs while a tween is being completed, so cancelling one and starting another must
        // both work from inside a callback.
        order.push_back(1);
        doomed.cancel();
        // The object is already at -140, so this move changes nothing and serves as a 3 s wait.
        Tween::moveY(f.go, -140.0f, 3.0f).onComplete([&] {
            order.push_back(2);
            Tween::moveY(f.go, 100.0f, 1.0f).onComplete([&] { order.push_back(3); });
        });
    });
    f.app.runFor(1.0);
    EXPECT_EQ(order, std::vector<int>({1}));
    EXPECT_FALSE(doomed.isActive());
    EXPECT_EQ(f.go->transform().position().y, -140.0f);
    // The wait of 3 s and the slide out of 1 s fill these 4 s.
    f.app.runFor(4.0);
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
    EXPECT_EQ(f.go->transform().position().y, 100.0f);
}

TEST(Tween, AStaleHandleNeverTouchesALaterTween) {
    TweenFixture f;
    TweenHandle old = Tween::moveX(f.go, 1.0f, 0.1f);
    f.app.runFor(0.2);
    EXPECT_FALSE(old.isActive());
    TweenHandle fresh = Tween::moveX(f.go, 2.0f, 0.1f);  // takes the freed slot
    old.cancel();
    // Had this reached the new tween, it would still be waiting after 0.1 s and x would not be 2.
    old.setDelay(5.0f);
    EXPECT_TRUE(fresh.isActive());
    f.app.runFor(0.1);
    EXPECT_EQ(f.go->transform().position().x, 2.0f);
    // A default handle, and one for a null object, are simply inactive.
    EXPECT_FALSE(TweenHandle().isActive());
    EXPECT_FALSE(Tween::move(nullptr, {1, 1, 1}, 1.0f).isActive());
}

TEST(Tween, ZeroLengthAndDelayedCall) {
    TweenFixture f;
    int calls = 0;
    // A tween of no length still needs a frame: the scale is checked after the first step.
    Tween::scale(f.go, {0, 0, 0}, 0.0f);
    Tween::delayedCall(f.go, 0.5f, [&] { ++calls; });
    f.app.step(1);
    EXPECT_EQ(f.go->transform().localScale(), glm::vec3(0.0f));
    // 29 frames so far; the call is due on the 30th, at 0.5 s.
    f.app.step(28);
    EXPECT_EQ(calls, 0);
    f.app.step(1);
    EXPECT_EQ(calls, 1);
}
