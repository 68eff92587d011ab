#include "game/run/RunHints.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

namespace {

// The swipe that passes an obstacle of this kind, or 0.
std::uint8_t hintFor(TrackItemKind kind) {
    switch (kind) {
        case TrackItemKind::Tall:
        case TrackItemKind::Traffic:
            return RunHints::Side;
        case TrackItemKind::Parked:
        case TrackItemKind::Barrier:
            return RunHints::Up;
        case TrackItemKind::Low:
            return RunHints::Down;
        default:
            return 0;
    }
}

bool running() {
    const Game* game = Game::instance.get();
    return game && game->isGameRunning && PlayerScript::instance;
}

}  // namespace

void RunHints::Start() {
    seen_ = static_cast<std::uint8_t>(SecuredPlayerPrefs::GetInt(kSeenKey));
}

void RunHints::show(Hint hint, const AutoplayBot::Hazard& hazard, std::int32_t lane) {
    seen_ |= hint;
    SecuredPlayerPrefs::SetInt(kSeenKey, seen_);
    showing_ = hint;
    shownFor_ = 0.0f;
    laneAtShow_ = lane;
    hazardLane_ = hazard.lane;
    hazardFar_ = hazard.zFar;
}

// The move the hint asks for was made, or no longer matters.
bool RunHints::answered() const {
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

void RunHints::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    if (showing_) {
        // A pause holds the hint where it is.
        if (engine::Time::timeScale() > 0.0f) shownFor_ += dt;
        if (answered()) showing_ = 0;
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

void RunHints::LateUpdate() {
    // The run controller sets the game's speed each frame; the hint scales
    // what it set, for the next frame's clock.
    if (factor_ < 1.0f && running())
        engine::Time::setTimeScale(engine::Time::timeScale() * factor_);
}
