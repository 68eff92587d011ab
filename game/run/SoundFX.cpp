/*
 * Gives the run's events their sounds through one table-driven board. createSoundBoard() makes a
 * child object with an AudioSource for each table entry and stores it in the SoundFX field of the
 * same name. Callers then fire short methods, which do nothing while a field is empty, or look a
 * player up by its name. The coin's pitch and the flight loop's volume are carried on frame by
 * frame in Update(), while the music fades are tweens whose handles are kept so that a later call
 * can cancel them.
 */
#include "game/run/SoundFX.h"

#include <array>
#include <string>
#include <utility>

#include "engine/audio/AudioService.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Random.h"
#include "game/run/SoundSynth.h"

using engine::AudioSource;

namespace {

using Member = SoundFX::Player SoundFX::*;
// Ties a field's name to a pointer to that member, so lookups by text reach the same fields as the
// named methods.
struct Named {
    std::string_view name;
    Member member;
};

// The text is made from the field itself, so the two cannot drift apart: akbil1 becomes
// Named{"akbil1", &SoundFX::akbil1}.
#define VELIMO_SOUNDFX_ENTRY(name, op) Named{#name, &SoundFX::name},
constexpr Named kVoices[] = {VELIMO_SOUNDFX_VOICES(VELIMO_SOUNDFX_ENTRY)};
#undef VELIMO_SOUNDFX_ENTRY
#define VELIMO_SOUNDFX_ENTRY(name) Named{#name, &SoundFX::name},
constexpr Named kEffects[] = {VELIMO_SOUNDFX_EFFECTS(VELIMO_SOUNDFX_ENTRY)};
#undef VELIMO_SOUNDFX_ENTRY

// The extra one is `punches`, which stands in kEffects. A voice added to the macro without raising
// the count stops the build.
static_assert(std::size(kVoices) + 1 == SoundFX::kVoicePlayerCount);

// Per-frame step of the flight loop's fade.
constexpr float kFlightFadeStep = 0.02f;

}  // namespace

void SoundFX::play(Player& p) {
    if (AudioSource* s = p.get()) s->Play();
}

void SoundFX::playVaried(Player& p) {
    if (AudioSource* s = p.get()) {
        s->setPitch(engine::Random::global().range(0.9f, 1.1f));
        s->Play();
    }
}

void SoundFX::Update() {
    if (AudioSource* c = coin.get()) {
        // collectCoin() refills the timer, so the pitch drops back only after 0.75 s without a
        // coin.
        if (pitchResetTime <= 0.0f)
            c->setPitch(1.0f);
        else
            pitchResetTime -= engine::Time::deltaTime();
    }
    if (AudioSource* f = flying.get()) {
        // Steps of 0.02 a frame take about 50 frames between silent and full, whatever the frame
        // rate. The source plays on while it fades out, which is why StopFlying() only clears the
        // flag.
        if (isFlying) {
            if (f->volume() < 1.0f) f->setVolume(f->volume() + kFlightFadeStep);
        } else if (f->volume() > 0.0f) {
            f->setVolume(f->volume() - kFlightFadeStep);
        } else {
            // Float steps may not land on 0 exactly, so the volume is set to it for the next
            // fade-in to start from.
            f->Stop();
            f->setVolume(0.0f);
        }
    }
}

void SoundFX::OnDestroy() {
    // A newer board may have taken `instance` already; an older one must not clear it when it
    // goes.
    if (instance == this) instance.reset();
}

// --- music ---------------------------------------------------------------------

void SoundFX::PlayBGM() {
    play(bgm);
}

void SoundFX::PauseBGM() {
    // A fade-in still running would raise the volume again after the pause.
    bgmFade_.cancel();
    if (AudioSource* s = bgm.get()) {
        s->setVolume(0.0f);
        s->Pause();
    }
}

void SoundFX::UnPauseBGM() {
    AudioSource* s = bgm.get();
    if (!s) return;
    // A paused source goes on from where it stopped and an idle one is started. One that is
    // playing is left alone, so the music does not jump back to its beginning.
    if (s->isPaused())
        s->UnPause();
    else if (!s->isPlaying())
        s->Play();
    bgmFade_.cancel();
    // The tween outlives this call, so its callbacks hold their own reference and test it on each
    // use.
    Player target = bgm;
    bgmFade_ = engine::Tween::custom<float>(
        s, [target] { return target ? target->volume() : 0.0f; },
        [target](const float& v) {
            if (target) target->setVolume(v);
        },
        0.8f, 1.5f);
}

void SoundFX::PlayIntroBGM() {
    // A fade-out still under way would end by stopping the music started here.
    introFade_.cancel();
    play(introbgm);
}

void SoundFX::FadeOutIntroBGM() {
    AudioSource* s = introbgm.get();
    if (!s) return;
    introFade_.cancel();
    Player target = introbgm;
    // The completion runs a second later, when the board may be gone, so it tests a reference
    // instead of using a bare `this`.
    engine::Ref<SoundFX> self(this);
    introFade_ = engine::Tween::custom<float>(
                     s, [target] { return target ? target->volume() : 0.0f; },
                     [target](const float& v) {
                         if (target) target->setVolume(v);
                     },
                     0.0f, 1.0f)
                     .onComplete([self] {
                         if (self) self->StopIntroBGM();
                     });
}

void SoundFX::StopIntroBGM() {
    if (AudioSource* s = introbgm.get()) s->Stop();
}

// --- effects ---------------------------------------------------------------------

void SoundFX::collectCoin() {
    if (AudioSource* s = coin.get()) {
        // The step adds to the current pitch: three quick coins from rest play at 1.01, 1.02 and
        // 1.03.
        s->setPitch(s->pitch() + 0.01f);
        pitchResetTime = 0.75f;
        s->Play();
    }
}

void SoundFX::StartFlying() {
    isFlying = true;
    if (AudioSource* s = flying.get()) {
        s->setLoop(true);
        s->Play();
    }
}

void SoundFX::StopFlying() {
    isFlying = false;
}

void SoundFX::changeLane() {
    playVaried(lane);
}

void SoundFX::jumped() {
    // A jump ends the slide, so its sound is cut instead of running on underneath.
    if (AudioSource* s = slide.get()) s->Stop();
    playVaried(jump);
}

void SoundFX::superJumped() {
    if (AudioSource* s = slide.get()) s->Stop();
    playVaried(superJump);
}

void SoundFX::slid() {
    playVaried(slide);
}

void SoundFX::hitObstacle() {
    if (AudioSource* s = slide.get()) s->Stop();
    playVaried(obstacle);
}

void SoundFX::Powerup() {
    playVaried(powerup);
}
void SoundFX::HitGround() {
    playVaried(thump);
}
void SoundFX::cameraHit() {
    playVaried(splat);
}
void SoundFX::cameraSqueak() {
    playVaried(squeak);
}
void SoundFX::PlayPunches() {
    play(punches);
}
void SoundFX::PlayAkbilCollected() {
    play(akbilCollected);
}
void SoundFX::PlayCloakCollected() {
    play(cloakCollected);
}
void SoundFX::PlayMissionCompleted() {
    play(missionCompleted);
}
void SoundFX::PlayPause() {
    play(pause_);
}

// --- voice lines -------------------------------------------------------------------

#define VELIMO_SOUNDFX_PLAY(name, op) \
    void SoundFX::Play##op() {        \
        play(name);                   \
    }
VELIMO_SOUNDFX_VOICES(VELIMO_SOUNDFX_PLAY)
#undef VELIMO_SOUNDFX_PLAY

void SoundFX::StopAllVoices() {
    for (const Named& v : kVoices)
        if (AudioSource* s = (this->*v.member).get()) s->Stop();
    if (AudioSource* s = punches.get()) s->Stop();
}

// The result points into this board, so it must not be kept longer than the board. Names match
// exactly, case included.
SoundFX::Player* SoundFX::voicePlayer(std::string_view name) {
    for (const Named& v : kVoices)
        if (v.name == name) return &(this->*v.member);
    return nullptr;
}

// True says that the name exists, not that something was heard: play() passes over an empty field.
bool SoundFX::PlayVoice(std::string_view name) {
    Player* p = voicePlayer(name);
    if (!p) return false;
    play(*p);
    return true;
}

SoundFX::Player* SoundFX::player(std::string_view name) {
    for (const Named& e : kEffects)
        if (e.name == name) return &(this->*e.member);
    return voicePlayer(name);
}

// --- building the board ------------------------------------------------------------

namespace {

// Base volumes of the scene's players; `bgm` is faded to 0.8 on resume.
float baseVolume(std::string_view name) {
    if (name == "bgm") return 0.8f;
    if (name == "introbgm") return 0.7f;
    if (name == "flying") return 1.0f;  // the board fades it out by frames
    if (name == "coin") return 0.6f;
    if (name == "lane" || name == "slide") return 0.7f;
    return 0.9f;
}

AudioSource* addPlayer(engine::GameObject& board, std::string_view name, bool heard) {
    engine::GameObject* go = engine::GameObject::Create(std::string(name), &board.transform());
    auto* s = go->AddComponent<AudioSource>();
    s->setClip(heard ? SoundSynth::clipFor(name) : SoundSynth::silentClipFor(name));
    s->setVolume(baseVolume(name));
    const bool loops = name == "bgm" || name == "introbgm" || name == "flying";
    s->setLoop(loops);
    // The menu music starts with the game scene.
    s->playOnAwake = name == "introbgm";
    return s;
}

}  // namespace

SoundFX* createSoundBoard(engine::GameObject& parent) {
    engine::BuildScope scope;
    auto* fx = parent.AddComponent<SoundFX>();
    // With the null backend nothing is heard: the clips need their lengths only.
    const bool heard = !engine::World::get().service<engine::AudioService>().nullBackend();
    if (heard) {
        // Filling the clip cache first lets the work run in parallel; the clipFor() calls in
        // addPlayer() then only look clips up. The views point at the tables' string literals, so
        // they stay valid throughout.
        std::vector<std::string_view> names;
        for (const Named& e : kEffects) names.push_back(e.name);
        for (const Named& v : kVoices) names.push_back(v.name);
        SoundSynth::prepare(names);
    }
    for (const Named& e : kEffects) fx->*e.member = addPlayer(parent, e.name, heard);
    for (const Named& v : kVoices) fx->*v.member = addPlayer(parent, v.name, heard);
    return fx;
}

void registerSoundBoardTemplate() {
    engine::Templates::Register("SoundFX", [](engine::GameObject& go) { createSoundBoard(go); });
}
