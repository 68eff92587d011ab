/*
 * Checks how anchors, pivot, offsets, scale and rotation turn into rectangles, in canvas units and
 * in screen pixels. Both have their origin at the bottom left with y going up, so an anchor of y =
 * 1 is the top edge. Elements are placed under a canvas or under each other, then their bounds are
 * read back, also after a parent has changed. The last tests vary the screen size, on which the
 * canvas size and its scale factor depend.
 */
#include <gtest/gtest.h>

#include "support/UiFixture.h"

using namespace engine;

namespace {
void expectRect(const UiRect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_NEAR(r.x, x, 0.01f) << what;
    EXPECT_NEAR(r.y, y, 0.01f) << what;
    EXPECT_NEAR(r.width, w, 0.01f) << what;
    EXPECT_NEAR(r.height, h, 0.01f) << what;
}
}  // namespace

TEST(RectTransform, AnchorsPivotsAndOffsetsPlaceRectanglesOnTheReferenceCanvas) {
    UiFixture ui;  // 1080 x 1920 canvas
    struct Case {
        const char* what;
        UiPlace place;
        UiRect expected;  // canvas units
    };
    // Two of them traced: the timer's pivot is at (0 + 130, 1920 - 400) = (130, 1520), and half
    // its size of 200 to the left and down gives (30, 1420). On a stretched axis the size is added
    // to the parent's: the top strip is 1080 - 64 = 1016 wide.
    const Case cases[] = {
        {"centred dialog panel", UiPlace::center({0, 0}, {800, 714}), {140, 603, 800, 714}},
        {"top-left corner, pivot at the corner",
         UiPlace::at({0, 1}, {40, -240}, {160, 160}),
         {40, 1520, 160, 160}},
        {"timer widget: top-left anchor, centred pivot",
         {{0, 1}, {0, 1}, {0.5f, 0.5f}, {130, -400}, {200, 200}},
         {30, 1420, 200, 200}},
        {"stretched with offsets", UiPlace::stretch({32, 332}, {-32, -182}), {32, 332, 1016, 1406}},
        {"top strip, pivot on its top edge",
         {{0, 1}, {1, 1}, {0.5f, 1}, {0, -32}, {-64, 150}},
         {32, 1738, 1016, 150}},
        {"bottom-right button",
         {{1, 0}, {1, 0}, {1, 0}, {-212, 32}, {376, 180}},
         {492, 32, 376, 180}},
    };
    for (const auto& c : cases) {
        GameObject* go = ui::makeElement(ui.canvasObject, c.what, c.place);
        const UiRect& e = c.expected;
        expectRect(go->GetComponent<RectTransform>()->canvasBounds(), e.x, e.y, e.width, e.height,
                   c.what);
    }
}

TEST(RectTransform, OffsetSettersMoveOneCornerAndChildrenFollowTheirParent) {
    UiFixture ui;
    GameObject* panel =
        ui::makeElement(ui.canvasObject, "Panel", UiPlace::center({0, 0}, {800, 714}));
    GameObject* message =
        ui::makeElement(panel, "Message", UiPlace::stretch({32, 332}, {-32, -182}));
    auto* rt = message->GetComponent<RectTransform>();
    // rect() is relative to the element's own pivot, here its centre: 800 - 64 = 736 wide and 714
    // - 332 - 182 = 200 high, so it starts at (-368, -100).
    expectRect(rt->rect(), -368, -100, 736, 200, "message area");

    // The panel starts at (140, 603), so the message stays at (172, 935) and its height becomes
    // 714 - 332 - 32 = 350.
    rt->setOffsetMax({-32, -32});  // the top edge moves up, the bottom stays
    EXPECT_EQ(rt->offsetMin(), glm::vec2(32, 332));
    expectRect(rt->canvasBounds(), 172, 935, 736, 350, "taller message area");

    // Growing the panel grows the stretched child with it.
    panel->GetComponent<RectTransform>()->setSizeDelta({800, 1000});
    EXPECT_NEAR(rt->rect().height, 1000 - 332 - 32, 0.01f);

    // Scale and rotation act about the pivot and reach the children.
    panel->GetComponent<RectTransform>()->setLocalScale({0.5f, 0.5f, 1.0f});
    // The panel's centre stays at (540, 960); half of 800 x 1000 around it starts at (340, 710).
    expectRect(panel->GetComponent<RectTransform>()->canvasBounds(), 340, 710, 400, 500,
               "half size");
    EXPECT_NEAR(rt->canvasBounds().width, 368, 0.01f);
    // Scale is reset first, so that the turned bounds show rotation alone: 800 x 1000 becomes 1000
    // x 800 about the same centre.
    panel->GetComponent<RectTransform>()->setLocalScale({1, 1, 1});
    panel->GetComponent<RectTransform>()->setRotationZ(90.0f);
    expectRect(panel->GetComponent<RectTransform>()->canvasBounds(), 40, 560, 1000, 800, "turned");
}

TEST(RectTransform, StretchedBackdropCoversTheScreenAndParkedPanelsStayOffItAtEveryAspect) {
    const glm::ivec2 screens[] = {{720, 1280},  {1080, 1920}, {1080, 2340}, {1440, 3200},
                                  {1536, 2048}, {600, 1024},  {2048, 1536}};
    for (const glm::ivec2 s : screens) {
        // A new fixture for each screen, as the canvas takes its size from it.
        UiFixture ui(s.x, s.y);
        const std::string at = std::to_string(s.x) + "x" + std::to_string(s.y);
        // The whole reference area always fits.
        EXPECT_GE(ui.canvas->size().x, 1080.0f - 0.01f) << at;
        EXPECT_GE(ui.canvas->size().y, 1920.0f - 0.01f) << at;

        GameObject* backdrop = ui::makeElement(ui.canvasObject, "Backdrop", UiPlace::stretch());
        expectRect(backdrop->GetComponent<RectTransform>()->screenBounds(), 0, 0, float(s.x),
                   float(s.y), at.c_str());

        for (const glm::vec2 size : {glm::vec2(800, 714), glm::vec2(1000, 1600)}) {
            GameObject* panel =
                ui::makeElement(ui.canvasObject, "Panel", UiPlace::center({0, 2000}, size));
            auto* rt = panel->GetComponent<RectTransform>();
            // The tightest case is 1440 x 3200 with the 1600 high panel: the canvas is 2400 high,
            // and the panel's lower edge is at 1200 + 2000 - 800 = 2400, exactly the top of the
            // screen. A taller panel or a smaller offset would show there.
            EXPECT_GE(rt->screenBounds().y, float(s.y))
                << at << " panel " << size.y << " at y 2000";
            rt->setAnchoredPosition({0, 0});
            const UiRect on = rt->screenBounds();
            EXPECT_TRUE(on.x >= 0 && on.y >= 0 && on.xMax() <= s.x + 0.01f &&
                        on.yMax() <= s.y + 0.01f)
                << at << " panel " << size.y << " at y 0";
        }
    }
}

TEST(RectTransform, ScreenAndCanvasUnitsConvertBothWays) {
    UiFixture ui(1080, 2340);
    // The smaller ratio decides: 1080 / 1080 = 1 against 2340 / 1920 = 1.21875. That keeps the
    // whole reference area on the screen.
    EXPECT_FLOAT_EQ(ui.canvas->scaleFactor(), 1.0f);
    EXPECT_EQ(ui.canvas->size(), glm::vec2(1080, 2340));
    ui.canvas->scaleMode = Canvas::ScaleMode::MatchWidthOrHeight;
    // With height alone deciding, the scale is 1.21875 and the canvas is 1920 units high, so the
    // screen's middle at 1170 pixels is 960 units.
    ui.canvas->matchWidthOrHeight = 1.0f;  // height
    EXPECT_NEAR(ui.canvas->scaleFactor(), 2340.0f / 1920.0f, 1e-5f);
    const glm::vec2 p = ui.canvas->screenToCanvas({540, 1170});
    EXPECT_NEAR(ui.canvas->canvasToScreen(p).x, 540, 1e-3f);
    EXPECT_NEAR(p.y, 960, 1e-3f);
}
