#include "game/screens/SwipeHints.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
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

// One stroke of the gesture takes this long (real seconds) and travels this far.
constexpr float kStrokeSeconds = 0.9f;
constexpr float kStrokeLength = 170.0f;

bool running() {
    const Game* game = Game::instance.get();
    return game && game->isGameRunning && PlayerScript::instance;
}

}  // namespace

void SwipeHints::Start() {
    seen_ = static_cast<std::uint8_t>(SecuredPlayerPrefs::GetInt(kSeenKey));
    shown(false);
    if (arrow) {
        if (auto* rt = arrow->gameObject().GetComponent<engine::RectTransform>())
            home_ = rt->anchoredPosition();
        arrow->gameObject().SetActive(false);
    }
}

void SwipeHints::show(Hint hint, const AutoplayBot::Hazard& hazard, std::int32_t lane) {
    seen_ |= hint;
    SecuredPlayerPrefs::SetInt(kSeenKey, seen_);
    showing_ = hint;
    shownFor_ = 0.0f;
    laneAtShow_ = lane;
    hazardLane_ = hazard.lane;
    hazardFar_ = hazard.zFar;
    if (arrow) arrow->gameObject().SetActive(true);
    moveArrow();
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
    showing_ = 0;
    shown(false);
    if (arrow) arrow->gameObject().SetActive(false);
}

// The move the hint asks for was made, or no longer matters.
bool SwipeHints::answered() const {
    if (!running() || shownFor_ >= kMaxSeconds) return true;
    const PlayerScript& p = *PlayerScript::instance;
    if (p.transform().position().z > hazardFar_) return true;
    switch (showing_) {
        case Side:
            return p.lane != laneAtShow_;
        case Up:
            return p.jump > 0.0f || p.lane != hazardLane_;
        case Down:
            return (p.velimoAnimator &&
                    p.velimoAnimator->GetCurrentAnimatorStateInfo(0).IsName("Slide")) ||
                   p.lane != hazardLane_;
        default:
            return true;
    }
}

// Strokes the arrow the swipe's way, fading in and out; sideways it goes
// left, then right.
void SwipeHints::moveArrow() {
    if (!arrow) return;
    auto* rt = arrow->gameObject().GetComponent<engine::RectTransform>();
    if (!rt) return;
    const float strokes = shownFor_ / kStrokeSeconds;
    const float t = strokes - std::floor(strokes);
    glm::vec2 dir{0.0f, 1.0f};
    float turn = 0.0f;
    if (showing_ == Down) {
        dir = {0.0f, -1.0f};
        turn = 180.0f;
    } else if (showing_ == Side) {
        const bool left = static_cast<int>(strokes) % 2 == 0;
        dir = {left ? -1.0f : 1.0f, 0.0f};
        turn = left ? 90.0f : -90.0f;
    }
    rt->setAnchoredPosition(home_ + dir * (t - 0.5f) * kStrokeLength);
    rt->setRotationZ(turn);
    arrow->setAlpha(std::clamp(std::sin(t * 3.14159265f) * 1.6f, 0.0f, 1.0f));
}

void SwipeHints::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    if (showing_) {
        // A pause holds the hint where it is.
        if (engine::Time::timeScale() > 0.0f) shownFor_ += dt;
        if (answered())
            hide();
        else
            moveArrow();
    } else if (seen_ != (Side | Up | Down) && running()) {
        const PlayerScript& player = *PlayerScript::instance;
        const float z = player.transform().position().z;
        AutoplayBot::collectHazards(z, kAhead, hazards_);
        // The first obstacle coming in the runner's lane decides.
        for (const AutoplayBot::Hazard& h : hazards_) {
            if (h.lane != player.lane || h.zNear < z + 2.0f) continue;
            const std::uint8_t hint = hintFor(h.kind);
            if (hint && !(seen_ & hint)) show(static_cast<Hint>(hint), h, player.lane);
            break;
        }
    }
    // The slow-down eases in and out on real time.
    const float target = showing_ ? kSlowFactor : 1.0f;
    const float step = (1.0f - kSlowFactor) * dt / kEaseSeconds;
    factor_ =
        factor_ < target ? std::min(target, factor_ + step) : std::max(target, factor_ - step);
}

void SwipeHints::LateUpdate() {
    // The run controller sets the game's speed each frame; the hint scales
    // what it set, for the next frame's clock.
    if (factor_ < 1.0f && running())
        engine::Time::setTimeScale(engine::Time::timeScale() * factor_);
}
