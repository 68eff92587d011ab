/*
 * Shows message dialogs in a small frontend app, advances time and checks their layout, animation
 * and handlers. Each test calls show(), which returns the dialog so that handlers can be chained
 * onto it, then lets runFor() play the opening. A click or tap starts the closing, and the
 * handlers run only when that has ended and the dialog is destroyed. From then on the raw pointer
 * must not be used, so the tests keep a Ref beside it, which turns false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/frontend/MessageDialog.h"
#include "support/FrontendFixture.h"

using namespace engine;

namespace {
// Relies on the label being a direct child of its button; cancelButton() does the same.
GameObject* okButton(MessageDialog* d) {
    return d->okText->gameObject().parentObject();
}
GameObject* cancelButton(MessageDialog* d) {
    return d->cancelText->gameObject().parentObject();
}
// A message of n lines at the template's 736-unit width (52-unit text: 25 characters a line).
std::string lines(int n) {
    // Joined without a trailing break, so n words make n lines; at five characters each, none
    // wraps at 25. The std::string is what makes + join text instead of adding to a pointer.
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::string("satır");
    return s;
}
// 62.4 units, so ten lines are 624 high.
float lineHeight() {
    return 1.2f * 52.0f;
}
}  // namespace

TEST(MessageDialog, OneButtonSitsMidRowAndPanelHeightFollowsMessageAndTitle) {
    FrontendFixture ui;
    MessageDialog* d = MessageDialog::show("Tek düğme", "OK", "", "ALERT");
    ASSERT_TRUE(d);
    EXPECT_FALSE(cancelButton(d)->activeSelf());
    EXPECT_EQ(ui::rectOf(okButton(d))->anchoredPosition(), glm::vec2(-212, 32));
    // At scale 0 the panel's children collapse onto its pivot and their positions say nothing, so
    // the centres are compared once it has opened.
    ui.app.runFor(0.5);
    EXPECT_NEAR(ui::rectOf(okButton(d))->canvasBounds().center().x,
                d->insideRect->canvasBounds().center().x, 0.01f);

    struct Case {
        int messageLines;
        bool title;
        float height;
    };
    // Ten lines give 624 + 514 = 1138 with a title and 624 + 364 = 988 without. Three titled lines
    // would need 701.2 and four untitled ones 613.6, so both are raised to 714.
    const Case cases[] = {
        {1, true, 714},                        // a short message: the minimum
        {3, true, 714},                        // 187 high: still under 200
        {10, true, 10 * lineHeight() + 514},   // grows with the message
        {10, false, 10 * lineHeight() + 364},  // 150 shorter without a title
        {4, false, 714},                       // but never under 714
    };
    for (const auto& c : cases) {
        MessageDialog* m =
            MessageDialog::show(lines(c.messageLines), "YES", "NO", c.title ? "ALERT" : "");
        // Read straight after show(), with no frame in between: the panel has to be sized within
        // that call.
        EXPECT_NEAR(m->insideRect->sizeDelta().y, c.height, 0.01f) << c.messageLines << " lines";
        EXPECT_EQ(m->insideRect->sizeDelta().x, 800.0f);
        EXPECT_TRUE(cancelButton(m)->activeSelf());
        // The title's parent object is switched off as well, not just its text left empty.
        EXPECT_EQ(m->titleText->gameObject().parentObject()->activeSelf(), c.title);
        if (!c.title) {
            // The message takes the title's place.
            EXPECT_EQ(ui::rectOf(m->messageText->gameObject().parentObject())->offsetMax(),
                      glm::vec2(-32, -32));
        }
    }
}

TEST(MessageDialog, OpensAndClosesOnRealTimeAndRunsItsHandlersOnceAfterLeaving) {
    FrontendFixture ui;
    // Scaled time stands still from here, so the opening and closing below can only finish on
    // unscaled time.
    Time::setTimeScale(0.0f);  // the game is paused
    int ok = 0, cancel = 0;
    // The two OK handlers add 1 and 10, so 11 means that both ran exactly once; a second run would
    // make 22.
    MessageDialog* d = MessageDialog::show("Emin misin?", "YES", "NO", "ALERT")
                           ->onOkSelected([&] { ++ok; })
                           ->onOkSelected([&] { ok += 10; })
                           ->onCancelSelected([&] { ++cancel; });
    Ref<MessageDialog> ref = d;
    EXPECT_EQ(d->insideRect->localScale().x, 0.0f);
    EXPECT_EQ(d->bgrImage->color.a, 0.0f);
    ui.app.runFor(0.35);
    EXPECT_FLOAT_EQ(d->insideRect->localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(d->bgrImage->color.a, 0.5f);

    // OK and cancel in the same frame: the first press decides, once.
    d->okClicked();
    d->cancelClicked();
    ui.app.runFor(0.2);
    EXPECT_EQ(ok, 0);  // still leaving the screen
    ASSERT_TRUE(ref);
    EXPECT_LT(d->insideRect->localScale().x, 1.0f);
    ui.app.runFor(0.2);
    EXPECT_EQ(ok, 11);
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(MessageDialog::m_instance);
    // Another second shows that no handler fires late or again.
    ui.app.runFor(1.0);
    EXPECT_EQ(ok, 11);
}

TEST(MessageDialog, StackedDialogsEachRunOnlyTheirOwnHandlers) {
    FrontendFixture ui;
    std::vector<std::string> log;
    MessageDialog* older = MessageDialog::show("Birinci", "OK", "CANCEL", "")
                               ->onOkSelected([&] { log.push_back("older ok"); })
                               ->onCancelSelected([&] { log.push_back("older cancel"); });
    MessageDialog* newer = MessageDialog::show("İkinci", "OK", "CANCEL", "")
                               ->onOkSelected([&] { log.push_back("newer ok"); })
                               ->onCancelSelected([&] { log.push_back("newer cancel"); });
    Ref<MessageDialog> olderRef = older, newerRef = newer;
    ASSERT_NE(older, newer);
    EXPECT_EQ(MessageDialog::m_instance, newer);
    // Both under the canvas, the newer one last: drawn on top, and it takes the taps.
    ASSERT_EQ(older->gameObject().parentObject(), ui.canvasObject);
    // The last child is drawn last.
    EXPECT_EQ(ui.canvasObject->children().back().get(), &newer->gameObject());
    ui.app.runFor(0.4);

    ui.tap(cancelButton(newer));  // the older dialog's cancel button lies right beneath
    ui.app.runFor(0.4);
    EXPECT_EQ(log, std::vector<std::string>{"newer cancel"});
    EXPECT_FALSE(newerRef);
    ASSERT_TRUE(olderRef);

    // The older dialog must still work after the newer one has closed, and add only its own entry.
    ui.tap(okButton(older));
    ui.app.runFor(0.4);
    EXPECT_EQ(log, (std::vector<std::string>{"newer cancel", "older ok"}));
    EXPECT_FALSE(olderRef);
}

TEST(MessageDialog, BackdropBlocksTheScreenBeneathAndAReopenedDialogIsNew) {
    FrontendFixture ui;
    int beneath = 0;
    // The button reaches from 600 to 800 units below the canvas centre, while the panel is only
    // 714 high, so the tap is meant for the backdrop and not the panel.
    Button* b = ui::makeButton(ui.canvasObject, "Play", UiPlace::center({0, -700}, {400, 200}),
                               {1, 1, 1, 1}, "", 40);
    b->onClick.AddListener([&] { ++beneath; });
    MessageDialog* d = MessageDialog::show("Engel", "OK", "", "");
    Ref<MessageDialog> first = d;
    ui.app.runFor(0.4);
    ui.tap(&b->gameObject());
    EXPECT_EQ(beneath, 0);

    d->okClicked();
    ui.app.runFor(0.4);
    EXPECT_FALSE(first);
    // The same tap now gets through, which shows that the dialog was what stopped it before.
    ui.tap(&b->gameObject());
    EXPECT_EQ(beneath, 1);

    MessageDialog* again = MessageDialog::show("Yine", "OK", "", "");
    EXPECT_FALSE(cancelButton(again)->activeSelf());
    EXPECT_EQ(again->gameObject().name(), "MessageDialog");
    EXPECT_FALSE(again->isHiding);
}
