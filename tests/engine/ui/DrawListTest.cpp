/*
 * Builds small canvases and checks the flat list of items the UI system hands to a painter. The
 * order of the list is the order of drawing, so later items cover earlier ones. Each item carries
 * its final state: corners in pixels, a colour with group alpha and tint worked in, and a clip
 * rectangle where one applies. The list is built after the whole hierarchy is set up, since it
 * reflects the state at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "support/UiFixture.h"

using namespace engine;

namespace {
// Reduces the list to object names, so that order and omissions show in one comparison.
std::vector<std::string> names(const UiDrawList& list) {
    std::vector<std::string> out;
    for (const auto& item : list.items) out.push_back(item.graphic->gameObject().name());
    return out;
}
}  // namespace

TEST(UiDrawList, DrawsInSiblingOrderParentsFirstAndCanvasesBySortingOrder) {
    UiFixture ui;
    Image* a = ui::makeImage(ui.canvasObject, "A", UiPlace::stretch(), {1, 0, 0, 1});
    ui::makeText(&a->gameObject(), "A1", UiPlace::stretch(), "yazı", 40);
    ui::makeImage(&a->gameObject(), "A2", UiPlace::stretch(), {0, 1, 0, 1});
    ui::makeImage(ui.canvasObject, "B", UiPlace::stretch(), {0, 0, 1, 1});
    ui::makeImage(ui.canvasObject, "Invisible", UiPlace::stretch(), {0, 0, 1, 0});
    // Created after the main canvas but sorted by number: 10 lands on top of it, and -1 below goes
    // underneath. The image with zero alpha gets no item at all.
    GameObject* overlay = ui::makeCanvas("Overlay", 10);
    ui::makeImage(overlay, "O", UiPlace::stretch(), {1, 1, 1, 1});
    GameObject* under = ui::makeCanvas("Under", -1);
    ui::makeImage(under, "U", UiPlace::stretch(), {1, 1, 1, 1});

    const UiDrawList& list = UiSystem::get().buildDrawList();
    EXPECT_EQ(names(list), (std::vector<std::string>{"U", "A", "A1", "A2", "B", "O"}));
    EXPECT_EQ(list.items[2].kind, UiDrawKind::Text);
    EXPECT_EQ(list.items[2].text().text(), "yazı");
    // Corners in pixels: the default screen is 720 x 1280.
    EXPECT_EQ(list.items[1].corners[0], glm::vec2(0, 0));
    EXPECT_EQ(list.items[1].corners[2], glm::vec2(720, 1280));
    EXPECT_NEAR(list.items[1].pixelScale, 720.0f / 1080.0f, 1e-5f);
}

TEST(UiDrawList, GroupAlphaDisabledTintAndListClipping) {
    UiFixture ui;
    Image* panel = ui::makeImage(ui.canvasObject, "Panel", UiPlace::center({0, 0}, {600, 300}),
                                 {1, 1, 1, 0.8f});
    panel->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    Button* b = ui::makeButton(&panel->gameObject(), "Button", UiPlace::center({0, 0}, {200, 100}),
                               {1, 1, 1, 1}, "", 20);
    b->interactable = false;
    panel->gameObject().AddComponent<ScrollList>();  // clips what lies below it

    const UiDrawList& list = UiSystem::get().buildDrawList();
    ASSERT_EQ(names(list), (std::vector<std::string>{"Panel", "Button", "ButtonText"}));
    // The panel's own alpha times the group's: 0.8 * 0.5 = 0.4. The children below get the group's
    // 0.5 but not the panel's 0.8.
    EXPECT_NEAR(list.items[0].color.a, 0.4f, 1e-6f);
    EXPECT_FALSE(list.items[0].clipped);
    // The disabled tint darkens and fades the button's own image, not its caption.
    EXPECT_NEAR(list.items[1].color.r, b->disabledColor.r, 1e-6f);
    EXPECT_NEAR(list.items[1].color.a, 0.5f * b->disabledColor.a, 1e-6f);
    EXPECT_NEAR(list.items[2].color.a, 0.5f, 1e-6f);
    ASSERT_TRUE(list.items[1].clipped);
    // The clip is the list's own rectangle in screen pixels; the panel that carries the list is
    // not clipped by it.
    const UiRect expected = ui::rectOf(&panel->gameObject())->screenBounds();
    EXPECT_NEAR(list.items[1].clip.x, expected.x, 1e-3f);
    EXPECT_NEAR(list.items[1].clip.width, expected.width, 1e-3f);
}
