/*
 * Gives slide-in screens their shared opening and closing, and builds their backdrop and panel in
 * code. The builders fill in the screen's image and panel refs; playShow and playHide then animate
 * those two through fadeTo and slideTo. The panel is built out of sight at kHiddenY under a clear
 * backdrop, so a new screen stays unseen until playShow brings it in. For a sideways screen
 * LandscapeFit scales the whole root, while orientPopup moves and resizes single parts.
 */
#include "game/frontend/PopupScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/profile/Lang.h"

using namespace engine;

namespace {

// The callbacks hold the Ref by value and test it on each call, so an image destroyed mid-fade
// turns the rest of the tween into a no-op.
TweenHandle fadeTo(Object* owner, const Ref<Image>& img, float alpha, float seconds) {
    return Tween::custom<glm::vec4>(
               owner, [img] { return img ? img->color : glm::vec4(0.0f); },
               [img](const glm::vec4& c) {
                   if (img) img->color = c;
               },
               glm::vec4(0.0f, 0.0f, 0.0f, alpha), seconds)
        .setRealTime();
}

// Only y is driven: x is read again at each step, so a panel moved sideways during the slide keeps
// its new x.
TweenHandle slideTo(Object* owner, const Ref<RectTransform>& rt, float y, float seconds,
                    Ease::Type ease) {
    return Tween::custom<float>(
               owner, [rt] { return rt ? rt->anchoredPosition().y : 0.0f; },
               [rt](const float& v) {
                   if (rt) rt->setAnchoredPosition({rt->anchoredPosition().x, v});
               },
               y, seconds)
        .setEase(ease)
        .setRealTime();
}

}  // namespace

void PopupScreen::playShow() {
    // Tweens left from a closing would go on writing the same colour and position, so they go
    // before the values are reset.
    fadeTween_.cancel();
    slideTween_.cancel();
    if (bgrImage) {
        bgrImage->color = {0.0f, 0.0f, 0.0f, 0.0f};
        fadeTween_ = fadeTo(this, bgrImage, backdropAlpha, tweenDuration);
    }
    if (insideRect) {
        insideRect->setAnchoredPosition({insideRect->anchoredPosition().x, kHiddenY});
        slideTween_ = slideTo(this, insideRect, shownY, tweenDuration, Ease::OutBack);
    }
}

void PopupScreen::playHide(std::function<void()> done) {
    isHiding = true;
    fadeTween_.cancel();
    slideTween_.cancel();
    if (bgrImage) fadeTween_ = fadeTo(this, bgrImage, 0.0f, tweenDuration);
    Ref<PopupScreen> self = this;
    auto finish = [self, done = std::move(done)] {
        // Destroyed first: what `done` opens must not find this screen still live.
        if (self) Destroy(&self->gameObject());
        if (done) done();
    };
    // The end hangs on the slide, not on the fade. Without a panel there is nothing to wait for:
    // `finish` runs at once, and `done` is called before playHide returns.
    if (insideRect)
        slideTween_ = slideTo(this, insideRect, kHiddenY, tweenDuration, Ease::InBack)
                          .onComplete(std::move(finish));
    else
        finish();
}

void LandscapeFit::place() {
    RectTransform* rt = gameObject().GetComponent<RectTransform>();
    const RectTransform* parent = rt ? rt->parentRect() : nullptr;
    const Canvas* canvas = rt ? rt->rootCanvas() : nullptr;
    // panelHeight is a divisor below; until it is set, the scale stays as it is.
    if (!parent || !canvas || panelHeight <= 0.0f) return;
    const float w = parent->rect().width, h = parent->rect().height;
    const glm::vec2 ref = canvas->referenceResolution;
    const float shortSide = std::min(ref.x, ref.y);
    // Lying with h 1920 and a short side of 1080, a panel of 1500 gets 0.94 * 1920 / 1500 = 1.2.
    // One of 1000 would get 1.8 but is held at 1920 / 1080 = 1.78, and one of 2000 would get 0.9
    // but stays at 1.
    float s = 1.0f;
    // Never past the upright size: a 1080-unit-wide design then takes its
    // upright share of pixels again.
    if (w > h && shortSide > 0.0f) s = std::clamp(kFill * h / panelHeight, 1.0f, h / shortSide);
    // Update comes here each frame, so the scale is written only when it changes.
    if (rt->localScale().x != s) rt->setLocalScale({s, s, 1.0f});
}

void fitToLandscape(GameObject& root, float panelHeight) {
    if (!root.GetComponent<RectTransform>()) root.AddComponent<RectTransform>()->stretchToParent();
    auto* fit = root.GetComponent<LandscapeFit>();
    if (!fit) fit = root.AddComponent<LandscapeFit>();
    fit->panelHeight = panelHeight;
}

// Reads screen.shownY, so set that first. The offset counts on both sides: a panel of 1000 resting
// 100 off the middle is fitted as 1200.
GameObject* buildPopupFrame(GameObject& root, PopupScreen& screen, float panelWidth,
                            float panelHeight) {
    // A panel resting off the middle needs that much more room.
    fitToLandscape(root, panelHeight + 2.0f * std::abs(screen.shownY));
    return buildPopupPanel(root, screen, panelWidth, panelHeight);
}

GameObject* buildPopupPanel(GameObject& root, PopupScreen& screen, float panelWidth,
                            float panelHeight) {
    if (!root.GetComponent<RectTransform>()) root.AddComponent<RectTransform>()->stretchToParent();
    // The backdrop takes the taps that miss the panel, so nothing behind it reacts.
    screen.bgrImage =
        ui::makeImage(&root, "Background", UiPlace::stretch(), {0.0f, 0.0f, 0.0f, 0.0f}, true);
    Image* panel =
        ui::makeImage(&root, "InsidePanel",
                      UiPlace::center({0, PopupScreen::kHiddenY}, {panelWidth, panelHeight}),
                      {0.98f, 0.96f, 0.92f, 1.0f}, true);
    panel->sprite = "panel";
    screen.insideRect = panel->rectTransform();
    return &panel->gameObject();
}

// The upright layout is read from the parts as they stand now, so call this once they are all
// built and screen.insideRect is set. A path that finds no RectTransform is skipped.
void orientPopup(GameObject& root, PopupScreen& screen, const std::vector<LyingPlace>& places) {
    struct Placed {
        Ref<RectTransform> rt;
        glm::vec2 position[2], size[2];
        bool slides;
    };
    std::vector<Placed> parts;
    for (const LyingPlace& p : places) {
        Transform* t = root.transform().Find(p.path);
        RectTransform* rt = t ? t->gameObject().GetComponent<RectTransform>() : nullptr;
        if (!rt) continue;
        // Only exactly 0 x 0 means "as upright"; {300, 0} is taken as given.
        const glm::vec2 size = p.size == glm::vec2(0.0f) ? rt->sizeDelta() : p.size;
        parts.push_back({rt,
                         {rt->anchoredPosition(), p.position},
                         {rt->sizeDelta(), size},
                         rt == screen.insideRect.get()});
    }
    auto* frame = root.AddComponent<OrientationFrame>();
    frame->onOrientation = [parts = std::move(parts)](bool lying) {
        const int k = lying ? 1 : 0;
        for (const Placed& p : parts) {
            if (!p.rt) continue;
            // The sliding panel's y belongs to playShow and playHide. Its stored upright position
            // is normally kHiddenY, so writing it here would throw an open panel off the screen.
            if (!p.slides) p.rt->setAnchoredPosition(p.position[k]);
            p.rt->setSizeDelta(p.size[k]);
        }
    };
    frame->place();
}

// `label` is the text key and also names both objects: "PLAY" gives a button "PLAYButton" with a
// caption object "PLAY".
Button* makeLabelButton(GameObject* parent, const std::string& label, const UiPlace& place,
                        const glm::vec4& color, int fontSize) {
    Button* b =
        ui::makeButton(parent, label + "Button", place, color, Lang::getText(label), fontSize);
    art::dressButton(b);
    if (Text* caption = b->gameObject().GetComponentInChildren<Text>())
        caption->gameObject().setName(label);
    return b;
}
