#pragma once

#include <string_view>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class GameObject;
}

// Every voice player of the sound board as X(field, OperationSuffix): the
// field `akbil1` is played by `PlayAkbil1`. `punches` is an effect but is
// silenced with the voices, so it is listed apart.
// clang-format off
#define VELIMO_SOUNDFX_VOICES(X) \
    X(akbil1, Akbil1) X(akbil2, Akbil2) X(akbil3, Akbil3) X(akbil4, Akbil4) \
    X(akbil5, Akbil5) X(akbil6, Akbil6) X(akbil7, Akbil7) \
    X(bastim1, Bastim1) X(bastim2, Bastim2) X(bastim3, Bastim3) X(bastim4, Bastim4) \
    X(bastim5, Bastim5) X(bastim6, Bastim6) X(bastim7, Bastim7) \
    X(soforAkbil1, SoforAkbil1) X(soforAkbil2, SoforAkbil2) X(soforAkbil3, SoforAkbil3) X(soforAkbil4, SoforAkbil4) \
    X(soforAkbil5, SoforAkbil5) \
    X(soforChaseStart, SoforChaseStart) X(kekoChaseStart, KekoChaseStart) \
    X(Skin01Tackle1, Skin01Tackle1) X(Skin01Tackle2, Skin01Tackle2) X(Skin01Tackle3, Skin01Tackle3) X(Skin01Tackle4, Skin01Tackle4) \
    X(Skin01Esc1, Skin01Esc1) X(Skin01Esc2, Skin01Esc2) X(Skin01Esc3, Skin01Esc3) X(Skin01Esc4, Skin01Esc4) \
    X(Skin01Esc5, Skin01Esc5) X(Skin01Esc6, Skin01Esc6) \
    X(Skin01Caught1, Skin01Caught1) X(Skin01Caught2, Skin01Caught2) X(Skin01Caught3, Skin01Caught3) X(Skin01Caught4, Skin01Caught4) \
    X(Skin01Caught5, Skin01Caught5) X(Skin01Caught6, Skin01Caught6) X(Skin01Caught7, Skin01Caught7) \
    X(Skin02Tackle1, Skin02Tackle1) X(Skin02Tackle2, Skin02Tackle2) X(Skin02Tackle3, Skin02Tackle3) X(Skin02Tackle4, Skin02Tackle4) \
    X(Skin02Tackle5, Skin02Tackle5) \
    X(Skin02Esc1, Skin02Esc1) X(Skin02Esc2, Skin02Esc2) X(Skin02Esc3, Skin02Esc3) X(Skin02Esc4, Skin02Esc4) \
    X(Skin02Esc5, Skin02Esc5) X(Skin02Esc6, Skin02Esc6) X(Skin02Esc7, Skin02Esc7) X(Skin02Esc8, Skin02Esc8) \
    X(Skin02Esc9, Skin02Esc9) X(Skin02Esc10, Skin02Esc10) X(Skin02Esc11, Skin02Esc11) \
    X(Skin02Caught1, Skin02Caught1) X(Skin02Caught2, Skin02Caught2) X(Skin02Caught3, Skin02Caught3) X(Skin02Caught4, Skin02Caught4) \
    X(Skin02Caught5, Skin02Caught5) X(Skin02Caught6, Skin02Caught6) X(Skin02Caught7, Skin02Caught7) X(Skin02Caught8, Skin02Caught8) \
    X(dede1, Dede1) X(dede2, Dede2) X(dede3, Dede3) X(dede4, Dede4) \
    X(dede5, Dede5) X(dede6, Dede6) \
    X(keko1, Keko1) X(keko2, Keko2) X(keko3, Keko3) X(keko4, Keko4) \
    X(keko5, Keko5) X(keko6, Keko6) X(keko7, Keko7) X(keko8, Keko8)

// The music, interface and run-effect players, in the board's order.
#define VELIMO_SOUNDFX_EFFECTS(X) \
    X(bgm) X(introbgm) X(pause_) X(missionCompleted) X(akbilCollected) X(cloakCollected) \
    X(coin) X(flying) X(lane) X(jump) X(superJump) X(slide) X(obstacle) X(splat) X(squeak) \
    X(powerup) X(thump) X(punches)
// clang-format on

// The game scene's sound board: every sound player of the run and one
// operation per sound. Callers reach it through `instance`.
class SoundFX : public engine::Component {
public:
    using Player = engine::Ref<engine::AudioSource>;

    static inline engine::Ref<SoundFX> instance;

    SoundFX() { instance = this; }
    void Awake() override { instance = this; }
    void Update() override;
    void OnDestroy() override;

    // --- players (set by the scene) ------------------------------------------
#define VELIMO_SOUNDFX_FIELD(name) Player name;
    VELIMO_SOUNDFX_EFFECTS(VELIMO_SOUNDFX_FIELD)
#undef VELIMO_SOUNDFX_FIELD
#define VELIMO_SOUNDFX_FIELD(name, op) Player name;
    VELIMO_SOUNDFX_VOICES(VELIMO_SOUNDFX_FIELD)
#undef VELIMO_SOUNDFX_FIELD

    // Seconds left until the coin pitch falls back to 1.
    float pitchResetTime = 0.75f;
    // Whether the flight loop should be audible (it fades in and out by frames).
    bool isFlying = false;

    // --- music ---------------------------------------------------------------
    void PlayBGM();
    void PauseBGM();
    // Plays the run music again and fades it up to 0.8 over 1.5 s.
    void UnPauseBGM();
    void PlayIntroBGM();
    // Fades the intro music out over 1 s, then stops it.
    void FadeOutIntroBGM();
    void StopIntroBGM();

    // --- effects ---------------------------------------------------------------
    // Each coin within 0.75 s of the last one plays 0.01 higher.
    void collectCoin();
    void StartFlying();
    void StopFlying();
    void changeLane();
    void jumped();
    void superJumped();
    void slid();
    void hitObstacle();
    void Powerup();
    void HitGround();
    void cameraHit();
    void cameraSqueak();
    void PlayPunches();
    void PlayAkbilCollected();
    void PlayCloakCollected();
    void PlayMissionCompleted();
    void PlayPause();

    // --- voice lines -------------------------------------------------------------
#define VELIMO_SOUNDFX_PLAY(name, op) void Play##op();
    VELIMO_SOUNDFX_VOICES(VELIMO_SOUNDFX_PLAY)
#undef VELIMO_SOUNDFX_PLAY

    // Stops every voice line and `punches`, so a new situation never talks
    // over an old one.
    void StopAllVoices();

    // A voice player by its field name ("Skin02Esc11"); null when none has
    // that name. Lets a line picker build the name from family and number.
    Player* voicePlayer(std::string_view name);
    // Plays the named voice line; false when there is no such line.
    bool PlayVoice(std::string_view name);

    // Every player of the board by its field name, voices included; null when none.
    Player* player(std::string_view name);
    static constexpr int kVoicePlayerCount = 77;  // the voice lines and `punches`

private:
    static void play(Player& p);
    // Random pitch in [0.9, 1.1] just before playing: movement sounds vary.
    static void playVaried(Player& p);
    engine::TweenHandle bgmFade_;
    engine::TweenHandle introFade_;
};

// Builds the sound board under `parent`: one child object per player with
// its synthesised clip, the intro music playing when the scene starts.
SoundFX* createSoundBoard(engine::GameObject& parent);
// Registers the template "SoundFX" (an object holding the board).
void registerSoundBoardTemplate();
