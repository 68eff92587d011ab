#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "support/UiFixture.h"

using namespace engine;

namespace {
// Records what the game sees of the touches.
struct GameTouches : Component {
    int began = 0;
    void Update() override {
        for (int i = 0; i < Input::touchCount(); ++i)
            if (Input::GetTouch(i).phase == TouchPhase::Began) ++began;
    }
};

struct Clicks {
    std::vector<std::string> log;
    Button* button(GameObject* parent, const std::string& name, UiPlace place) {
        Button* b = ui::makeButton(parent, name, place, {1, 1, 1, 1}, name, 40);
        b->onClick.AddListener([this, name] { log.push_back(name); });
        return b;
    }
};

struct InputFixture : UiFixture {
    InputFixture() { game = GameObject::Create("Game")->AddComponent<GameTouches>(); }
    GameTouches* game = nullptr;
    Clicks clicks;
};
}  // namespace

TEST(UiInput, TapsReachTheTopmostElementAndBackdropsBlockWhatLiesBeneath) {
    InputFixture ui;
    ui.clicks.button(ui.canvasObject, "Lower", UiPlace::center({0, 0}, {400, 200}));
    ui.clicks.button(ui.canvasObject, "Upper", UiPlace::center({150, 0}, {400, 200}));

    ui.tapCanvas({640, 960});   // both cover this point; the later sibling is on top
    ui.tapCanvas({400, 960});   // only the lower one is here
    ui.tapCanvas({540, 1500});  // nothing: the game's
    EXPECT_EQ(ui.clicks.log, (std::vector<std::string>{"Upper", "Lower"}));
    EXPECT_EQ(ui.game->began, 1);

    // Decorations without raycastTarget let taps through.
    ui::makeImage(ui.canvasObject, "Decoration", UiPlace::stretch(), {0, 0, 0, 0.2f});
    ui.tapCanvas({400, 960});
    EXPECT_EQ(ui.clicks.log.size(), 3u);

    // A full-screen backdrop takes every tap, even while transparent; neither
    // the buttons nor the game get it.
    Image* backdrop =
        ui::makeImage(ui.canvasObject, "Backdrop", UiPlace::stretch(), {0, 0, 0, 0}, true);
    ui.tapCanvas({400, 960});
    ui.tapCanvas({540, 1500});
    EXPECT_EQ(ui.clicks.log.size(), 3u);
    EXPECT_EQ(ui.game->began, 1);

    // Deactivated, or in a group that lets taps through, it blocks nothing.
    backdrop->gameObject().SetActive(false);
    ui.tapCanvas({400, 960});
    backdrop->gameObject().SetActive(true);
    backdrop->gameObject().AddComponent<CanvasGroup>()->blocksRaycasts = false;
    ui.tapCanvas({400, 960});
    EXPECT_EQ(ui.clicks.log,
              (std::vector<std::string>{"Upper", "Lower", "Lower", "Lower", "Lower"}));
}

TEST(UiInput, DisabledWidgetsBlockWithoutClickingAndAClickNeedsTheFingerToLiftOnIt) {
    InputFixture ui;
    Button* b = ui.clicks.button(ui.canvasObject, "B", UiPlace::center({0, 0}, {400, 200}));
    b->interactable = false;
    ui.tap(&b->gameObject());
    EXPECT_TRUE(ui.clicks.log.empty());
    EXPECT_EQ(ui.game->began, 0);

    b->interactable = true;
    auto* group = ui.canvasObject->AddComponent<CanvasGroup>();
    group->interactable = false;
    ui.tap(&b->gameObject());
    EXPECT_TRUE(ui.clicks.log.empty());
    group->interactable = true;

    // Pressed, then dragged off before lifting: no click, and the game never sees the finger.
    ui.app.drag(ui.centerOf(&b->gameObject()), ui.toScreen({540, 1600}), 3);
    ui.app.step(2);
    EXPECT_TRUE(ui.clicks.log.empty());
    EXPECT_EQ(ui.game->began, 0);

    // Scaled to nothing (a dialog before it opens) it takes no taps.
    ui::rectOf(&b->gameObject())->setLocalScale({0, 0, 0});
    ui.tap(ui.canvasObject);
    EXPECT_TRUE(ui.clicks.log.empty());
    EXPECT_EQ(ui.game->began, 1);
}

TEST(UiInput, ScrollListFollowsDragsStaysClampedAndClipsItsRows) {
    InputFixture ui;
    Image* view = ui::makeImage(ui.canvasObject, "List", UiPlace::center({0, 0}, {600, 500}),
                                {1, 1, 1, 1}, true);
    auto* list = view->gameObject().AddComponent<ScrollList>();
    GameObject* content = ui::makeElement(&view->gameObject(), "Content",
                                          {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* layout = content->AddComponent<LayoutGroup>();
    layout->stretchCross = true;
    layout->fitContent = true;
    std::vector<Button*> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(ui.clicks.button(content, "Row" + std::to_string(i),
                                        UiPlace::at({0, 1}, {0, 0}, {0, 100})));
    list->content = ui::rectOf(content);
    ui.app.step();
    auto* c = ui::rectOf(content);
    EXPECT_NEAR(c->rect().height, 2000.0f, 0.01f);
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 1.0f);

    // Row 7 lies below the viewport, clipped: a tap where it would be reaches the game.
    ui.tapAt(ui.centerOf(&rows[7]->gameObject()));
    EXPECT_TRUE(ui.clicks.log.empty());
    EXPECT_EQ(ui.game->began, 1);

    // Drag up 300 units, starting on a row: the content follows and the row is not clicked.
    const glm::vec2 start = ui.toScreen({540, 800});
    ui.app.drag(start, start + ui.toScreen({0, 300}), 4);
    ui.app.step(2);
    EXPECT_NEAR(c->anchoredPosition().y, 300.0f, 0.05f);
    EXPECT_TRUE(ui.clicks.log.empty());
    EXPECT_EQ(ui.game->began, 1);

    // Far past the end it stops with the last row at the bottom edge; back past the top, at the
    // top.
    ui.app.drag(start, start + ui.toScreen({0, 5000}), 4);
    ui.app.step(2);
    EXPECT_NEAR(c->anchoredPosition().y, 1500.0f, 0.05f);
    EXPECT_NEAR(list->verticalNormalizedPosition(), 0.0f, 1e-4f);
    ui.tapAt(ui.centerOf(&rows[19]->gameObject()));
    EXPECT_EQ(ui.clicks.log, std::vector<std::string>{"Row19"});
    ui.app.drag(start, start - ui.toScreen({0, 5000}), 4);
    ui.app.step(2);
    EXPECT_NEAR(c->anchoredPosition().y, 0.0f, 0.05f);

    list->setVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(c->anchoredPosition().y, 750.0f, 0.05f);
}

TEST(UiInput, TogglesFlipAndGroupsKeepOneOn) {
    InputFixture ui;
    auto* group = ui.canvasObject->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 2; ++i) {
        Image* box = ui::makeImage(ui.canvasObject, "T" + std::to_string(i),
                                   UiPlace::center({-300.0f + 600.0f * i, 0}, {200, 200}),
                                   {1, 1, 1, 1}, true);
        auto* t = box->gameObject().AddComponent<Toggle>();
        t->graphic = ui::makeImage(&box->gameObject(), "Check", UiPlace::stretch(), {0, 0, 0, 1});
        t->onValueChanged.AddListener(
            [&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggles.push_back(t);
    }
    ui.app.step();
    EXPECT_FALSE(toggles[0]->graphic->enabled());

    ui.tap(&toggles[0]->gameObject());
    ui.tap(&toggles[0]->gameObject());
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-"}));

    changes.clear();
    toggles[0]->setGroup(group);
    toggles[1]->setGroup(group);
    ui.tap(&toggles[0]->gameObject());
    ui.tap(&toggles[1]->gameObject());
    ui.tap(&toggles[1]->gameObject());  // the one that is on stays on
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "1+"}));
    EXPECT_EQ(group->activeToggle(), toggles[1]);
    EXPECT_TRUE(toggles[1]->graphic->enabled());
    EXPECT_FALSE(toggles[0]->graphic->enabled());
}

TEST(UiInput, TextFieldsTakeTypingWhileFocusedWithFilterAndLimit) {
    InputFixture ui;
    auto makeField = [&](const std::string& name, float y) {
        Image* bg = ui::makeImage(ui.canvasObject, name, UiPlace::center({0, y}, {700, 120}),
                                  {1, 1, 1, 1}, true);
        auto* f = bg->gameObject().AddComponent<InputField>();
        f->textComponent = ui::makeText(&bg->gameObject(), "Text", UiPlace::stretch(), "", 40);
        f->placeholder = ui::makeText(&bg->gameObject(), "Hint", UiPlace::stretch(), "...", 40);
        return f;
    };
    InputField* phone = makeField("Phone", 300);
    phone->contentType = InputField::ContentType::Digits;
    phone->characterLimit = 10;
    InputField* name = makeField("Name", -300);
    std::vector<std::string> ended;
    phone->onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
    UiSystem& sys = UiSystem::get();

    sys.typeText("123");  // nothing focused: typing goes nowhere
    EXPECT_EQ(phone->text(), "");
    ui.tap(&phone->gameObject());
    EXPECT_TRUE(sys.wantsTextInput());
    sys.typeText("0 (532) 4a5-6");
    EXPECT_EQ(phone->text(), "0532456");
    EXPECT_FALSE(phone->placeholder->enabled());
    sys.typeText("789012");
    EXPECT_EQ(phone->text(), "0532456789");  // ten digits at most
    EXPECT_EQ(phone->textComponent->text(), "0532456789");

    // A tap on another field moves the focus and ends the edit once.
    ui.tap(&name->gameObject());
    EXPECT_EQ(ended, std::vector<std::string>{"0532456789"});
    sys.typeText("Çağrı <b>");
    sys.eraseBackward();
    EXPECT_EQ(name->text(), "Çağrı <b");
    name->setText("Ş");
    sys.eraseBackward();  // a Turkish letter goes in one press
    EXPECT_EQ(name->text(), "");
    EXPECT_TRUE(name->placeholder->enabled());

    // A tap on the game ends editing; the game gets that finger.
    ui.tapCanvas({540, 1800});
    EXPECT_FALSE(sys.wantsTextInput());
    EXPECT_EQ(ui.game->began, 1);
}
