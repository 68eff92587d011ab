// Game: the scripted start of a run, from the tap on the menu to the moment
// the player takes control.

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/SoundFX.h"

using engine::Ease;
using engine::Tween;

namespace {

// Runs the callable only while a SoundFX exists, so the intro plays on in silence without one. The
// instance is looked up on each call, so no pointer to it is held across a wait.
template <class F>
void sound(F&& f) {
    if (SoundFX* s = SoundFX::instance.get()) f(*s);
}

engine::GameObject* mainCamera() {
    return engine::GameObject::FindWithTag("MainCamera");
}

}  // namespace

// Skin 0 runs two sequences side by side, JumpDownH for the movement and StartRunning0 for the
// handover; skin 1 chains them, with GetUpFromBench starting StartRunning1 itself. The music
// change comes before the player check, so it happens even without a player.
void Game::BeginStartAnimation(int skinIndex) {
    startSequence(StartBGM());
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) return;
    if (player->velimoAnimator) player->velimoAnimator->SetTrigger("EndIntro");
    if (player->pursuerAnimator) player->pursuerAnimator->SetTrigger("standup");
    engine::GameObject* pursuer = player->pursuer.get();
    if (skinIndex == 1) {
        // The pursuer sets off at once, while the player leaves for the same x of 1.0 only after
        // the 0.5 wait in GetUpFromBench.
        if (pursuer) Tween::moveX(pursuer, 1.0f, 0.7f).setEase(Ease::InOutSine);
        startSequence(GetUpFromBench());
    } else if (skinIndex == 0) {
        if (pursuer) {
            Tween::move(pursuer, glm::vec3(1.93f, 0.539f, 1.5f), 0.5f);
            Tween::rotate(pursuer, glm::vec3(0.0f, 270.0f, 0.0f), 0.4f);
        }
        startSequence(JumpDownH());
        startSequence(StartRunning0());
    }
    // Any other skin has no intro and never begins running.
}

engine::Sequence Game::StartBGM() {
    sound([](SoundFX& s) { s.FadeOutIntroBGM(); });
    co_await engine::Wait(1.0);
    sound([](SoundFX& s) { s.PlayBGM(); });
}

engine::Sequence Game::JumpDownH() {
    co_await engine::Wait(1.0);
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) co_return;
    sound([](SoundFX& s) { s.PlaySoforChaseStart(); });
    Tween::rotate(&player->gameObject(), glm::vec3(0.0f, 270.0f, 0.0f), 0.2f);
    co_await engine::Wait(0.2);
    if (engine::GameObject* cam = mainCamera()) {
        Tween::move(cam, glm::vec3(-0.945f, 1.088f, 1.06f), 0.7f);
        Tween::rotate(cam, glm::vec3(12.0f, 68.0f, 0.0f), 0.7f);
    }
    if (player->velimoAnimator) player->velimoAnimator->SetTrigger("jumpdown");
    co_await engine::Wait(0.3);
    // The waits so far add up to 1.5, so this move ends at 2.6, just before StartRunning0 hands
    // over at 2.7. Nothing else links the two, so a changed wait or duration here has to be
    // matched there.
    Tween::moveX(&player->gameObject(), 0.0f, 1.1f).setEase(Ease::InOutCubic);
    Tween::moveY(&player->gameObject(), 0.2f, 1.1f).setEase(Ease::InOutCubic);
    startSequence(JumpDownS());
}

// The driver follows the runner down from the bus.
engine::Sequence Game::JumpDownS() {
    co_await engine::Wait(0.8);
    PlayerScript* player = PlayerScript::instance.get();
    engine::GameObject* pursuer = player ? player->pursuer.get() : nullptr;
    if (!pursuer) co_return;
    if (player->pursuerAnimator) player->pursuerAnimator->SetTrigger("jumpdown");
    Tween::moveX(pursuer, 0.0f, 2.1f);
    Tween::moveY(pursuer, 0.1f, 2.1f);
    co_await engine::Wait(1.2);
    // The pursuer can be destroyed during the wait, so the reference is tested again before the
    // raw pointer is used.
    if (!player->pursuer) co_return;
    engine::Transform& t = pursuer->transform();
    // glm::quat takes w first, so this is the identity rotation, which clears the 270 degree yaw
    // given in BeginStartAnimation.
    t.setRotation(glm::quat(1, 0, 0, 0));
    const glm::vec3 p = t.position();
    t.setPosition(glm::vec3(p.x, 0.1f, p.z));
    if (player->pursuerAnimator) player->pursuerAnimator->SetBool("isGameRunning", true);
}

engine::Sequence Game::GetUpFromBench() {
    co_await engine::Wait(0.5);
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) co_return;
    sound([](SoundFX& s) { s.PlayKekoChaseStart(); });
    if (player->velimoAnimator) player->velimoAnimator->SetTrigger("standup");
    Tween::moveX(&player->gameObject(), 1.0f, 0.7f).setEase(Ease::InOutSine);
    Tween::moveY(&player->gameObject(), 0.15f, 0.7f).setEase(Ease::InOutSine);
    if (engine::GameObject* cam = mainCamera()) {
        Tween::move(cam, glm::vec3(-1.02f, 1.088f, 1.89f), 0.7f);
        Tween::rotate(cam, glm::vec3(12.0f, 68.0f, 0.0f), 0.7f);
    }
    // Reached only when the player exists; after the early return above, running never begins. The
    // handover falls at 0.5 + 0.7 = 1.2, as the moves end.
    startSequence(StartRunning1());
}

engine::Sequence Game::StartRunning0() {
    co_await engine::Wait(2.7);
    beginRunning();
}

engine::Sequence Game::StartRunning1() {
    co_await engine::Wait(0.7);
    beginRunning();
}
