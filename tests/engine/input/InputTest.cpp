/*
 * Pushes raw touch and key events into the Input singleton, runs one frame with HeadlessApp::step,
 * then reads the phases and key states that frame exposes.
 */
#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/input/Input.h"

using namespace engine;

TEST(InputTest, TouchPhasesAcrossFrames) {
    HeadlessApp app;
    Input& in = Input::get();
    in.pushTouchDown(3, {10, 20});
    app.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    app.step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    in.pushTouchMove(3, {30, 20});
    app.step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is measured from the previous position: (30, 20) - (10, 20) = (20, 0).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(20, 0));
    in.pushTouchUp(3, {30, 25});
    app.step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    app.step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST(InputTest, QuickTapBetweenFramesStillBeginsThenEnds) {
    HeadlessApp app;
    Input& in = Input::get();
    in.pushTouchDown(0, {5, 5});
    // Both events precede a single step, yet the release must wait a frame so that Began is seen
    // before Ended.
    in.pushTouchUp(0, {5, 5});
    app.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    app.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    app.step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST(InputTest, ClaimedFingerIsHiddenFromTheGameAndKeysLastOneFrame) {
    HeadlessApp app;
    Input& in = Input::get();
    in.pushTouchDown(1, {5, 5});
    in.pushKey(Key::Escape, true);
    app.step();
    EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
    // Claiming works without another step and filters only touchCount; allTouches still lists the
    // finger.
    in.claimFinger(1);
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(in.allTouches().size(), 1u);
    app.step();
    EXPECT_FALSE(Input::GetKeyDown(Key::Escape));
    // No release was pushed, so the key stays held after its down edge has passed.
    EXPECT_TRUE(Input::GetKey(Key::Escape));
    EXPECT_EQ(Input::touchCount(), 0);
}
