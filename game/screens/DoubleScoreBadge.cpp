/*
 * Marks the level pill while the player's score factor is 2. attach() puts the component on the
 * pill's own object and makes the badge as a hidden child; Update() then polls the player,
 * recolours the pill and toggles the badge when the state flips, and pulses the badge while it is
 * on.
 */
#include "game/screens/DoubleScoreBadge.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/UiArt.h"
#include "game/run/PlayerScript.h"

using engine::GameObject;
using engine::UiPlace;

DoubleScoreBadge* DoubleScoreBadge::attach(engine::Image& pillImage) {
    GameObject& owner = pillImage.gameObject();
    auto* self = owner.AddComponent<DoubleScoreBadge>();
    self->pill = &pillImage;
    engine::Image* b =
        art::sprite(&owner, "DoubleScoreBadge",
                    {{0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0, -10}, {180, 90}}, "Pill", art::kRed);
    art::icon(&b->gameObject(), "DoubleScoreIcon", UiPlace::at({0, 0.5f}, {12, 0}, {70, 70}),
              "PowerUpScore");
    engine::Text* x2 =
        engine::ui::makeText(&b->gameObject(), "DoubleScoreX2", UiPlace::stretch({80, 0}, {-10, 0}),
                             "\xC3\x97"
                             "2",
                             50, engine::TextAnchor::MiddleCenter, art::kWhite);
    x2->role = engine::FontRole::Display;
    self->badge = &b->gameObject();
    self->badge->SetActive(false);
    return self;
}

void DoubleScoreBadge::Update() {
    const PlayerScript* p = PlayerScript::instance.get();
    const bool on = p && p->scoreFactor == 2;
    if (on != on_) {
        on_ = on;
        t_ = 0.0f;
        if (pill) pill->color = on ? art::kGold : art::kOrange;
        if (badge) badge->SetActive(on);
    }
    if (!on || !badge) return;
    // A beat that draws the eye, on real time so pauses do not freeze it oddly.
    t_ += engine::Time::unscaledDeltaTime();
    // Seven radians a second make a beat of about 0.9 seconds, between 0.92 and 1.08 of full size.
    // t_ restarts at each switch, so the pulse begins near 1.
    const float s = 1.0f + 0.08f * std::sin(t_ * 7.0f);
    badge->transform().setLocalScale({s, s, 1.0f});
}
