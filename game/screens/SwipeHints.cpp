#include "game/screens/SwipeHints.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

namespace {

// The swipe that passes an obstacle of this kind, or 0.
std::uint8_t hintFor(TrackItemKind kind) {
    switch (kind) {
        case TrackItemKind::Tall:
        case TrackItemKind::Traffic:
            return SwipeHints::Side;
        case TrackItemKind::Parked:
        case TrackItemKind::Barrier:
            return SwipeHints::Up;
        case TrackItemKind::Low:
            return SwipeHints::Down;
        default:
            return 0;
    }
}

const char* keyFor(std::uint8_t hint) {
    return hint == SwipeHints::Side ? "HINT_SWIPE_SIDE"
           : hint == SwipeHints::Up ? "HINT_SWIPE_UP"
                                    : "HINT_SWIPE_DOWN";
}

}  // namespace

void SwipeHints::Start() {
    seen_ = static_cast<std::uint8_t>(SecuredPlayerPrefs::GetInt(kSeenKey));
    if (label) label->gameObject().SetActive(false);
}

void SwipeHints::show(Hint hint) {
    seen_ |= hint;
    SecuredPlayerPrefs::SetInt(kSeenKey, seen_);
    showing_ = hint;
    left_ = kShowSeconds;
    if (!label) return;
    label->setText(Lang::getText(keyFor(hint)));
    label->gameObject().SetActive(true);
    // It pops in, as the banners drop in, on real time.
    engine::GameObject* go = &label->gameObject();
    go->transform().setLocalScale({0.6f, 0.6f, 1.0f});
    engine::Tween::scale(go, {1.0f, 1.0f, 1.0f}, 0.25f)
        .setEase(engine::Ease::OutBack)
        .setRealTime();
}

void SwipeHints::Update() {
    if (showing_) {
        left_ -= engine::Time::unscaledDeltaTime();
        if (left_ <= 0.0f) {
            showing_ = 0;
            if (label) label->gameObject().SetActive(false);
        }
        return;
    }
    if (seen_ == (Side | Up | Down)) return;
    const Game* game = Game::instance.get();
    const PlayerScript* player = PlayerScript::instance.get();
    if (!game || !player || !game->isGameRunning) return;
    const float z = player->transform().position().z;
    AutoplayBot::collectHazards(z, kAhead, hazards_);
    // The first obstacle coming in the runner's lane decides.
    for (const AutoplayBot::Hazard& h : hazards_) {
        if (h.lane != player->lane || h.zNear < z + 2.0f) continue;
        const std::uint8_t hint = hintFor(h.kind);
        if (hint && !(seen_ & hint)) show(static_cast<Hint>(hint));
        break;
    }
}
