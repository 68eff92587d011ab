/*
 * Turns contacts with obstacle volumes into effects on the run. Passing a barrier volume adds to
 * two mission counters. A springboard writes straight into PlayerScript's jump state instead of
 * going through SwipeUp. The slide zone clears canJump while it is occupied, which makes SwipeUp
 * refuse a jump, and sets it again once the runner leaves.
 */
#include "game/run/ObstacleTriggers.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/PlayerScript.h"
#include "game/run/SoundFX.h"

namespace {
bool isPlayer(engine::Collider& c) {
    return c.gameObject().CompareTag("Player");
}
}  // namespace

void Barrier::OnTriggerEnter(engine::Collider& other) {
    if (!isPlayer(other)) return;
    PlayerInfo::IncrementMissionData(MissionType::dodgeBarrierOneRun);
    PlayerInfo::IncrementMissionData(MissionType::dodgeBarrierTotal);
}

void Jumper::OnTriggerEnter(engine::Collider& other) {
    if (!isPlayer(other)) return;
    PlayerScript* runner = other.gameObject().GetComponent<PlayerScript>();
    // A caught runner must stay down, so state Hit ignores the springboard.
    if (!runner || runner->hitState == PlayerScript::HitState::Hit) return;
    // The runner may arrive sliding, so the low capsule and the slide flag go before the launch.
    runner->GetUp();
    runner->transform().setPosition(transform().position() + glm::vec3(0.0f, 0.25f, 0.35f));
    runner->jump = 1.5f;
    if (SoundFX* s = SoundFX::instance.get()) s->superJumped();
    if (runner->velimoAnimator) {
        runner->velimoAnimator->SetBool(runner->landHash, false);
        runner->velimoAnimator->SetTrigger(runner->jump1Hash);
    }
    // FixedUpdate turns Jump1 back into Running on landing, and sets the landing flag cleared
    // above.
    runner->playerState = PlayerScript::PlayerState::Jump1;
    if (runner->pursuerAnimator) runner->pursuerAnimator->SetTrigger(runner->jump1Hash);
}

void TriggerSlide::OnTriggerStay(engine::Collider& other) {
    PlayerScript* runner = PlayerScript::instance.get();
    if (!runner) return;
    runner->canJump = false;
    if (!isPlayer(other) || !runner->velimoAnimator) return;
    // Keep the slide going for as long as the runner is under the obstacle.
    if (runner->velimoAnimator->GetCurrentAnimatorStateInfo(0).normalizedTime > 0.8f)
        runner->velimoAnimator->Play("Slide", -1, 0.5f);
}

void TriggerSlide::OnTriggerExit(engine::Collider& other) {
    if (!isPlayer(other)) return;
    if (PlayerScript* runner = PlayerScript::instance.get()) runner->canJump = true;
}
