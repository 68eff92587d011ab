// The main menu's faces and its layout in both orientations.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiPainterGL.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/frontend/MessageDialog.h"
#include "game/run/RunFraming.h"
#include "game/screens/MainMenu.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

namespace {

// Checks where the main menu's parts land on screen and which font face its texts are drawn in, in
// a real game scene run frame by frame. The layout test sets a screen size, runs frames so the
// menu can follow, then compares the parts' screen rectangles with each other and with the
// runner's projected outline. The face test finds texts in the UI draw list and asks the painter
// for their font file. The screen size is global, so a guard object puts it back when the layout
// test ends.
struct ScreenSize {
    int w, h;
    ~ScreenSize() { engine::Screen::setSize(w0, h0); }
    // Read while the guard is constructed, so it has to be declared before the first setSize, or
    // it would put a test size back.
    int w0 = engine::Screen::width(), h0 = engine::Screen::height();
};

MainMenu& menuOf(GameSceneFixture& run) {
    return *run.game().mainMenu->GetComponent<MainMenu>();
}

// Looks a part up by name under the main menu's own transform. Null when there is no such child,
// so the layout test asserts the result before using it.
engine::RectTransform* part(GameSceneFixture& run, const char* name) {
    engine::Transform* t = run.game().mainMenu->transform().Find(name);
    return t ? t->gameObject().GetComponent<engine::RectTransform>() : nullptr;
}

// The comparisons are strict, so boxes that only share an edge do not overlap: with x spans 0 to
// 10 and 10 to 20, 10 < 10 is false.
bool overlap(const engine::UiRect& a, const engine::UiRect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

// The runner's drawn parts as the main camera puts them on the screen.
engine::UiRect runnerOnScreen(GameSceneFixture& run) {
    std::vector<engine::MeshRenderer*> parts;
    RunFraming::renderersUnder(run.player().gameObject(), parts);
    const engine::Camera* camera = engine::Camera::main();
    // Starts inside out, so the first projected corner sets both ends. If no part passes the
    // filter, the width and height come out negative.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (engine::MeshRenderer* r : parts) {
        // Only solid, shown meshes count; the shadow and see-through parts would make the outline
        // wider than the body.
        if (!r->enabled() || !r->visible || !r->mesh || !r->gameObject().activeInHierarchy() ||
            r->gameObject().name() == "Shadow" || (r->material && r->material->transparent))
            continue;
        const engine::Bounds b = r->worldBounds();
        // The three bits of i pick the corner: i = 5 (binary 101) takes max x, min y and max z.
        // All eight are projected because any of them can be outermost on screen, depending on the
        // view.
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y,
                              i & 4 ? b.max.z : b.min.z);
            const glm::vec3 s = camera->WorldToScreenPoint(c);
            lo = glm::min(lo, glm::vec2(s));
            hi = glm::max(hi, glm::vec2(s));
        }
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace

// Upright the buttons make a row along the bottom; lying they stand at the
// sides. Either way every part is on screen, none covers another or the
// runner, and on the same phone turned sideways the balances and buttons keep
// the size they have upright (the canvas alone would shrink them to 56 %).
TEST(MainMenu, BothOrientationsKeepThePartsTheirSizeAndClearOfTheRunner) {
    GameSceneFixture run;
    // Declared after the fixture, so it is destroyed first and the size is back before the scene
    // goes.
    ScreenSize restore{0, 0};
    run.frames(2);
    const char* names[] = {"CoinPill", "BestPill", "AkbilPill", "MISSIONS",     "LEADERBOARD",
                           "SKINS",    "STORE",    "SETTINGS",  kPlayPromptName};
    // 540 x 960 has to come before 960 x 540, which is compared with the sizes measured there.
    const std::pair<int, int> sizes[] = {{540, 960},   {960, 540},  {1080, 2400},
                                         {2400, 1080}, {1024, 768}, {768, 1024}};
    float pillUpright = 0.0f, buttonUpright = 0.0f;
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        engine::Screen::setSize(w, h);
        run.frames(2);
        EXPECT_EQ(menuOf(run).landscape(), w > h);
        const engine::UiRect screen{0, 0, static_cast<float>(w), static_cast<float>(h)};
        const engine::UiRect runner = runnerOnScreen(run);
        // A runner with no drawn parts has negative sizes that nothing overlaps, so without these
        // two checks the overlap tests would pass on nothing.
        ASSERT_GT(runner.width, 0.0f);
        ASSERT_GT(runner.height, 0.0f);
        std::vector<engine::UiRect> boxes;
        for (const char* name : names) {
            engine::RectTransform* rt = part(run, name);
            ASSERT_NE(rt, nullptr) << name;
            const engine::UiRect r = rt->screenBounds();
            // The rectangle is upright, so two opposite corners inside the screen put all of it
            // inside.
            EXPECT_TRUE(screen.contains(r.min()) && screen.contains(r.max())) << name;
            EXPECT_FALSE(overlap(r, runner)) << name;
            // One box is stored per name in the same order, so boxes[i] belongs to names[i], and
            // each pair is compared once.
            for (size_t i = 0; i < boxes.size(); ++i)
                EXPECT_FALSE(overlap(r, boxes[i])) << name << " over " << names[i];
            boxes.push_back(r);
        }
        const float pill = part(run, "CoinPill")->screenBounds().height;
        const float button = part(run, "MISSIONS")->screenBounds().height;
        if (w == 540) pillUpright = pill, buttonUpright = button;
        if (w == 960) {
            // The 5 % margin is far narrower than a shrink to 540/960, about 56 %, which would
            // fail here.
            EXPECT_NEAR(pill, pillUpright, 0.05f * pillUpright);
            EXPECT_NEAR(button, buttonUpright, 0.05f * buttonUpright);
            // Lying, the buttons stand at the sides, not in a row under the runner.
            EXPECT_LT(part(run, "MISSIONS")->screenBounds().xMax(), runner.x);
            EXPECT_GT(part(run, "SETTINGS")->screenBounds().x, runner.xMax());
        }
    }
    // Turned upright again, the row comes back.
    engine::Screen::setSize(540, 960);
    run.frames(2);
    EXPECT_FALSE(menuOf(run).landscape());
    // Equal y within half a pixel means that the first and last buttons share a row again.
    EXPECT_NEAR(part(run, "MISSIONS")->screenBounds().y, part(run, "SETTINGS")->screenBounds().y,
                0.5f);
}

// Titles, buttons and counters are display text and reach the painter so;
// what is read as sentences stays in the body face.
TEST(MainMenu, TitlesButtonsAndCountersAskThePainterForTheDisplayFace) {
    GameSceneFixture run;
    run.frames(2);
    MessageDialog* dlg = MessageDialog::show("Emin misin?", "EVET", "HAYIR", "ÇIKIŞ");
    // The draw list is built only after these frames, with the dialog open over the menu.
    run.frames(30);
    ASSERT_TRUE(dlg && dlg->titleText);
    engine::Text* button =
        menuOf(run).buttons.at(0)->gameObject().GetComponentInChildren<engine::Text>();
    ASSERT_NE(button, nullptr);
    const engine::Text* display[] = {menuOf(run).coinText.get(), menuOf(run).akbilText.get(),
                                     menuOf(run).hiscoreText.get(), button, dlg->titleText.get()};
    const engine::Text* body[] = {dlg->messageText.get(), part(run, "BestPill")
                                                              ->transform()
                                                              .Find("HIGH_SCORE")
                                                              ->gameObject()
                                                              .GetComponent<engine::Text>()};

    engine::UiPainterGL painter;
    ASSERT_TRUE(painter.hasFont());
    const std::string& displayFace = painter.facePath(engine::FontRole::Display, false);
    const engine::UiDrawList& list = engine::UiSystem::get().buildDrawList();
    // Matches by address, so it finds this very Text and not another with the same words. A
    // display text missing from the list yields "not drawn", which is no face path and fails the
    // comparison.
    auto drawnFace = [&](const engine::Text* t) -> std::string {
        for (const engine::UiDrawItem& item : list.items)
            if (item.kind == engine::UiDrawKind::Text && &item.text() == t)
                return painter.facePath(item.text());
        return "not drawn";
    };
    for (const engine::Text* t : display)
        EXPECT_EQ(drawnFace(t), displayFace) << t->gameObject().name();
    for (const engine::Text* t : body)
        EXPECT_NE(drawnFace(t), displayFace) << t->gameObject().name();
    // The prompt is checked by the role it asks for, not by way of the draw list.
    const engine::Text* prompt =
        part(run, kPlayPromptName)->gameObject().GetComponent<engine::Text>();
    EXPECT_EQ(prompt->role, engine::FontRole::Display);
}
