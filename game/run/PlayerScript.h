#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace engine {
class Animator;
class CharacterController;
class GameObject;
class ParticleEffect;
class Transform;
struct ControllerColliderHit;
}  // namespace engine

// The player controller: the runner's input, movement, camera and physics
// step (PlayerMovement.cpp), its hits and the pursuer (PlayerHits.cpp) and
// its pickups and power-ups (PlayerPickups.cpp).
class PlayerScript : public engine::Component {
public:
    enum class PlayerState : std::int32_t { Running = 0, Jump1 = 1, Jump2 = 2, Slide = 3 };
    enum class LaneState : std::int32_t { Still = 0, GoingRight = 1, GoingLeft = 2 };
    enum class HitState : std::int32_t { Normal = 0, Tackled = 1, Hit = 2 };

    template <class T>
    using Ref = engine::Ref<T>;
    using ObjectRef = engine::Ref<engine::GameObject>;

    // --- scene references -----------------------------------------------------
    ObjectRef hair, head, body, eyeL, eyeR;
    ObjectRef leftShoe, rightShoe;
    ObjectRef magnet;
    ObjectRef helmet;
    ObjectRef cloak;
    ObjectRef star;
    std::string coin;  // template of the flight coins
    ObjectRef shadow;
    Ref<engine::CharacterController> controller;
    Ref<engine::ParticleEffect> coinEffect;
    Ref<engine::ParticleEffect> superJumpEffect;
    std::string fightEffect;  // template placed when the pursuer catches the runner
    Ref<engine::ParticleEffect> flyEffect;
    ObjectRef fightEffectGO;
    ObjectRef velimoSmashed;

    // --- movement ----------------------------------------------------------------
    std::int32_t lane = 0;  // target lane: -1 left, 0 middle, 1 right
    float jump = -1.0f;     // vertical motion per step is jump * dt * fallSpeed
    float jumpUp = 0.95f;
    float jumpDown = -1.1f;
    float gravity = 0.25f;
    float sidestepHeight = 0.25f;
    float runSpeed = 5.0f;
    float defRunSpeed = 10.0f;
    float changeLaneSpeed = 10.0f;
    float cameraSpeed = 8.0f;
    float fallSpeed = 10.0f;
    float soforCatchUpSpeed = 0.1f;

    PlayerState playerState = PlayerState::Running;
    LaneState laneState = LaneState::Still;
    HitState hitState = HitState::Normal;

    std::int32_t jump1Hash = 0, sidestepLeftHash = 0, sidestepRightHash = 0, landHash = 0,
                 slideHash = 0, isSlidingHash = 0, isFlyingHash = 0;

    float cameraZLimit = -100.0f;
    bool isInjuredWalking = false;
    bool isSwipeMade = false;

    ObjectRef pursuer;
    Ref<engine::Animator> pursuerAnimator;
    Ref<engine::Animator> velimoAnimator;

    static inline engine::Ref<PlayerScript> instance;

    float shake_decay = 0.0015f;
    float shake_intensity = 0.0f;
    bool isFlyShakeActive = false;

    // --- pickups and power-ups (PlayerPickups.cpp) ------------------------------
    std::vector<ObjectRef> coinsBeingPulled;
    float coinPullDistance = 0.8f;
    float flyingCoinHeight = 10.0f;
    float magnetEndTime = 0.0f;
    float doubleScoreEndTime = 0.0f;
    float superJumpEndTime = 0.0f;
    float flyEndTime = 0.0f;
    float shieldEndTime = 0.0f;
    std::int32_t scoreFactor = 1;
    std::int32_t scoreMinLimit = 0;
    std::int32_t scoreMinLimitLast = 0;
    bool jumpQueueActivated = false;
    float jumpQueueCancelTime = 0.0f;
    float scoreAtLastCoin = 0.0f;
    ObjectRef coinHolder;
    bool canJump = true;

    // --- voice-line pickers (PlayerHits.cpp) -------------------------------------
    std::int32_t randIntro = 0, lastRandIntro = 0;
    std::int32_t randBastim = 0, lastRandBastim = -1;
    std::int32_t randBassana = 0, lastRandBassana = -1;
    bool velimosTurn = false;

    bool isFalling = false;
    float fallPosY = 0.0f;
    bool godMode = false;
    float godModeEndTime = 2.0f;

    engine::Transform* playerTransform = nullptr;
    engine::Transform* camTransform = nullptr;
    float roadTraversed = 0.0f;
    float traverseBegin = 0.0f;
    float traverseEnd = 0.0f;

    // --- engine handlers -------------------------------------------------------
    void Awake() override;
    void Start() override;
    void Update() override;       // input
    void FixedUpdate() override;  // the physics step
    void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

    // --- movement and input (PlayerMovement.cpp) ---------------------------------
    void SwipeRight();
    void SwipeLeft();
    void SwipeUp();
    void SwipeDown();
    // Standing capsule: height 2, centre (0, 1, 0).
    void ResetControllerHeight();
    // Ends a slide; called by the springboard and by the end of the slide animation.
    void GetUp();
    // Landing sound, for the runner's animation to call.
    void HitGround();
    void shakeCamera();

    // --- hits and the pursuer (PlayerHits.cpp) -----------------------------------
    void PlayerTackle();
    void PlayerHit(bool isSmashed);
    void ShieldHit(const engine::ControllerColliderHit& hit);
    void GodModeHit(const engine::ControllerColliderHit& hit);
    engine::Sequence BackToNormal();
    // Starts BackToNormal and keeps its handle, so a catch can stop it.
    void startBackToNormal();
    engine::Sequence ShowSmashedVelimo();
    engine::Sequence SlideDownVelimoSmashed();
    void HideVelimo();
    void ShowVelimo();
    // The skin's line pickers: uniform over the skin's lines; no line for other skins.
    void PlayRandomEscape();
    void PlayRandomTackle();
    void PlayRandomCaught();
    // Lines for the characters' animations to call; none repeats its last pick.
    void PlayRandomAkbil();
    void PlayBastim();
    void PlayBassana();
    // Skin 1's two-voice dialogue: dede and keko take turns.
    void PlayDedeKeko();

    // --- pickups and power-ups (PlayerPickups.cpp) -------------------------------
    // Power-up timers and their expiry; the first thing a running physics step does.
    void PowerUpExpiryStep(float dt);
    // Pulled coins fly towards the magnet accessory.
    void PullCoins(float dt);
    // Two seconds of protection after a flight.
    void StartGodMode();
    void AddCoin(engine::GameObject* coinGO);
    void AddBigCoin(engine::GameObject* coinGO);
    void AddAkbil();
    void GotLetter();
    void StartMagnetPowerUp();
    void StartDoubleScorePowerUp();
    void StartSuperJumpPowerUp();
    void StartFlyPowerUp();
    void StartShieldPowerUp();
    // The flight's trail of coins in the air ahead of the runner, under `coinHolder`.
    void CreateFlyingCoins();
    engine::Sequence StartFlyShake();
    engine::Sequence FinishedWord();

private:
    // Physics-step pieces (PlayerMovement.cpp unless noted).
    void moveRunner(float dt, float forward);
    void followCamera(float dt, float xSpeed, float zBehind, float xAngle);
    void previewStep(float dt);
    void settleAfterCatch();                                            // PlayerHits.cpp
    void followPursuer(bool running);                                   // PlayerHits.cpp
    void destroyTouched(engine::GameObject* touched);                   // PlayerHits.cpp
    void addCoinValue(engine::GameObject* coinGO, std::int32_t value);  // PlayerPickups.cpp
    void setLowCapsule();
    bool inSlideState() const;
    bool onGround() const;

    engine::SequenceHandle backToNormal_;
};
