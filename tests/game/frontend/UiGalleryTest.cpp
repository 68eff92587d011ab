/*
 * Loads the widget gallery in a headless app and checks its widgets, the Turkish texts of the
 * dialog above them, and two taps. The first tap closes the dialog, and the second then reaches
 * the counter button.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "game/frontend/FrontendTemplates.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/UiGallery.h"
#include "support/UiFixture.h"

using namespace engine;

TEST(UiGallery, ShowsEveryWidgetUnderATurkishDialogThatClosesOnTap) {
    HeadlessApp app;
    registerFrontendTemplates();
    app.loadScene(UiGallery::kSceneName);
    app.runFor(0.5);
    GameObject* canvas = GameObject::Find("Canvas");
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->GetComponentInChildren<Toggle>());
    EXPECT_TRUE(canvas->GetComponentInChildren<ScrollList>());
    EXPECT_TRUE(canvas->GetComponentInChildren<InputField>());
    EXPECT_TRUE(canvas->GetComponentInChildren<RawImage>());
    MessageDialog* d = MessageDialog::m_instance.get();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->okText->text(), "EVET");
    EXPECT_EQ(d->cancelText->text(), "HAYIR");
    EXPECT_EQ(d->titleText->text(), "ÇIKIŞ");
    EXPECT_GT(UiSystem::get().buildDrawList().items.size(), 40u);

    // The Ref turns false once the dialog is destroyed, while the plain pointer d would dangle.
    Ref<MessageDialog> ref = d;
    // The tap aims at the centre of the label's parent object and goes through the app's input,
    // not straight to a handler.
    app.tap(UiFixture::centerOf(d->okText->gameObject().parentObject()));
    app.runFor(0.5);
    EXPECT_FALSE(ref);
    auto* gallery = canvas->GetComponent<UiGallery>();
    app.tap(UiFixture::centerOf(GameObject::Find("CountButton")));
    app.step();
    EXPECT_EQ(gallery->clicks, 1);
    EXPECT_EQ(gallery->counterText->text(), "1");
}
