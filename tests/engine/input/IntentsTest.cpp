#include <vector>

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/input/Intents.h"

using namespace engine;

namespace {

// The intents of every frame of a drag from `from` to `to` in `moves` steps, then the lift.
std::vector<Intent> dragIntents(HeadlessApp& app, glm::vec2 from, glm::vec2 to, int moves) {
    std::vector<Intent> seen;
    auto step = [&] {
        app.step();
        for (Intent i : Intents::get().frame()) seen.push_back(i);
    };
    Input& in = Input::get();
    in.pushTouchDown(0, from);
    step();
    for (int k = 1; k <= moves; ++k) {
        in.pushTouchMove(0, from + (to - from) * (static_cast<float>(k) / moves));
        step();
    }
    in.pushTouchUp(0, to);
    step();
    return seen;
}

}  // namespace

TEST(Intents, GesturesGiveOneIntentAndARelease) {
    HeadlessApp app;
    Screen::setSize(720, 1280);
    const glm::vec2 c{360, 640};
    struct Case {
        glm::vec2 to;
        std::vector<Intent> want;
    } cases[] = {
        {c + glm::vec2(-200, 10), {Intent::LaneLeft, Intent::Release}},
        {c + glm::vec2(200, -10), {Intent::LaneRight, Intent::Release}},
        {c + glm::vec2(30, 200), {Intent::Jump, Intent::Release}},
        {c + glm::vec2(0, -200), {Intent::Slide, Intent::Release}},
        {c + glm::vec2(20, 20), {Intent::Tap, Intent::Release}},
        // Exactly the threshold is not past it, and a tap is nearer than it.
        {c + glm::vec2(40, 0), {Intent::Release}},
    };
    for (const Case& k : cases) EXPECT_EQ(dragIntents(app, c, k.to, 6), k.want) << k.to.x;
    // A gesture that turns gives the new direction once.
    Input::get().pushTouchDown(0, c);
    app.step();
    std::vector<Intent> seen;
    for (glm::vec2 p : {c + glm::vec2(100, 0), c + glm::vec2(150, 0), c + glm::vec2(100, 300)}) {
        Input::get().pushTouchMove(0, p);
        app.step();
        for (Intent i : Intents::get().frame()) seen.push_back(i);
    }
    EXPECT_EQ(seen, (std::vector<Intent>{Intent::LaneRight, Intent::Jump}));
}

TEST(Intents, TheThresholdIsAShareOfTheShortSide) {
    HeadlessApp app;
    const glm::vec2 c{500, 500};
    // 60 pixels is a swipe on a 720-pixel-wide screen and a tap on a 1440 one.
    Screen::setSize(720, 1280);
    EXPECT_EQ(dragIntents(app, c, c + glm::vec2(60, 0), 3).front(), Intent::LaneRight);
    Screen::setSize(2560, 1440);
    EXPECT_FLOAT_EQ(Intents::swipePixels(), 80.0f);
    EXPECT_EQ(dragIntents(app, c, c + glm::vec2(60, 0), 3),
              (std::vector<Intent>{Intent::Tap, Intent::Release}));
    Screen::setSize(720, 1280);
}

TEST(Intents, KeysAndPushedIntentsArriveWithTheNextFrame) {
    HeadlessApp app;
    app.pressKey(static_cast<int>(Key::Up));
    Intents::get().push(Intent::LaneLeft);
    EXPECT_TRUE(Intents::get().frame().empty());
    app.step();
    EXPECT_EQ(Intents::get().frame(),
              (std::vector<Intent>{Intent::LaneLeft, Intent::Jump, Intent::Release}));
    app.step();
    EXPECT_TRUE(Intents::get().frame().empty());
    // A replay feeds the intents: touches are not read then.
    Intents::get().setRecognising(false);
    EXPECT_EQ(dragIntents(app, {100, 100}, {400, 100}, 3), std::vector<Intent>{});
}
