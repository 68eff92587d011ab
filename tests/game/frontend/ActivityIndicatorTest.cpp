/*
 * Drives the shared activity indicator through simulated frames. Each test builds a fresh
 * FrontendFixture, calls the static show and hide, then advances the app so that counts, timeouts
 * and rotation can settle before they are read. Timeouts are checked with the time scale at zero,
 * the spin with it both running and stopped.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/ui/Selectable.h"
#include "game/frontend/ActivityIndicator.h"
#include "support/FrontendFixture.h"

using namespace engine;

namespace {
// Skips objects already being destroyed, so a hidden indicator awaiting removal does not count.
// Needs the fixture's canvas to exist, as the result of Find is used directly.
int indicatorsOnScreen() {
    int n = 0;
    for (const auto& c : GameObject::Find("Canvas")->children())
        if (c->name() == "ActivityIndicator" && !c->isDestroying()) ++n;
    return n;
}
}  // namespace

TEST(ActivityIndicator, ShowTwiceHideOnceLeavesNone) {
    FrontendFixture ui;
    ActivityIndicator::show(0);
    ActivityIndicator::show(0);
    ui.app.step();
    EXPECT_EQ(indicatorsOnScreen(), 1);
    ui.app.runFor(30);  // 0 means it stays
    EXPECT_TRUE(ActivityIndicator::isShown());
    ActivityIndicator::hide();
    ui.app.step();
    EXPECT_EQ(indicatorsOnScreen(), 0);
    EXPECT_FALSE(ActivityIndicator::isShown());
    ActivityIndicator::hide();  // nothing to hide: nothing happens
}

TEST(ActivityIndicator, TimeoutRunsOnRealTimeAndASecondShowKeepsTheFirst) {
    FrontendFixture ui;
    Time::setTimeScale(0.0f);
    ActivityIndicator::show(3);
    ui.app.runFor(1.0);
    ActivityIndicator::show(10);  // already shown: its own 3 s still count
    // 1.0 + 1.9 = 2.9 s, just short of the first timeout; the next 0.2 s passes it.
    ui.app.runFor(1.9);
    EXPECT_TRUE(ActivityIndicator::isShown());
    ui.app.runFor(0.2);
    EXPECT_FALSE(ActivityIndicator::isShown());
    EXPECT_EQ(indicatorsOnScreen(), 0);

    // A new one after that starts its own timeout.
    ActivityIndicator::show(1);
    ui.app.runFor(0.9);
    EXPECT_TRUE(ActivityIndicator::isShown());
    ui.app.runFor(0.2);
    EXPECT_FALSE(ActivityIndicator::isShown());
}

TEST(ActivityIndicator, SpinsClockwiseOnGameTimeAndBlocksTaps) {
    FrontendFixture ui;
    int taps = 0;
    Button* b = ui::makeButton(ui.canvasObject, "Buy", UiPlace::center({0, 0}, {400, 200}),
                               {1, 1, 1, 1}, "", 40);
    b->onClick.AddListener([&] { ++taps; });
    ActivityIndicator::show(0);
    ActivityIndicator* ai = ActivityIndicator::mInstance.get();
    ui.app.runFor(0.5);
    // Half a second gives -50 degrees, so 100 degrees per second, negative being clockwise.
    EXPECT_NEAR(ai->indicatorRect->rotationZ(), -50.0f, 1.0f);
    Time::setTimeScale(0.0f);
    ui.app.runFor(0.5);
    EXPECT_NEAR(ai->indicatorRect->rotationZ(), -50.0f, 1.0f);
    ui.tap(&b->gameObject());
    EXPECT_EQ(taps, 0);
    ActivityIndicator::hide();
    ui.app.step();
    // The same tap now counts, which shows the indicator was what stopped the first one.
    ui.tap(&b->gameObject());
    EXPECT_EQ(taps, 1);
}
