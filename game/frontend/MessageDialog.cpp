/*
 * Builds the message box, fills it and animates it in and out. show makes a dialog through
 * getInstance and hands the texts to showClass, which sizes the panel and starts the opening
 * tweens. Handlers are added to the returned dialog and wait there until a button press enters
 * close. That shrinks and fades the dialog, after which finishClose destroys it and runs the
 * handlers of the pressed button. showClass hides and moves the parents of the texts that
 * buildTemplate made, so the two must change together.
 */
#include "game/frontend/MessageDialog.h"

#include <algorithm>

#include "engine/core/Templates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"

using namespace engine;

namespace {
const UiColor kBackdrop{0.0f, 0.0f, 0.0f, 0.5f};
const UiColor kPanel{0.98f, 0.96f, 0.92f, 1.0f};
const UiColor kInk{0.16f, 0.14f, 0.2f, 1.0f};
const UiColor kOk{0.2f, 0.66f, 0.33f, 1.0f};
const UiColor kCancel{0.82f, 0.27f, 0.24f, 1.0f};
// The button row: two 376-wide buttons 16 in from the sides, 32 up.
constexpr glm::vec2 kButtonSize{376.0f, 180.0f};
}  // namespace

void MessageDialog::buildTemplate(GameObject& root) {
    root.AddComponent<RectTransform>()->stretchToParent();
    auto* dlg = root.AddComponent<MessageDialog>();

    dlg->bgrImage = ui::makeImage(&root, "Background", UiPlace::stretch(), kBackdrop, true);

    Image* panel = ui::makeImage(&root, "InsidePanel",
                                 UiPlace::center({0, 0}, {kWidth, kMinHeight}), kPanel, true);
    panel->sprite = "panel";
    dlg->insideRect = panel->rectTransform();
    GameObject* p = &panel->gameObject();

    // Hangs from the panel's top edge, 32 down and 150 tall, so it ends 182 below the top, which
    // is the message area's upper inset.
    GameObject* title = ui::makeElement(p, "TitleContainer",
                                        {{0, 1}, {1, 1}, {0.5f, 1}, {0, -32}, {-64, kTitleHeight}});
    dlg->titleText = ui::makeText(title, "TitleText", UiPlace::stretch(), "", 64,
                                  TextAnchor::MiddleCenter, kInk);
    dlg->titleText->role = engine::FontRole::Display;

    // The lower inset of 332 clears the buttons, whose tops are at 32 + 180 = 212. Both insets add
    // up to 332 + 182 = 514, the value of kChromeHeight, so a change here has to be made there
    // too.
    GameObject* message =
        ui::makeElement(p, "MessageContainer", UiPlace::stretch({32, 332}, {-32, -182}));
    dlg->messageText = ui::makeText(message, "MessageText", UiPlace::stretch(), "", 52,
                                    TextAnchor::MiddleCenter, kInk);

    Button* ok = ui::makeButton(p, "OkButton", {{1, 0}, {1, 0}, {1, 0}, {-16, 32}, kButtonSize},
                                kOk, "", 60);
    Button* cancel = ui::makeButton(
        p, "CancelButton", {{0, 0}, {0, 0}, {0, 0}, {16, 32}, kButtonSize}, kCancel, "", 60);
    art::dressButton(ok);
    art::dressButton(cancel);
    // The captions are found by the names they have at this point, so the lookups must come before
    // the renaming below.
    dlg->okText =
        ok->gameObject().transform().Find("OkButtonText")->gameObject().GetComponent<Text>();
    dlg->cancelText = cancel->gameObject()
                          .transform()
                          .Find("CancelButtonText")
                          ->gameObject()
                          .GetComponent<Text>();
    dlg->okText->gameObject().setName("OkText");
    dlg->cancelText->gameObject().setName("CancelText");
    // The listeners hold a Ref, which reads null once the dialog is gone, so a late click does
    // nothing.
    Ref<MessageDialog> self = dlg;
    ok->onClick.AddListener([self] {
        if (self) self->okClicked();
    });
    cancel->onClick.AddListener([self] {
        if (self) self->cancelClicked();
    });
}

MessageDialog* MessageDialog::getInstance() {
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        // The game's only message box must work even before the templates are registered.
        if (cache->messageDialogPrefab == "MessageDialog" && !Templates::Has("MessageDialog"))
            Templates::Register("MessageDialog", buildTemplate);
        m_instance = PrefabsCache::makeScreen<MessageDialog>(
            cache->messageDialogPrefab, "MessageDialog", ScreenPlacement::MovedUnderCanvas);
    }
    return m_instance.get();
}

MessageDialog* MessageDialog::show(const std::string& msgText, const std::string& okText,
                                   const std::string& cancelText, const std::string& titleText) {
    // Drop the registration so a new dialog is made; the older one stays up.
    m_instance.reset();
    // With the reference empty, getInstance finds no live dialog and makes one. If that yields
    // null, show returns null as well.
    MessageDialog* d = getInstance();
    if (d) d->showClass(msgText, okText, cancelText, titleText);
    return d;
}

void MessageDialog::showClass(const std::string& msg, const std::string& ok,
                              const std::string& cancel, const std::string& title) {
    isHiding = false;
    msgText = msg;
    if (messageText) messageText->setText(msg);
    if (okText) okText->setText(ok);
    if (cancelText) cancelText->setText(cancel);
    if (titleText) titleText->setText(title);

    // Measured after setText, since the panel must fit the new message.
    const float messageHeight = messageText ? messageText->preferredHeight() : 0.0f;
    // An empty cancel text hides the whole button, not just its caption, and centres the other
    // one: it hangs from the right edge, and (800 - 376) / 2 = 212. Nothing here shows the button
    // again, so showClass counts on a freshly built dialog.
    if (cancel.empty()) {
        if (cancelText) cancelText->gameObject().parentObject()->SetActive(false);
        if (okText)
            if (auto* rt = okText->gameObject().parentObject()->GetComponent<RectTransform>())
                rt->setAnchoredPosition({-212.0f, 32.0f});
    }
    float height = messageHeight + kChromeHeight;
    // Without a title the message area starts 32 below the panel's top instead of 182, and the
    // panel gives up the same 150.
    if (title.empty()) {
        if (titleText) titleText->gameObject().parentObject()->SetActive(false);
        if (messageText)
            if (auto* rt = messageText->gameObject().parentObject()->GetComponent<RectTransform>())
                rt->setOffsetMax({-32.0f, -32.0f});
        height -= kTitleHeight;
    }
    // With a title, a message 300 tall gives 300 + 514 = 814, while one 100 tall gives 614 and is
    // raised to 714.
    if (insideRect) insideRect->setSizeDelta({kWidth, std::max(kMinHeight, height)});

    if (bgrImage) {
        // Starts fully clear, so that the fade runs up to the half-opaque backdrop.
        bgrImage->color = {0.0f, 0.0f, 0.0f, 0.0f};
        Ref<Image> img = bgrImage;
        fadeTween_ = Tween::custom<glm::vec4>(
                         this, [img] { return img ? img->color : glm::vec4(0.0f); },
                         [img](const glm::vec4& c) {
                             if (img) img->color = c;
                         },
                         kBackdrop, tweenDuration)
                         .setRealTime();
    }
    if (insideRect) {
        insideRect->setLocalScale({0.0f, 0.0f, 0.0f});
        scaleTween_ = Tween::scale(&insideRect->gameObject(), {1.0f, 1.0f, 1.0f}, tweenDuration)
                          .setEase(Ease::OutBack)
                          .setRealTime();
    }
}

// Handlers add up and run in the order they were added.
MessageDialog* MessageDialog::onOkSelected(std::function<void()> action) {
    OnOkResultAction.push_back(std::move(action));
    return this;
}

MessageDialog* MessageDialog::onCancelSelected(std::function<void()> action) {
    OnCancelResultAction.push_back(std::move(action));
    return this;
}

void MessageDialog::close(bool ok) {
    // The first press wins: the buttons still exist while the panel shrinks, and a second press
    // would change isOkSelected and start the closing again.
    if (isHiding) return;
    isOkSelected = ok;
    isHiding = true;
    // The opening tweens may still be running and would write the same colour and scale as the
    // closing ones.
    fadeTween_.cancel();
    scaleTween_.cancel();
    if (bgrImage) {
        Ref<Image> img = bgrImage;
        fadeTween_ = Tween::custom<glm::vec4>(
                         this, [img] { return img ? img->color : glm::vec4(0.0f); },
                         [img](const glm::vec4& c) {
                             if (img) img->color = c;
                         },
                         glm::vec4(0.0f, 0.0f, 0.0f, 0.0f), tweenDuration)
                         .setRealTime();
    }
    Ref<MessageDialog> self = this;
    // Only the scale tween carries the completion, so finishClose runs once, when the panel has
    // shrunk. With no panel it runs right away, without waiting for the fade.
    if (insideRect) {
        scaleTween_ = Tween::scale(&insideRect->gameObject(), {0.0f, 0.0f, 0.0f}, tweenDuration)
                          .setEase(Ease::InBack)
                          .setRealTime()
                          .onComplete([self] {
                              if (self) self->finishClose();
                          });
    } else {
        finishClose();
    }
}

void MessageDialog::finishClose() {
    // Take the lists first: a handler may open another dialog or close this scene.
    auto actions = std::move(isOkSelected ? OnOkResultAction : OnCancelResultAction);
    // The handlers of the button that was not pressed are dropped without being run.
    OnOkResultAction.clear();
    OnCancelResultAction.clear();
    Destroy(&gameObject());
    // An empty function is skipped, since calling it would throw.
    for (auto& a : actions)
        if (a) a();
}
