// PlayerScript: what the pickups do to the run, the power-up timers and the coin pull.

#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/platform/Random.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/online/DBManager.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/run/Letter.h"
#include "game/run/PlayerScript.h"
#include "game/run/PowerUpTypes.h"
#include "game/run/RunFeedback.h"
#include "game/run/RunScreens.h"
#include "game/run/SoundFX.h"
#include "game/track/RunConstants.h"

namespace {

bool shown(const engine::Ref<engine::GameObject>& go) {
    return go && go->activeSelf();
}
void setShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

template <class F>
void sound(F&& f) {
    if (SoundFX* s = SoundFX::instance.get()) f(*s);
}

void play(const engine::Ref<engine::ParticleEffect>& fx) {
    if (fx) fx->Play();
}

// Each pickup moves four counters: the two shared by all power-ups and the two of its own kind.
void countPowerUp(MissionType oneRun, MissionType total) {
    PlayerInfo::IncrementMissionData(MissionType::powerupOneRun);
    PlayerInfo::IncrementMissionData(MissionType::powerupTotal);
    PlayerInfo::IncrementMissionData(oneRun);
    PlayerInfo::IncrementMissionData(total);
}

}  // namespace

// The EndTime fields hold seconds left, not a clock time. When one has run out, the accessory
// still being visible shows that the effect has not been undone yet; hiding it makes the clean-up
// run once. With 0.01 left and a step of 0.02, the timer ends in this step and the clean-up
// follows in the next.
void PlayerScript::PowerUpExpiryStep(float dt) {
    if (magnetEndTime > 0.0f) {
        magnetEndTime -= dt;
    } else if (shown(magnet)) {
        // Back from the 6.0 that StartMagnetPowerUp set.
        coinPullDistance = 0.8f;
        setShown(magnet, false);
    }

    if (doubleScoreEndTime > 0.0f) {
        doubleScoreEndTime -= dt;
    } else if (shown(star)) {
        RunState::current().levelDoubled = false;
        scoreFactor = 1;
        setShown(star, false);
    }

    if (superJumpEndTime > 0.0f) {
        superJumpEndTime -= dt;
    } else if (shown(leftShoe)) {
        // Falls below the 1.0 by which SwipeUp recognises a super jump.
        jumpUp = 0.95f;
        setShown(leftShoe, false);
        setShown(rightShoe, false);
    }

    if (shieldEndTime > 0.0f) {
        shieldEndTime -= dt;
    } else if (shown(helmet) && !godMode) {
        // The helmet serves both shield and god mode, so it comes off only when neither is active.
        setShown(helmet, false);
        setShown(hair, true);
    }

    if (flyEndTime > 0.0f) {
        // FixedUpdate skips gravity while time is left, so the vertical speed is set here at each
        // step. With the coins at height 10 the runner climbs until 9.3.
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
        // The coins not reached during the flight go with their holder.
        if (coinHolder) engine::Destroy(coinHolder.get());
        // Protects the runner for the way down, when it cannot choose what it lands on.
        StartGodMode();
    }

    if (godModeEndTime > 0.0f) {
        godModeEndTime -= dt;
    } else if (godMode) {
        // The helmet is left to the shield check above, which takes it off in the next step if no
        // shield is running.
        godMode = false;
    }
}

// Sets the time to 2 seconds rather than adding to it, and borrows the shield's look without
// touching shieldEndTime.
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
    // Coins fly at 20 units per second. At a step of 0.02 that is 0.4, so a coin 1.0 away from a
    // resting target moves 0.4 twice and then lands on it.
    const float reach = 20.0f * dt;
    for (const auto& coinRef : coinsBeingPulled) {
        engine::GameObject* c = coinRef.get();
        const glm::vec3 p = c->transform().position();
        const glm::vec3 gap = target - p;
        const float len = glm::length(gap);
        // A coin within reach is set on the target, which avoids overshooting and also a division
        // by zero when the gap is already closed.
        c->transform().setPosition(len <= reach ? target : p + gap * (reach / len));
    }
}

// Books a coin everywhere it counts: run, score, wallet and missions. The object itself is not
// destroyed here, only dropped from the pull list.
void PlayerScript::addCoinValue(engine::GameObject* coinGO, std::int32_t value) {
    sound([](SoundFX& s) { s.collectCoin(); });
    // A coin handed over without its object flies from the runner's middle.
    RunFeedback::coin(coinGO ? coinGO->transform().position()
                             : playerTransform->position() + glm::vec3(0.0f, 1.0f, 0.0f),
                      value);
    // Otherwise PullCoins would go on moving a coin that has already been counted for as long as
    // its object exists.
    std::erase_if(coinsBeingPulled, [&](const ObjectRef& c) { return c.get() == coinGO; });
    scoreAtLastCoin = RunState::current().score;
    RunState::current().coins += value;
    // Only the score uses the multiplier: a value of 2 at multiplier 3 adds 6 points but 2 coins.
    // scoreFactor plays no part here; it applies to distance in FixedUpdate.
    RunState::current().score =
        RunState::current().score + static_cast<float>(value * RunState::current().multiplier);
    UserManager::addCoin(value, false);
    // The score without coins starts again; FixedUpdate measures it from scoreAtLastCoin.
    PlayerInfo::ResetMissionData(MissionType::scoreWithoutCoinsOneRun);
    PlayerInfo::addToMissionData(MissionType::coinOneRun, value);
    PlayerInfo::addToMissionData(MissionType::coinTotal, value);
    if (magnetEndTime > 0.0f) {
        PlayerInfo::addToMissionData(MissionType::coinWithMagnetOneRun, value);
        PlayerInfo::addToMissionData(MissionType::coinWithMagnetTotal, value);
    }
    play(coinEffect);
}

void PlayerScript::AddCoin(engine::GameObject* coinGO) {
    addCoinValue(coinGO, 2);
}

void PlayerScript::AddBigCoin(engine::GameObject* coinGO) {
    addCoinValue(coinGO, 20);
}

// Counted for the user and for the run, with no effect on score or coins.
void PlayerScript::AddAkbil() {
    sound([](SoundFX& s) { s.PlayAkbilCollected(); });
    UserManager::addAkbil(1);
    ++RunState::current().akbils;
    play(coinEffect);
}

// The Start methods share one pattern: set the time, switch the effect on, show the accessory,
// then report it. A second pickup sets the time afresh instead of adding to it. PowerUpExpiryStep
// undoes what is switched on here, so a new effect needs its counterpart there.
void PlayerScript::StartMagnetPowerUp() {
    sound([](SoundFX& s) { s.Powerup(); });
    play(coinEffect);
    magnetEndTime = static_cast<float>(PlayerInfo::GetTimeMagnet());
    coinPullDistance = 6.0f;
    setShown(magnet, true);
    // Passes on the seconds left, so the timer has to be set before this call.
    RunScreens::tell(RunScreens::powerUpStarted, static_cast<int>(PowerUpTypes::MAGNET),
                     magnetEndTime);
    RunFeedback::powerUp(PowerUpTypes::MAGNET);
    countPowerUp(MissionType::magnetPUOneRun, MissionType::magnetPUTotal);
}

void PlayerScript::StartDoubleScorePowerUp() {
    sound([](SoundFX& s) { s.Powerup(); });
    play(coinEffect);
    doubleScoreEndTime = static_cast<float>(PlayerInfo::GetTimeScore());
    // Doubles the points for distance until the timer runs out.
    scoreFactor = 2;
    RunState::current().levelDoubled = true;
    setShown(star, true);
    RunScreens::tell(RunScreens::powerUpStarted, static_cast<int>(PowerUpTypes::SCORE),
                     doubleScoreEndTime);
    RunFeedback::powerUp(PowerUpTypes::SCORE);
    countPowerUp(MissionType::doubleScorePUOneRun, MissionType::doubleScorePUTotal);
}

void PlayerScript::StartSuperJumpPowerUp() {
    sound([](SoundFX& s) { s.Powerup(); });
    play(coinEffect);
    superJumpEndTime = static_cast<float>(PlayerInfo::GetTimeJump());
    // Anything above 1.0 also makes SwipeUp use the super jump's sound and effect.
    jumpUp = 1.3f;
    setShown(leftShoe, true);
    setShown(rightShoe, true);
    RunScreens::tell(RunScreens::powerUpStarted, static_cast<int>(PowerUpTypes::SUPER_JUMP),
                     superJumpEndTime);
    RunFeedback::powerUp(PowerUpTypes::SUPER_JUMP);
    countPowerUp(MissionType::bootsPUOneRun, MissionType::bootsPUTotal);
}

// The shield ends when its time is up or at the first hit, through ShieldHit, whichever comes
// first.
void PlayerScript::StartShieldPowerUp() {
    sound([](SoundFX& s) { s.Powerup(); });
    play(coinEffect);
    shieldEndTime = static_cast<float>(PlayerInfo::GetTimeShield());
    setShown(helmet, true);
    setShown(hair, false);
    RunScreens::tell(RunScreens::powerUpStarted, static_cast<int>(PowerUpTypes::SHIELD),
                     shieldEndTime);
    RunFeedback::powerUp(PowerUpTypes::SHIELD);
    countPowerUp(MissionType::shieldPUOneRun, MissionType::shieldPUTotal);
}

void PlayerScript::StartFlyPowerUp() {
    sound([](SoundFX& s) { s.PlayCloakCollected(); });
    play(coinEffect);
    flyEndTime = static_cast<float>(PlayerInfo::GetTimeFly());
    setShown(cloak, true);
    // The pursuer cannot follow into the air; the end of the flight shows it again.
    setShown(pursuer, false);
    if (velimoAnimator) velimoAnimator->SetBool(isFlyingHash, true);
    // Uses the runner's present lane and depth, so the trail starts ahead of the place of the
    // pickup.
    CreateFlyingCoins();
    play(flyEffect);
    sound([](SoundFX& s) { s.StartFlying(); });
    startSequence(StartFlyShake());
    RunScreens::tell(RunScreens::powerUpStarted, static_cast<int>(PowerUpTypes::FLY), flyEndTime);
    RunFeedback::powerUp(PowerUpTypes::FLY);
    countPowerUp(MissionType::flyPUOneRun, MissionType::flyPUTotal);
}

engine::Sequence PlayerScript::StartFlyShake() {
    // The tremble begins 0.7 seconds into the flight. From then on FixedUpdate keeps renewing the
    // shake until the flight's end clears the flag.
    co_await engine::Wait(0.7f);
    isFlyShakeActive = true;
}

void PlayerScript::CreateFlyingCoins() {
    // A flight taken while an old trail is still there replaces it.
    if (coinHolder) engine::Destroy(coinHolder.get());
    engine::GameObject* holder = engine::GameObject::Create("CoinHolder");
    coinHolder = holder;
    const float runnerZ = playerTransform->position().z;
    const int cloakLevel = std::max(0, UserManager::getGameData("upgrades", "cloak"));
    // Each cloak level lengthens the trail by 16 slots: level 0 gives 48, level 2 gives 80. A
    // negative level counts as 0.
    const int n = 48 + 16 * cloakLevel;
    // Puts one coin at a slot; slots are gridLength apart and slot 0 lies 10 ahead of the runner.
    // Without a coin template the trail simply stays empty.
    auto place = [&](float x, int slot) {
        if (!engine::Templates::Has(coin)) return;
        engine::GameObject* c = engine::Templates::Instantiate(
            coin,
            glm::vec3(x, flyingCoinHeight,
                      runnerZ + 10.0f + RunConstants::gridLength * static_cast<float>(slot)),
            glm::quat(1, 0, 0, 0));
        if (c) c->transform().SetParent(&holder->transform(), true);
    };
    // The trail begins in the runner's lane, so the first coins can be reached without a swipe
    // unless it switches at once.
    int l = lane;
    engine::Random& rng = engine::Random::global();
    for (int i = 0; i < n; ++i) {
        // Draws 0 to 100, of which 50 values out of 101 switch lanes, so nearly every second time.
        if (rng.range(0, 101) >= 51) {
            // A lane switch, with one coin half way.
            if (l != 0) {
                // From an outer lane the trail returns to the middle. The half-way position needs
                // the old lane, so it is placed before l is reset.
                place(0.5f * RunConstants::laneWidth * static_cast<float>(l), i);
                l = 0;
            } else {
                // From the middle either side is equally likely, so the trail moves by one lane at
                // a time.
                l = rng.range(0, 2) == 0 ? 1 : -1;
                place(0.5f * RunConstants::laneWidth * static_cast<float>(l), i);
            }
            // The half-way coin used up a slot. Switching at slot 5 puts it there and the coin of
            // the new lane at slot 6. A switch in the last slot makes the trail one slot longer.
            ++i;
        }
        place(RunConstants::laneWidth * static_cast<float>(l), i);
    }
}

// The count is kept in the stored preferences, so letters add up across runs. The word is complete
// when the count equals its number of letters.
void PlayerScript::GotLetter() {
    const int count = SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount) + 1;
    SecuredPlayerPrefs::SetInt(stored_key::kCollectedLetterCount, count);
    const int length = static_cast<int>(letterChars(Profile::current().wordOfTheDay).size());
    RunFeedback::letter(Profile::current().wordOfTheDay, count);
    if (count == length) {
        Profile::current().wordSucceed = true;
        // The prize shows in the run's coins and goes to the wallet, like every
        // coin, before the report that carries the wallet to the server.
        RunState::current().coins += 500;
        UserManager::addCoin(500, true);
        RunFeedback::prize(500);
        UserManager::commitWallet();  // a prize, not a pickup: on disk at once
        DBManager::sendWordSucceed([](const ServerResult& r) {
            engine::Log::info("sendWord: " + std::string(r.state ? "ok " : "failed ") + r.info);
        });
        PlayerInfo::IncrementMissionData(MissionType::dailyChallenge);
        startSequence(FinishedWord());
    } else if (Game* game = Game::instance.get()) {
        // Cleared only while letters are still to be found; after the last one the flag stays as
        // it is.
        game->letterIsInScene = false;
    }
    // Shown for each letter. After the last one FinishedWord shows it a second time, 2 seconds
    // later.
    showWordBanner();
}

engine::Sequence PlayerScript::FinishedWord() {
    co_await engine::Wait(2.0f);
    showWordBanner();
}
