// PlayerScript: contacts with obstacles, stumbles, death and the pursuer.

#include <cmath>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Random.h"
#include "engine/tween/Tween.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunFeedback.h"
#include "game/run/SoundFX.h"
#include "game/track/RunConstants.h"

namespace {

// Runs f on the sound object, or does nothing when there is none, so callers need no check of
// their own.
template <class F>
void sound(F&& f) {
    if (SoundFX* s = SoundFX::instance.get()) f(*s);
}

// Accepts null, because destroyTouched passes a parent that may not exist.
bool isObstacleTag(const engine::GameObject* go) {
    return go && (go->CompareTag("Obstacle") || go->CompareTag("MovingObstacle"));
}

void setShown(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (go) go->SetActive(shown);
}

// One of `count` numbered lines of a family ("Skin01Esc" 1..6), uniformly.
void playNumbered(const char* family, int count) {
    // The upper bound is exclusive: a count of 6 draws from range(1, 7), which gives 1 to 6.
    const int pick = engine::Random::global().range(1, count + 1);
    sound([&](SoundFX& s) { s.PlayVoice(std::string(family) + std::to_string(pick)); });
}

}  // namespace

// Sorts a contact into frontal, side or harmless, then lets the first matching defence take it: a
// stumble, the shield, god mode, and last the revive menu. The order of these tests decides what a
// hit costs.
void PlayerScript::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
    engine::GameObject* other = hit.gameObject;
    if (!isObstacleTag(other)) return;
    const bool moving = other->CompareTag("MovingObstacle");
    // Without a controller the speed counts as zero, which makes the contact frontal.
    const glm::vec3 v = controller ? controller->velocity : glm::vec3(0.0f);

    Game* game = Game::instance.get();
    if (!game) {
        // The preview scene stops on a real bump.
        if (v.z <= 7.0f) engine::Time::setTimeScale(0.0f);
        return;
    }
    if (!game->isGameRunning) return;

    const float x = playerTransform->position().x;
    // The runner drives forward steadily, so a forward speed of 4 or less means that something in
    // front stopped it.
    const bool frontal = v.z <= 4.0f;
    // Only a sideways motion that was stopped between two lanes is a side hit.
    const bool side = !frontal && std::fabs(v.x) < 3.0f && x != -RunConstants::laneWidth &&
                      x != 0.0f && x != RunConstants::laneWidth;
    if (!frontal && !side) return;
    if (side) {
        // Only the first side hit is a mere stumble, and it leaves the shield unspent. While the
        // runner is still Tackled, a second one falls through to the same checks as a frontal hit.
        if (hitState == HitState::Hit) return;
        if (hitState == HitState::Normal) {
            PlayerTackle();
            return;
        }
    }
    // Tested before god mode and without looking at `moving`, so the shield absorbs traffic too.
    if (shieldEndTime > 0.0f) {
        ShieldHit(hit);
        return;
    }
    // God mode guards against parked obstacles only: traffic still runs the runner over.
    if (!moving && godMode) {
        GodModeHit(hit);
        return;
    }
    // The flag is true only for a head-on hit by a moving obstacle. A parked obstacle, or a second
    // side hit, passes false.
    game->ShowReviveMenu1(moving && frontal);
}

// Handles a side hit that the runner survives. It sets Tackled, which makes the next side hit
// serious and lets followPursuer draw the pursuer close, until BackToNormal ends it.
void PlayerScript::PlayerTackle() {
    PlayerInfo::IncrementMissionData(MissionType::tackleOneRun);
    PlayerInfo::IncrementMissionData(MissionType::tackleTotal);
    shake_intensity = 0.1f;
    sound([](SoundFX& s) {
        s.StopAllVoices();
        s.hitObstacle();
    });
    PlayRandomTackle();
    hitState = HitState::Tackled;
    // Bounce back towards the lane the runner came from.
    if (laneState == LaneState::GoingLeft) {
        laneState = LaneState::GoingRight;
        ++lane;
    } else if (laneState == LaneState::GoingRight) {
        laneState = LaneState::GoingLeft;
        --lane;
    }
    startBackToNormal();
    RunFeedback::stumble(*this);
}

// Keeps the handle so that PlayerHit can cancel the recovery. Otherwise a late BackToNormal would
// overwrite the Hit state of a caught runner.
void PlayerScript::startBackToNormal() {
    backToNormal_ = startSequence(BackToNormal());
}

// The pursuer stays at the runner's heels until the stumble wears off.
engine::Sequence PlayerScript::BackToNormal() {
    // The wait grows with diffCoeff: 5 seconds at 0, 7 at 1, 8 at 1.5.
    co_await engine::Wait(5.0f + 2.0f * RunState::current().diffCoeff);
    hitState = HitState::Normal;
    sound([](SoundFX& s) { s.StopAllVoices(); });
    PlayRandomEscape();
}

// Removes the obstacle behind a contact. The collider may be a child of the tagged object, so a
// tagged parent is preferred and goes as a whole. If neither is tagged, nothing is destroyed.
void PlayerScript::destroyTouched(engine::GameObject* touched) {
    if (!touched) return;
    if (Game* game = Game::instance.get()) game->placePoof(touched->transform().position());
    engine::GameObject* parent = touched->parentObject();
    if (isObstacleTag(parent))
        engine::Destroy(parent);
    else if (isObstacleTag(touched))
        engine::Destroy(touched);
}

void PlayerScript::ShieldHit(const engine::ControllerColliderHit& hit) {
    sound([](SoundFX& s) { s.hitObstacle(); });
    // One hit uses up the whole shield, however much time was left.
    shieldEndTime = 0.0f;
    setShown(hair, true);
    setShown(helmet, false);
    shake_intensity = 0.1f;
    destroyTouched(hit.gameObject);
    RunFeedback::absorbed(*this);
    PlayerInfo::IncrementMissionData(MissionType::hitWithHelmetOneRun);
    PlayerInfo::IncrementMissionData(MissionType::hitWithHelmetTotal);
}

// Unlike ShieldHit, this leaves the protection running: godMode and its timer stay as they are, so
// further parked obstacles are absorbed until PowerUpExpiryStep ends it.
void PlayerScript::GodModeHit(const engine::ControllerColliderHit& hit) {
    sound([](SoundFX& s) { s.hitObstacle(); });
    shake_intensity = 0.1f;
    if (shieldEndTime <= 0.0f) {
        setShown(hair, true);
        setShown(helmet, false);
    }
    destroyTouched(hit.gameObject);
    RunFeedback::absorbed(*this);
}

// Ends the run in one of two ways. Smashed hides the runner and shows a separate flattened figure;
// caught keeps the runner visible and brings the pursuer in. Both then stop the music, the
// recovery timer and all motion, and count a death.
void PlayerScript::PlayerHit(bool isSmashed) {
    if (velimoAnimator) velimoAnimator->SetBool("isGameRunning", false);
    if (pursuerAnimator) pursuerAnimator->SetBool("isGameRunning", false);
    sound([](SoundFX& s) { s.StopAllVoices(); });

    const glm::vec3 p = playerTransform->position();
    if (isSmashed) {
        RunFeedback::crash(*this);
        if (velimoAnimator) velimoAnimator->SetTrigger("smashed");
        if (velimoSmashed) {
            // The figure starts at the runner's place and rotation, so the tween below appears to
            // throw it from there.
            velimoSmashed->transform().setPosition(p);
            velimoSmashed->transform().setRotation(playerTransform->rotation());
        }
        HideVelimo();
        if (velimoSmashed) {
            velimoSmashed->SetActive(true);
            engine::Tween::moveLocal(velimoSmashed.get(), glm::vec3(0.378f, -0.794f, 0.594f), 0.2f);
            engine::Tween::rotateLocal(velimoSmashed.get(), glm::vec3(0.0f, 180.0f, 335.0f), 0.2f);
        }
        startSequence(ShowSmashedVelimo());
        // Normal rather than Hit keeps followPursuer(false) from moving the pursuer, which
        // HideVelimo has just hidden.
        hitState = HitState::Normal;
        // Sets the hidden runner back on the ground, 1.5 units short of the point of impact.
        playerTransform->setPosition(glm::vec3(p.x, 0.0f, p.z - 1.5f));
    } else {
        shake_intensity = 0.1f;
        if (velimoAnimator) velimoAnimator->SetTrigger("caught");
        if (pursuerAnimator) pursuerAnimator->SetTrigger("caught");
        if (pursuer) pursuer->transform().setRotation(glm::quat(1, 0, 0, 0));
        if (engine::Templates::Has(fightEffect))
            fightEffectGO = engine::Templates::Instantiate(
                fightEffect, glm::vec3(p.x, 0.5f, p.z - 0.5f), glm::quat(1, 0, 0, 0));
        // With the run stopped, Hit is the state in which followPursuer closes in on the runner.
        hitState = HitState::Hit;
        engine::RaycastHit down;
        // The runner may be caught in mid-air. The ray finds the ground below, and
        // settleAfterCatch then lowers the runner to it step by step. Without a hit within 10
        // units the runner stays at its height.
        if (engine::Physics::Raycast(p + glm::vec3(0.0f, 0.5f, -0.2f), -playerTransform->up(),
                                     10.0f, &down, controller.get())) {
            fallPosY = down.point.y;
            isFalling = true;
        }
        PlayRandomCaught();
        sound([](SoundFX& s) { s.PlayPunches(); });
        RunFeedback::caught(*this);
    }
    sound([](SoundFX& s) {
        s.PauseBGM();
        s.hitObstacle();
    });
    // A stumble may still be wearing off; its sequence would set the state to Normal and play an
    // escape line after the death.
    if (backToNormal_) stopSequence(backToNormal_);
    runSpeed = 0.0f;
    jump = -0.01f;
    if (velimoAnimator) velimoAnimator->SetFloat("RunSpeed", 0.0f);
    ++RunState::current().deaths;
}

engine::Sequence PlayerScript::ShowSmashedVelimo() {
    // Matches the 0.2 second tweens in PlayerHit, so sound and shake come as the figure arrives.
    co_await engine::Wait(0.2f);
    sound([](SoundFX& s) { s.cameraHit(); });
    shakeCamera();
    RunFeedback::splat(*this);
    startSequence(SlideDownVelimoSmashed());
}

engine::Sequence PlayerScript::SlideDownVelimoSmashed() {
    co_await engine::Wait(1.5f);
    sound([](SoundFX& s) { s.cameraSqueak(); });
    if (velimoSmashed) engine::Tween::moveLocalY(velimoSmashed.get(), -2.0f, 6.0f);
}

// Hides body, accessories, pursuer and shadow alike. The timers are left alone, because ShowVelimo
// reads them to decide which accessories return.
void PlayerScript::HideVelimo() {
    for (const ObjectRef* part : {&hair, &head, &body, &eyeL, &eyeR, &helmet, &leftShoe, &rightShoe,
                                  &magnet, &star, &pursuer, &cloak, &shadow})
        setShown(*part, false);
}

void PlayerScript::ShowVelimo() {
    for (const ObjectRef* part : {&hair, &head, &body, &eyeL, &eyeR}) setShown(*part, true);
    // Power-up timers only count down while the game runs, so a value above zero here means that
    // the effect outlived the stop.
    if (magnetEndTime > 0.0f) setShown(magnet, true);
    if (shieldEndTime > 0.0f) setShown(helmet, true);
    if (superJumpEndTime > 0.0f) {
        setShown(leftShoe, true);
        setShown(rightShoe, true);
    }
    if (flyEndTime > 0.0f) setShown(cloak, true);
    if (doubleScoreEndTime > 0.0f) setShown(star, true);
    setShown(pursuer, true);
    setShown(shadow, true);
}

void PlayerScript::PlayRandomEscape() {
    // Read at each call, so a changed skin takes effect with the next line. Skins other than 0 and
    // 1 stay silent.
    const int skin = SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
    if (skin == 0) playNumbered("Skin01Esc", 6);
    if (skin == 1) playNumbered("Skin02Esc", 11);
}

void PlayerScript::PlayRandomTackle() {
    const int skin = SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
    if (skin == 0) playNumbered("Skin01Tackle", 4);
    if (skin == 1) playNumbered("Skin02Tackle", 5);
}

void PlayerScript::PlayRandomCaught() {
    const int skin = SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
    if (skin == 0) playNumbered("Skin01Caught", 7);
    if (skin == 1) playNumbered("Skin02Caught", 8);
}

void PlayerScript::settleAfterCatch() {
    if (!isFalling) return;
    glm::vec3 p = playerTransform->position();
    // Each step removes 40 percent of the remaining height. From 1.0 above the ground the gap goes
    // 0.6, 0.36, 0.216 and so on, and drops under 0.01 at the tenth step, where it snaps to the
    // ground and ends.
    p.y += (p.y - fallPosY) * -0.4f;
    if (p.y - fallPosY < 0.01f) {
        p.y = fallPosY;
        isFalling = false;
    }
    playerTransform->setPosition(p);
}

void PlayerScript::followPursuer(bool running) {
    if (!pursuer) return;
    float d;
    // The offset along the track is 3 behind in normal running, 0.1 ahead after a stumble and 0.1
    // behind once caught. Other combinations leave the pursuer where it is.
    if (running && (hitState == HitState::Normal || hitState == HitState::Tackled))
        d = hitState == HitState::Normal ? -3.0f : 0.1f;
    else if (!running && hitState == HitState::Hit)
        d = -0.1f;
    else
        return;
    // A fixed share of the gap per step, not scaled by the step's length.
    engine::Transform& t = pursuer->transform();
    const glm::vec3 target = playerTransform->position() + glm::vec3(0.0f, 0.0f, d);
    t.setPosition(t.position() + (target - t.position()) * soforCatchUpSpeed);
}

namespace {

// Draws an index below `count` other than `last`, and keeps it there.
int pickNoRepeat(int count, std::int32_t& last) {
    // Redraws until the index differs, so count must be at least 2: with a count of 1 and a last
    // of 0 the loop would never end.
    int pick = engine::Random::global().range(0, count);
    while (pick == last) pick = engine::Random::global().range(0, count);
    last = pick;
    return pick;
}

void playVoice(const std::string& name) {
    sound([&](SoundFX& s) { s.PlayVoice(name); });
}

}  // namespace

void PlayerScript::PlayRandomAkbil() {
    // Line 5 belongs to another moment of the intro.
    static constexpr int kLines[] = {1, 2, 3, 4, 6, 7};
    // The draw is an index into kLines, not a line number: index 4 plays "akbil6".
    randIntro = pickNoRepeat(6, lastRandIntro);
    playVoice("akbil" + std::to_string(kLines[randIntro]));
}

void PlayerScript::PlayBastim() {
    randBastim = pickNoRepeat(7, lastRandBastim);
    playVoice("bastim" + std::to_string(randBastim + 1));
}

void PlayerScript::PlayBassana() {
    randBassana = pickNoRepeat(5, lastRandBassana);
    playVoice("soforAkbil" + std::to_string(randBassana + 1));
}

void PlayerScript::PlayDedeKeko() {
    // The two voices take turns, one line per call. They share their last-index memory with
    // PlayBastim and PlayBassana, so an index just used there is also avoided here.
    if (velimosTurn) {
        randBastim = pickNoRepeat(6, lastRandBastim);
        velimosTurn = false;
        playVoice("dede" + std::to_string(randBastim + 1));
    } else {
        randBassana = pickNoRepeat(8, lastRandBassana);
        velimosTurn = true;
        playVoice("keko" + std::to_string(randBassana + 1));
    }
}
