// PlayerScript: power-up timers and the coin pull. The pickups themselves
// (coins, power-up starts, the flight's coin trail, letters) come with the
// pickup components.

#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/core/GameObject.h"
#include "game/frontend/SoundFX.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/PlayerScript.h"
#include "game/screens/GameMenu.h"

namespace {

bool shown(const engine::Ref<engine::GameObject>& go) {
    return go && go->activeSelf();
}
void setShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

}  // namespace

void PlayerScript::PowerUpExpiryStep(float dt) {
    if (magnetEndTime > 0.0f) {
        magnetEndTime -= dt;
    } else if (shown(magnet)) {
        coinPullDistance = 0.8f;
        setShown(magnet, false);
    }

    if (doubleScoreEndTime > 0.0f) {
        doubleScoreEndTime -= dt;
    } else if (shown(star)) {
        if (GameMenu::instance)
            GameMenu::instance->multiplierText =
                "LEVEL " + std::to_string(PlayerInfo::scoreMultiplier());
        scoreFactor = 1;
        setShown(star, false);
    }

    if (superJumpEndTime > 0.0f) {
        superJumpEndTime -= dt;
    } else if (shown(leftShoe)) {
        jumpUp = 0.95f;
        setShown(leftShoe, false);
        setShown(rightShoe, false);
    }

    if (shieldEndTime > 0.0f) {
        shieldEndTime -= dt;
    } else if (shown(helmet) && !godMode) {
        setShown(helmet, false);
        setShown(hair, true);
    }

    if (flyEndTime > 0.0f) {
        flyEndTime -= dt;
        // Climb to the coin trail's height, then hold it.
        jump = playerTransform->position().y < flyingCoinHeight - 0.7f ? 0.9f : 0.0f;
    } else if (shown(cloak)) {
        setShown(cloak, false);
        setShown(pursuer, true);
        if (velimoAnimator) velimoAnimator->SetBool(isFlyingHash, false);
        if (pursuerAnimator) pursuerAnimator->Play("Run", -1, 0.0f);
        if (flyEffect) flyEffect->Stop();
        if (SoundFX* s = SoundFX::instance.get()) s->StopFlying();
        isFlyShakeActive = false;
        if (coinHolder) engine::Destroy(coinHolder.get());
        StartGodMode();
    }

    if (godModeEndTime > 0.0f) {
        godModeEndTime -= dt;
    } else if (godMode) {
        godMode = false;
    }
}

void PlayerScript::StartGodMode() {
    godModeEndTime = 2.0f;
    godMode = true;
    setShown(helmet, true);
    setShown(hair, false);
}

void PlayerScript::PullCoins(float dt) {
    // Coins taken or removed meanwhile are skipped, and forgotten so the list stays short.
    std::erase_if(coinsBeingPulled, [](const ObjectRef& c) { return !c; });
    if (coinsBeingPulled.empty()) return;
    // The accessory follows the runner even while it is hidden.
    const glm::vec3 target = magnet ? magnet->transform().position() : playerTransform->position();
    const float reach = 20.0f * dt;
    for (const auto& coinRef : coinsBeingPulled) {
        engine::GameObject* c = coinRef.get();
        const glm::vec3 p = c->transform().position();
        const glm::vec3 gap = target - p;
        const float len = glm::length(gap);
        c->transform().setPosition(len <= reach ? target : p + gap * (reach / len));
    }
}
