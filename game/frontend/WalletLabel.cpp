/*
 * Keeps one on-screen number in step with the profile: attach() adds the component and subscribes
 * it, each wallet signal calls show(), and OnDestroy() ends the subscription.
 */
#include "game/frontend/WalletLabel.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"

WalletLabel* WalletLabel::attach(engine::Text& text, Shows what) {
    auto* label = text.gameObject().AddComponent<WalletLabel>();
    label->text_ = &text;
    label->shows_ = what;
    // The id is kept because OnDestroy() needs it to unsubscribe.
    label->listening_ =
        Profile::current().walletChanged.listen([self = engine::Ref<WalletLabel>(label)] {
            // The callback holds a Ref, not a bare pointer, so a signal after the label is gone
            // does nothing.
            if (self) self->show();
        });
    return label;
}

void WalletLabel::show() {
    engine::Text* text = text_.get();
    if (!text) return;
    switch (shows_) {
        case Shows::Coins:
            text->setText(std::to_string(Common::coins()));
            break;
        case Shows::Akbils:
            text->setText(std::to_string(Common::akbils()));
            break;
        case Shows::Best:
            text->setText(std::to_string(Common::score()));
            break;
    }
}

void WalletLabel::OnDestroy() {
    Profile::current().walletChanged.forget(listening_);
}
