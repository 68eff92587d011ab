// PlayerScript: input, movement, camera and the physics step.

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Intents.h"
#include "engine/physics/CharacterController.h"
#include "engine/platform/Random.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/run/Game.h"
#include "game/run/HelperMath.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunScreens.h"
#include "game/run/SoundFX.h"
#include "game/track/RunConstants.h"
#include "game/track/TrackRun.h"

using engine::Animator;
using engine::Time;

namespace {

template <class F>
void sound(F&& f) {
    if (SoundFX* s = SoundFX::instance.get()) f(*s);
}

std::int32_t truncated(float v) {
    return RunState::whole(v);
}

// Draws points in the enclosing cube and rejects those outside the sphere, which keeps the spread
// even. About 52 percent pass, so two tries are the average.
glm::vec3 randomInsideUnitSphere() {
    auto& rng = engine::Random::global();
    for (;;) {
        const glm::vec3 p(rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

// Euler angles read back in [0, 360); the camera eases towards small angles,
// so it turns the short way round.
float signedAngle(float degrees) {
    // For example, 350 becomes -10, while 180 stays 180.
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

}  // namespace

// Sets up what the other methods rely on: the instance, the runner's transform and the animator
// hashes. It has to run before the first swipe, contact or physics step.
void PlayerScript::Awake() {
    instance = this;
    coinsBeingPulled.reserve(64);  // a magnet's worth, so pulling does not grow it mid-run
    // Looks the instance up at each call instead of capturing `this`, so the track gets null
    // rather than a stale pointer once the runner is gone.
    TrackRun::runner = []() -> engine::GameObject* {
        PlayerScript* p = PlayerScript::instance.get();
        return p ? &p->gameObject() : nullptr;
    };
    playerTransform = &transform();
    if (auto* cam = engine::GameObject::FindWithTag("MainCamera")) camTransform = &cam->transform();
    jump1Hash = Animator::StringToHash("jump1");
    sidestepLeftHash = Animator::StringToHash("sidestepLeft");
    sidestepRightHash = Animator::StringToHash("sidestepRight");
    landHash = Animator::StringToHash("isGrounded");
    slideHash = Animator::StringToHash("slide");
    isSlidingHash = Animator::StringToHash("isSliding");
    isFlyingHash = Animator::StringToHash("isFlying");
}

void PlayerScript::Start() {
    coinsBeingPulled.clear();
    velimoAnimator = GetComponent<Animator>();
    // Without a Game this is the preview, whose speed matches the fixed 8 units per second in
    // previewStep.
    runSpeed = Game::instance ? 5.0f : 8.0f;
    if (velimoAnimator) velimoAnimator->SetFloat("RunSpeed", runSpeed);
}

// Without a controller the runner counts as airborne.
bool PlayerScript::onGround() const {
    return controller && controller->isGrounded;
}

bool PlayerScript::inSlideState() const {
    return velimoAnimator && velimoAnimator->GetCurrentAnimatorStateInfo(0).IsName("Slide");
}

// --- input -------------------------------------------------------------------

void PlayerScript::Update() {
    // Input and level time stand still while the game is stopped. With no Game at all they go on,
    // for the preview.
    if (Game* game = Game::instance.get(); game && !game->isGameRunning) return;

    RunState::current().levelTime += Time::deltaTime();

    // One swipe per gesture: a further direction waits for the gesture's release.
    for (const engine::Intent intent : engine::Intents::get().frame()) {
        switch (intent) {
            case engine::Intent::LaneLeft:
                // The swipe methods set isSwipeMade only when they act. A swipe against the outer
                // lane leaves it clear, so the same gesture may still do something else.
                if (!isSwipeMade) SwipeLeft();
                break;
            case engine::Intent::LaneRight:
                if (!isSwipeMade) SwipeRight();
                break;
            case engine::Intent::Jump:
                if (!isSwipeMade) SwipeUp();
                break;
            case engine::Intent::Slide:
                if (!isSwipeMade) SwipeDown();
                break;
            case engine::Intent::Release:
                isSwipeMade = false;
                break;
            default:
                break;
        }
    }

    // A jump asked for in the air is remembered for 0.3 seconds and carried out if the runner
    // lands in that time.
    if (jumpQueueActivated) {
        if (Time::time() >= jumpQueueCancelTime) {
            jumpQueueActivated = false;
        } else if (onGround()) {
            SwipeUp();
            if (velimoAnimator) velimoAnimator->Play("Jump1", -1, 0.0f);
            jumpQueueActivated = false;
            // SwipeUp marked a swipe as made, but this jump belongs to an earlier gesture. Left
            // set, the flag would block the next swipe until another Release.
            isSwipeMade = false;
        }
    }
}

void PlayerScript::SwipeRight() {
    // Lanes run from -1 to 1, and the outer ones end the movement.
    if (lane == 1) return;
    isSwipeMade = true;
    ++lane;
    laneState = LaneState::GoingRight;
    sound([](SoundFX& s) { s.changeLane(); });
    if (onGround()) {
        // A lane change on the ground includes a small hop. In the air the current jump goes on
        // undisturbed.
        jump = sidestepHeight;
        // During a slide the sidestep animation is not triggered, so the slide keeps playing.
        if (!inSlideState() && velimoAnimator) velimoAnimator->SetTrigger(sidestepRightHash);
    }
}

void PlayerScript::SwipeLeft() {
    if (lane == -1) return;
    isSwipeMade = true;
    --lane;
    laneState = LaneState::GoingLeft;
    sound([](SoundFX& s) { s.changeLane(); });
    if (onGround()) {
        jump = sidestepHeight;
        if (!inSlideState() && velimoAnimator) velimoAnimator->SetTrigger(sidestepLeftHash);
    }
}

void PlayerScript::SwipeUp() {
    if (!onGround()) {
        // Only the first swipe in the air sets the deadline; repeating it does not extend the
        // wait.
        if (!jumpQueueActivated) {
            jumpQueueActivated = true;
            jumpQueueCancelTime = static_cast<float>(Time::time()) + 0.3f;
        }
        return;
    }
    if (!canJump) return;
    isSwipeMade = true;
    // jumpUp is 0.95 after the super jump expires and 1.3 while it lasts, so 1.0 separates the
    // two.
    if (jumpUp > 1.0f) {
        sound([](SoundFX& s) { s.superJumped(); });
        if (superJumpEffect) superJumpEffect->Play();
    } else {
        sound([](SoundFX& s) { s.jumped(); });
    }
    if (velimoAnimator) velimoAnimator->SetTrigger(jump1Hash);
    if (pursuerAnimator) pursuerAnimator->SetTrigger(jump1Hash);
    // A jump can start from a slide, which left the capsule low.
    ResetControllerHeight();
    playerState = PlayerState::Jump1;
    jump = jumpUp;
    if (velimoAnimator) velimoAnimator->SetBool(landHash, false);
    PlayerInfo::IncrementMissionData(MissionType::jumpOneRun);
    PlayerInfo::IncrementMissionData(MissionType::jumpTotal);
}

// On foot it slides, or drops quickly if in the air. In flight it does nothing until fewer than 5
// seconds remain, and an ignored swipe leaves the gesture free for another direction.
void PlayerScript::SwipeDown() {
    if (flyEndTime <= 0.0f) {
        isSwipeMade = true;
        if (onGround())
            sound([](SoundFX& s) { s.slid(); });
        else
            sound([](SoundFX& s) { s.changeLane(); });
        // Replaces the current vertical speed outright, so a swipe down also breaks off a jump.
        jump = jumpDown;
        auto countSlide = [] {
            PlayerInfo::IncrementMissionData(MissionType::slideOneRun);
            PlayerInfo::IncrementMissionData(MissionType::slideTotal);
        };
        if (inSlideState()) {
            // Late in the slide a new swipe starts it again; earlier it only keeps it low.
            if (velimoAnimator->GetCurrentAnimatorStateInfo(0).normalizedTime > 0.9f) {
                velimoAnimator->Play("Slide", -1, 0.2f);
                countSlide();
            }
        } else {
            if (velimoAnimator) {
                velimoAnimator->SetBool(isSlidingHash, true);
                velimoAnimator->SetTrigger(slideHash);
            }
            if (pursuerAnimator) pursuerAnimator->SetTrigger(slideHash);
            // Missions count slides that start, or start again, and not each swipe made during
            // one.
            countSlide();
        }
        setLowCapsule();
    } else if (flyEndTime < 5.0f) {
        // Near its end a flight can be cut short by diving.
        flyEndTime = 0.0f;
        // With the time at zero, the next PowerUpExpiryStep takes off the cloak, removes the coin
        // trail and starts god mode, as at a normal end of the flight.
        isSwipeMade = true;
        setLowCapsule();
        sound([](SoundFX& s) { s.changeLane(); });
        jump = jumpDown;
        if (velimoAnimator) {
            velimoAnimator->SetBool(isSlidingHash, true);
            velimoAnimator->SetTrigger(slideHash);
        }
    }
}

void PlayerScript::setLowCapsule() {
    if (!controller) return;
    // The centre is half the height, here and in ResetControllerHeight, so the capsule's bottom
    // stays at the feet. Changing one without the other would lift the runner or sink it into the
    // ground.
    controller->height = 0.7f;
    controller->center = glm::vec3(0.0f, 0.35f, 0.0f);
}

void PlayerScript::ResetControllerHeight() {
    if (!controller) return;
    controller->height = 2.0f;
    controller->center = glm::vec3(0.0f, 1.0f, 0.0f);
}

// Leaves a slide completely: standing capsule and cleared animator flag. ResetControllerHeight
// alone would leave the flag set.
void PlayerScript::GetUp() {
    ResetControllerHeight();
    if (velimoAnimator) velimoAnimator->SetBool(isSlidingHash, false);
}

void PlayerScript::HitGround() {
    sound([](SoundFX& s) { s.HitGround(); });
}

void PlayerScript::shakeCamera() {
    shake_intensity = 0.1f;
}

// --- physics step --------------------------------------------------------------

void PlayerScript::moveRunner(float dt, float forward) {
    if (!controller) return;
    const float x = playerTransform->position().x;
    // The lane, the jump and the forward way go into a single Move. `jump` is a vertical speed
    // scaled by fallSpeed, and `forward` is already a distance for this step.
    controller->Move(
        glm::vec3(HelperMath::linearCloseDiff(x, RunConstants::laneWidth * static_cast<float>(lane),
                                              changeLaneSpeed, dt),
                  jump * dt * fallSpeed, forward));
}

void PlayerScript::followCamera(float dt, float xSpeed, float zBehind, float xAngle) {
    if (!camTransform) return;
    const glm::vec3 p = playerTransform->position();
    glm::vec3 c = camTransform->localPosition();
    // The camera stays 0.3 towards the middle on the outer lanes: with the runner at x = 2 in lane
    // 1 it aims for 1.7.
    c.x = HelperMath::smoothClose(c.x, p.x - 0.3f * static_cast<float>(lane), xSpeed, 0.01f, dt);
    // The camera aims 2 above the runner but not below 2.5: a runner at height 0 gives 2.5, one at
    // 1.5 gives 3.5.
    c.y = HelperMath::smoothClose(c.y, std::max(2.5f, p.y + 2.0f), cameraSpeed, 0.01f, dt);
    c.z = HelperMath::smoothClose(c.z, std::max(cameraZLimit, p.z - zBehind), 2.0f * cameraSpeed,
                                  0.01f, dt);
    camTransform->setLocalPosition(c);

    glm::vec3 e = camTransform->localEulerAngles();
    const float turn = 0.5f * cameraSpeed;
    e.x = HelperMath::smoothClose(signedAngle(e.x), xAngle, turn, 0.01f, dt);
    e.y = HelperMath::smoothClose(signedAngle(e.y), 0.0f, turn, 0.01f, dt);
    e.z = HelperMath::smoothClose(signedAngle(e.z), 0.0f, turn, 0.01f, dt);
    camTransform->setLocalEulerAngles(e);
    // The depth reached becomes the lower limit for the next step, so the camera waits instead of
    // backing up when the runner is set back.
    cameraZLimit = c.z;
}

// Does the camera, gravity and movement of a run without speed changes or score. Here the camera
// moves before the runner, so it follows the position of the previous step.
void PlayerScript::previewStep(float dt) {
    followCamera(dt, 1.5f * cameraSpeed, 3.0f, 15.0f);
    if (flyEndTime <= 0.0f) jump -= dt * gravity * fallSpeed;
    moveRunner(dt, dt * 8.0f);
}

// Advances the run by one physics step. Timers come before gravity, because a flight sets the
// vertical speed itself; movement comes before score and camera, which use the position reached;
// landing is checked last.
void PlayerScript::FixedUpdate() {
    const float dt = Time::deltaTime();

    settleAfterCatch();

    if (camTransform && camTransform->parent()) {
        engine::Transform* rig = camTransform->parent();
        if (shake_intensity > 0.0f) {
            // Shakes the parent, not the camera, so the position that followCamera eases from one
            // step to the next stays undisturbed.
            rig->setLocalPosition(randomInsideUnitSphere() * shake_intensity);
            shake_intensity -= shake_decay;
        } else {
            rig->setLocalPosition(glm::vec3(0.0f));
        }
    }
    // Refilled after the decay on each step, so the tremble of a flight does not fade out.
    if (isFlyShakeActive) shake_intensity = 0.02f;

    Game* game = Game::instance.get();
    // Held while the run is stopped: a coin arriving after the death would add
    // to a score that was already submitted as the run's.
    if (!game || game->isGameRunning) PullCoins(dt);

    if (game && game->isGameRunning) {
        PowerUpExpiryStep(dt);

        if (RunState::current().score > static_cast<float>(scoreMinLimit)) {
            // Passes whole points on to the running total. With 8 passed on so far and a score of
            // 10.2, it adds 2 and remembers 10; at 10.4 the whole value is still 10 and nothing is
            // added.
            scoreMinLimit = truncated(RunState::current().score);
            // Adding nothing would only rewrite the stored counters.
            if (scoreMinLimit != scoreMinLimitLast)
                PlayerInfo::addToMissionData(MissionType::scoreTotal,
                                             scoreMinLimit - scoreMinLimitLast);
            scoreMinLimitLast = scoreMinLimit;
        }

        if (flyEndTime <= 0.0f) jump -= dt * gravity * fallSpeed;

        // Score comes from the distance really covered, not from runSpeed, so a blocked runner
        // earns nothing. Covering 0.1 units with multiplier 3 and scoreFactor 2 gives 0.6 points.
        traverseBegin = playerTransform->position().z;
        moveRunner(dt, dt * runSpeed);
        traverseEnd = playerTransform->position().z;
        roadTraversed = traverseEnd - traverseBegin;

        if (roadTraversed > 0.0f) {
            const float score = RunState::current().score +
                                roadTraversed * static_cast<float>(RunState::current().multiplier) *
                                    static_cast<float>(scoreFactor);
            RunState::current().score = score;
            const std::int32_t whole = truncated(score);
            PlayerInfo::SetMissionData(MissionType::scoreOneRun, whole);
            PlayerInfo::SetMissionData(MissionType::scoreWithoutCoinsOneRun,
                                       truncated(score - scoreAtLastCoin));
        }

        followPursuer(true);
        followCamera(dt, cameraSpeed, 2.0f, 25.0f);
    } else if (game) {
        followPursuer(false);
        if (isInjuredWalking) moveRunner(dt, dt * 0.5f);
    }

    const float x = playerTransform->position().x;
    const float target = RunConstants::laneWidth * static_cast<float>(lane);
    // Within 0.01 of the lane, or past it, the change is over. PlayerTackle depends on this: it
    // bounces the runner back only while a change is under way.
    if (laneState == LaneState::GoingLeft && x - target < 0.01f) laneState = LaneState::Still;
    if (laneState == LaneState::GoingRight && target - x < 0.01f) laneState = LaneState::Still;

    if (engine::SceneManager::ActiveSceneName() == "Editor") previewStep(dt);

    // Keeps the runner from sinking below the track, whatever moved it there.
    if (glm::vec3 p = playerTransform->position(); p.y < 0.0f) {
        p.y = 0.01f;
        playerTransform->setPosition(p);
    }

    if (onGround()) {
        // The slight downward speed keeps the runner pressed to the ground and stops gravity from
        // building up while it runs. This has to come after the move: before it, the runner would
        // still count as grounded and a jump just set by SwipeUp would be lost.
        jump = -0.01f;
        if (playerState != PlayerState::Running) {
            playerState = PlayerState::Running;
            if (velimoAnimator) velimoAnimator->SetBool(landHash, true);
        }
    }
}
