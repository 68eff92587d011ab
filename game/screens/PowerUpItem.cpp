/*
 * Shows each running power-up as a ring on the HUD that drains and disappears when its time is up.
 * start() adds a widget, or renews the one of the same type. From then on Update() turns the
 * player's remaining time into a percentage, and setTime() draws it or, at 100, calls remove().
 * The static list items is shared by all widgets and its order decides their slots, so remove()
 * takes a widget out before restack() closes the gap.
 */
#include "game/screens/PowerUpItem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/run/PlayerScript.h"
#include "game/screens/GameMenu.h"

using engine::GameObject;

namespace {

// These fields are read as time still left, since Update() divides them by the widget's duration.
// With no player the answer is 0, which becomes 100 percent used, so the widget closes.
float remainingOf(int type) {
    const PlayerScript* p = PlayerScript::instance.get();
    if (!p) return 0.0f;
    switch (type) {
        case MAGNET:
            return p->magnetEndTime;
        case SCORE:
            return p->doubleScoreEndTime;
        case SUPER_JUMP:
            return p->superJumpEndTime;
        case FLY:
            return p->flyEndTime;
        case SHIELD:
            return p->shieldEndTime;
        default:
            return 0.0f;
    }
}

// The tween holds a Ref, so a widget destroyed halfway is skipped and not written to.
void moveRect(engine::RectTransform* rt, glm::vec2 to, float seconds) {
    engine::Ref<engine::RectTransform> ref(rt);
    engine::Tween::custom<glm::vec2>(
        rt, [ref] { return ref ? ref->anchoredPosition() : glm::vec2(0.0f); },
        [ref](const glm::vec2& v) {
            if (ref) ref->setAnchoredPosition(v);
        },
        to, seconds);
}

}  // namespace

PowerUpItem* makePowerUpItem(GameObject* parent) {
    namespace ui = engine::ui;
    using engine::UiPlace;
    art::ensure();
    GameObject* go =
        ui::makeElement(parent, "PowerUpItem", UiPlace::at({0, 1}, {0, 0}, {200, 200}));
    auto* item = go->AddComponent<PowerUpItem>();
    item->rect = go->GetComponent<engine::RectTransform>();
    item->rect->setPivot({0.5f, 0.5f});
    art::sprite(go, "Back", UiPlace::stretch(), "Disc", art::kNavy);
    art::sprite(go, "Track", UiPlace::stretch(), "Ring", {1.0f, 1.0f, 1.0f, 0.15f});
    // Two half rings, each seen through its half of the dial: the top timer
    // turns out of the lower window in the first half of the time, then the
    // bottom one out of the upper window. The dial is turned a quarter so the
    // ring drains clockwise from the top.
    GameObject* dial = ui::makeElement(go, "Dial", UiPlace::stretch());
    dial->GetComponent<engine::RectTransform>()->setRotationZ(90.0f);
    auto half = [&](const char* window, glm::vec2 lo, glm::vec2 hi, const char* name) {
        GameObject* w = ui::makeElement(dial, window, {lo, hi, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        w->AddComponent<engine::RectMask>();
        // The ring keeps the whole dial's square, centred on the dial.
        const glm::vec2 inLo = lo.y > 0.0f ? glm::vec2(0, -1) : glm::vec2(0, 0);
        const glm::vec2 inHi = lo.y > 0.0f ? glm::vec2(1, 1) : glm::vec2(1, 2);
        engine::Image* img =
            art::sprite(w, name, {inLo, inHi, {0.5f, 0.5f}, {0, 0}, {0, 0}}, "Ring", art::kOrange);
        img->type = engine::Image::Type::Filled;
        img->fillMethod = engine::Image::FillMethod::Radial360;
        // Half of the ring is filled, just what one window shows, so a turn of 180 degrees takes
        // it from fully visible to fully masked.
        img->setFillAmount(0.5f);
        return img;
    };
    item->timerBottom = half("UpperWindow", {0, 0.5f}, {1, 1}, "TimerBottom");
    item->timerTop = half("LowerWindow", {0, 0}, {1, 0.5f}, "TimerTop");
    item->imageIcon = art::icon(go, "Icon", UiPlace::stretch({44, 44}, {-44, -44}), "");
    return item;
}

void PowerUpItem::start(int type, float duration) {
    // Dead entries go first, because items.size() below picks the slot of the new widget.
    std::erase_if(items, [](const engine::Ref<PowerUpItem>& r) { return !r; });
    for (const auto& r : items)
        if (r->type == type) {
            r->duration = duration;  // renewed: the ring follows the refreshed time
            return;
        }
    GameMenu* hud = GameMenu::instance.get();
    // The range check also guards powerUpImages: types 1 to 5 map to indexes 0 to 4.
    if (!hud || type < MAGNET || type > SHIELD) return;
    PowerUpItem* item = makePowerUpItem(&hud->gameObject());
    item->rect->setAnchoredPosition(slot(static_cast<int>(items.size()), hud->landscape()));
    item->rect->setSizeDelta({200.0f, 200.0f});
    item->gameObject().transform().setLocalScale({0.0f, 0.0f, 0.0f});
    items.emplace_back(item);
    item->duration = duration;
    item->type = type;
    if (item->imageIcon) item->imageIcon->sprite = item->powerUpImages[type - 1];
    engine::Tween::scale(&item->gameObject(), {1.0f, 1.0f, 1.0f}, item->showTweenDuration)
        .setEase(engine::Ease::OutBack);
}

void PowerUpItem::Update() {
    // The duration test prevents a division by 0. With 3 of 10 seconds left, setTime() gets 70.
    if (type < MAGNET || type > SHIELD || duration <= 0.0f) return;
    setTime(100.0f - remainingOf(type) * 100.0f / duration);
}

// p is the share of the time used, in percent. At 25 the top ring stands at -180 degrees; at 75 it
// is off and the bottom one has turned from 90 to 0. The first branch switches the top ring on
// again because a renewal can bring p back from the second half.
void PowerUpItem::setTime(float p) {
    if (p < 0.0f) p = 0.0f;
    if (p >= 100.0f) {
        // Update() goes on calling while the widget shrinks; the flag lets remove() run once.
        if (!hiding) {
            hiding = true;
            remove();
        }
        return;
    }
    engine::RectTransform* top =
        timerTop ? timerTop->gameObject().GetComponent<engine::RectTransform>() : nullptr;
    engine::RectTransform* bottom =
        timerBottom ? timerBottom->gameObject().GetComponent<engine::RectTransform>() : nullptr;
    if (p < 50.0f) {
        if (timerTop) timerTop->gameObject().SetActive(true);
        if (bottom) bottom->setRotationZ(90.0f);
        if (top) top->setRotationZ(p * (-180.0f) / 50.0f - 90.0f);
    } else {
        if (timerTop) timerTop->gameObject().SetActive(false);
        if (bottom) bottom->setRotationZ((p - 50.0f) * (-180.0f) / 50.0f + 90.0f);
    }
}

// The widget leaves the list at once, but its object lives until the shrinking ends. If the same
// type starts again in that time, start() finds no entry and builds a new widget.
void PowerUpItem::remove() {
    GameObject* go = &gameObject();
    engine::Ref<GameObject> ref(go);
    engine::Tween::scale(go, {0.0f, 0.0f, 0.0f}, showTweenDuration).onComplete([ref] {
        if (ref) engine::Destroy(ref.get());
    });
    std::erase_if(items,
                  [this](const engine::Ref<PowerUpItem>& r) { return !r || r.get() == this; });
    restack(0.3f);
}

// Slots follow list positions: upright, when the first of two widgets goes, the second becomes
// index 0 and rises from y -610 to -400.
void PowerUpItem::restack(float seconds) {
    const GameMenu* hud = GameMenu::instance.get();
    const bool lying = hud && hud->landscape();
    for (size_t i = 0; i < items.size(); ++i) {
        engine::RectTransform* rt = items[i] ? items[i]->rect.get() : nullptr;
        if (!rt) continue;
        const glm::vec2 to = slot(static_cast<int>(i), lying);
        if (seconds > 0.0f) {
            moveRect(rt, to, seconds);
        } else {
            // A move still running would carry the widget away from the slot set here.
            engine::Tween::cancelAll(rt);
            rt->setAnchoredPosition(to);
        }
    }
}
