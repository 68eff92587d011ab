/*
 * Draws the swipe hint that RunHints asks for: a label on a plate that pops in, and an arrow that
 * repeats a stroke in the swipe's direction. Update compares the wanted hint with drawn_, the last
 * one handled, and so shows or hides only on a change and otherwise just moves the arrow. Without
 * a RunHints instance there is no hint and no slowing.
 */
#include "game/screens/SwipeHints.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/profile/Lang.h"

namespace {

// Every value other than Side and Up gets the down text, so a new hint needs its own case here.
const char* keyFor(std::uint8_t hint) {
    return hint == SwipeHints::Side ? "HINT_SWIPE_SIDE"
           : hint == SwipeHints::Up ? "HINT_SWIPE_UP"
                                    : "HINT_SWIPE_DOWN";
}

// One stroke of the gesture takes this long (real seconds) and travels this far.
constexpr float kStrokeSeconds = 0.9f;
constexpr float kStrokeLength = 170.0f;

}  // namespace

std::uint8_t SwipeHints::showing() const {
    const RunHints* h = RunHints::instance.get();
    return h ? h->showing() : 0;
}

float SwipeHints::slowFactor() const {
    const RunHints* h = RunHints::instance.get();
    return h ? h->slowFactor() : 1.0f;
}

void SwipeHints::Start() {
    shown(false);
    if (arrow) {
        // The rest position is read once, before any stroke moves the arrow; moveArrow offsets
        // from it, so reading it later would shift the whole gesture.
        if (auto* rt = arrow->gameObject().GetComponent<engine::RectTransform>())
            home_ = rt->anchoredPosition();
        arrow->gameObject().SetActive(false);
    }
}

void SwipeHints::show(std::uint8_t hint) {
    if (arrow) arrow->gameObject().SetActive(true);
    // Puts the arrow at the start of its stroke, using drawn_ and not the hint argument, so drawn_
    // must be set before show is called.
    moveArrow(0.0f);
    if (!label) return;
    label->setText(Lang::getText(keyFor(hint)));
    shown(true);
    // It pops in, as the banners drop in, on real time.
    engine::GameObject* go = plate ? plate.get() : &label->gameObject();
    go->transform().setLocalScale({0.6f, 0.6f, 1.0f});
    engine::Tween::scale(go, {1.0f, 1.0f, 1.0f}, 0.25f)
        .setEase(engine::Ease::OutBack)
        .setRealTime();
}

void SwipeHints::shown(bool on) {
    if (plate)
        plate->SetActive(on);
    else if (label)
        label->gameObject().SetActive(on);
}

void SwipeHints::hide() {
    shown(false);
    if (arrow) arrow->gameObject().SetActive(false);
}

// Strokes the arrow the swipe's way, fading in and out; sideways it goes
// left, then right.
void SwipeHints::moveArrow(float shownFor) {
    if (!arrow) return;
    auto* rt = arrow->gameObject().GetComponent<engine::RectTransform>();
    if (!rt) return;
    // The whole part counts strokes and the fraction is the progress within one. For 1.2 seconds,
    // 1.2 / 0.9 is 1.33: a sideways hint is in stroke 1, which is odd and so goes right, with t at
    // 0.33 and the arrow about 28 units left of its rest position.
    const float strokes = shownFor / kStrokeSeconds;
    const float t = strokes - std::floor(strokes);
    glm::vec2 dir{0.0f, 1.0f};
    float turn = 0.0f;
    if (drawn_ == Down) {
        dir = {0.0f, -1.0f};
        turn = 180.0f;
    } else if (drawn_ == Side) {
        const bool left = static_cast<int>(strokes) % 2 == 0;
        dir = {left ? -1.0f : 1.0f, 0.0f};
        turn = left ? 90.0f : -90.0f;
    }
    rt->setAnchoredPosition(home_ + dir * (t - 0.5f) * kStrokeLength);
    rt->setRotationZ(turn);
    // The factor 1.6 with the clamp gives a plateau: the arrow is fully opaque from about t = 0.22
    // to 0.78 and fades only near the ends.
    arrow->setAlpha(std::clamp(std::sin(t * 3.14159265f) * 1.6f, 0.0f, 1.0f));
}

void SwipeHints::Update() {
    const RunHints* h = RunHints::instance.get();
    const std::uint8_t now = h ? h->showing() : 0;
    if (now != drawn_) {
        drawn_ = now;
        if (now)
            show(now);
        else
            hide();
    } else if (now) {
        // h is not null here, since now is 0 without an instance.
        moveArrow(h->shownFor());
    }
}
