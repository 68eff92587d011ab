// Common::WaitForRealSeconds inside a timed sequence of the headless app.
#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/profile/Common.h"

using engine::Time;

namespace {

struct RealWaiter : engine::Component {
    bool done = false;
    double startedAt = -1.0;
    double doneAt = -1.0;
    std::uint64_t doneFrame = 0;
    engine::Sequence waitFor(float seconds) {
        startedAt = Time::realtimeSinceStartup();
        co_await Common::WaitForRealSeconds(seconds);
        done = true;
        doneAt = Time::realtimeSinceStartup();
        doneFrame = Time::frameCount();
    }
};

}  // namespace

TEST(CommonWait, RealSecondsPassWhileTheGameIsStopped) {
    engine::HeadlessApp app;  // 60 frames per real second
    auto* w = engine::GameObject::Create("waiter")->AddComponent<RealWaiter>();
    Time::setTimeScale(0.0f);  // a pause: game time stands still
    w->startSequence(w->waitFor(0.3f));
    app.runFor(0.25);
    EXPECT_FALSE(w->done);
    app.runFor(0.2);
    ASSERT_TRUE(w->done);
    // Ends on the first frame at or past the target, so within one frame after it.
    EXPECT_GE(w->doneAt - w->startedAt, 0.3 - 1e-6);
    EXPECT_LE(w->doneAt - w->startedAt, 0.3 + 1.0 / 60 + 1e-6);
    Time::setTimeScale(1.0f);
}

TEST(CommonWait, FastGameTimeDoesNotShortenIt) {
    engine::HeadlessApp app;
    auto* w = engine::GameObject::Create("waiter")->AddComponent<RealWaiter>();
    Time::setTimeScale(4.0f);
    w->startSequence(w->waitFor(0.5f));
    app.runFor(0.45);
    EXPECT_FALSE(w->done);
    app.runFor(0.1);
    EXPECT_TRUE(w->done);
    Time::setTimeScale(1.0f);
}

TEST(CommonWait, ZeroEndsOnTheFirstCheck) {
    engine::HeadlessApp app;
    auto* w = engine::GameObject::Create("waiter")->AddComponent<RealWaiter>();
    w->startSequence(w->waitFor(0.0f));
    app.step(2);
    EXPECT_TRUE(w->done);
    EXPECT_LE(w->doneAt - w->startedAt, 1.0 / 60 + 1e-6);
}
