/*
 * Assembles the working parts of the run's objects on a root that the caller passes in: tags,
 * trigger spheres, behaviours and effect settings. The builders are plain functions registered
 * under template names, so they set up only the given root and its children and keep no state
 * between calls. Small helpers hold the shared shapes, a trigger sphere, a pickup child and a
 * timed effect, and each builder adds its own sizes and behaviour. Track pieces are reached
 * differently: hooks stored in TrackRun add triggers and traffic sound, and placed blocks have
 * their spots turned into spawners.
 */
#include "game/run/RunTemplates.h"

#include "engine/anim/ParticleEffect.h"
#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "game/run/CoinScript.h"
#include "game/run/Letter.h"
#include "game/run/ObstacleTriggers.h"
#include "game/run/PlayerScript.h"
#include "game/run/PowerUp.h"
#include "game/run/PowerUpPickups.h"
#include "game/run/RunEffects.h"
#include "game/run/SoundSynth.h"
#include "game/track/TrackPiece.h"
#include "game/track/TrackRun.h"

using engine::GameObject;

namespace {

// Plays an oncoming vehicle's engine while it is near the runner: from where
// it starts moving until it is past him (a source without distance makes
// every car of the placed blocks equally loud, so far ones keep quiet).
class TrafficHum : public engine::Component {
public:
    // Distances along z, measured from the runner to the car. With the runner at z 20, a car at 60
    // gives 40 and hums, one at 64 gives 44 and is still silent, and one at 14 gives -6 and stops.
    static constexpr float kAhead = 44.0f, kBehind = 6.0f;
    engine::Ref<engine::AudioSource> source;

    void Start() override { source = GetComponent<engine::AudioSource>(); }
    void Update() override {
        engine::AudioSource* s = source.get();
        const PlayerScript* runner = PlayerScript::instance.get();
        // With no runner or no source the sound is left as it was, neither started nor stopped.
        if (!s || !runner) return;
        const float dz = transform().position().z - runner->transform().position().z;
        const bool near = dz < kAhead && dz > -kBehind;
        // The source loops, so Play is called only on entering the range; calling it on each
        // update would ask for a new start every frame.
        if (near && !s->isPlaying())
            s->Play();
        else if (!near && s->isPlaying())
            s->Stop();
    }
};

void sphereTrigger(GameObject& go, float radius) {
    auto* t = go.AddComponent<engine::SphereCollider>();
    t->isTrigger = true;
    t->radius = radius;
}

// The tag goes on the root but the trigger on the child, so code that receives the touched
// collider must climb to the parent to find the tag or remove the whole pickup.
template <class Behaviour>
void pickup(GameObject& root) {
    root.setTag("Coin");
    GameObject* body = GameObject::Create("Pickup", &root.transform());
    sphereTrigger(*body, 0.7f);
    body->AddComponent<Behaviour>();
}

// The super-jump collider: a wider reach, on only while the boots are worn.
void superJumpReach(GameObject& coin) {
    GameObject* reach = GameObject::Create("SuperJumpCollider", &coin.transform());
    // Something 1.2 from the coin's centre is outside the coin's own 0.5 sphere but inside this
    // one.
    sphereTrigger(*reach, 1.6f);
    reach->AddComponent<SuperJumpCollider>();
    reach->SetActive(false);
}

engine::ParticleEffect* burst(GameObject& root, float seconds) {
    auto* fx = root.AddComponent<engine::ParticleEffect>();
    fx->duration = seconds;
    fx->playOnAwake = true;
    return fx;
}

}  // namespace

namespace RunTemplates {

void coin(GameObject& root) {
    root.setTag("Coin");
    sphereTrigger(root, 0.5f);
    superJumpReach(root);
    root.AddComponent<CoinScript>();
}

void bigCoin(GameObject& root) {
    root.setTag("Coin");
    sphereTrigger(root, 0.6f);
    superJumpReach(root);
    root.AddComponent<BigCoinScript>();
}

void magnet(GameObject& root) {
    pickup<Magnet>(root);
}
void doubleScore(GameObject& root) {
    pickup<DoubleScore>(root);
}
void superJump(GameObject& root) {
    pickup<SuperJump>(root);
}
void fly(GameObject& root) {
    pickup<Fly>(root);
}
void shield(GameObject& root) {
    pickup<Shield>(root);
}
void akbil(GameObject& root) {
    pickup<Akbil>(root);
}

// Unlike the other pickups, the trigger and both behaviours sit on the root itself, and no tag is
// set here.
void letter(GameObject& root) {
    sphereTrigger(root, 0.7f);
    root.AddComponent<Letter>();
    root.AddComponent<PowerUpLetter>();
    static const char* const kNames[] = {"A", "B", "C", "D", "E",  "F",  "G",  "H",  "I",  "J", "K",
                                         "L", "M", "N", "O", "P",  "Q",  "R",  "S",  "T",  "U", "V",
                                         "W", "X", "Y", "Z", "CH", "GH", "IH", "OH", "SH", "UH"};
    // All start inactive, so no letter is active until other code picks one by its name.
    for (const char* n : kNames) GameObject::Create(n, &root.transform())->SetActive(false);
}

void poof(GameObject& root) {
    burst(root, 0.6f);
    auto* particles = root.AddComponent<EffectParticles>();
    particles->spread = 1.3f;
    particles->rise = 0.7f;
}

void fight(GameObject& root) {
    burst(root, 2.0f);
    auto* particles = root.AddComponent<EffectParticles>();
    particles->spread = 0.9f;
    particles->growth = 1.3f;
    particles->rise = 0.3f;
    particles->swirl = 12.0f;
}

void impact(GameObject& root) {
    burst(root, 0.45f);
    auto* particles = root.AddComponent<EffectParticles>();
    particles->spread = 1.9f;
    particles->growth = 1.5f;
    particles->rise = 0.2f;
}

void powerUpSpawners(GameObject& block) {
    for (PowerUpSpawnPoint* spot : block.GetComponentsInChildren<PowerUpSpawnPoint>(true)) {
        GameObject& go = spot->gameObject();
        // A spot that already has its spawner is skipped, so a second pass over the same block
        // adds no duplicate.
        if (go.GetComponent<PowerUp>()) continue;
        auto* s = go.AddComponent<PowerUp>();
        s->empty = spot->empty;
        s->magnet = spot->magnet;
        s->score = spot->score;
        s->superJump = spot->superJump;
        s->fly = spot->fly;
        s->shield = spot->shield;
        s->letter = spot->letter;
        s->akbil = spot->akbil;
        s->powerUpTemplates = pickupTemplateNames();
    }
}

void installTrackTriggers() {
    TrackRun::slideZone = [](GameObject& zone) { zone.AddComponent<TriggerSlide>(); };
    TrackRun::springboard = [](GameObject& board) { board.AddComponent<Jumper>(); };
    TrackRun::barrierPass = [](GameObject& pass) { pass.AddComponent<Barrier>(); };
    TrackRun::trafficSound = [](GameObject& car) {
        // The source must be added before TrafficHum, which looks it up on the same object in
        // Start.
        auto* source = car.AddComponent<engine::AudioSource>();
        // With the null backend nothing is heard: the clip needs its length only.
        const bool heard = !engine::World::get().service<engine::AudioService>().nullBackend();
        source->setClip(heard ? SoundSynth::clipFor("traffic")
                              : SoundSynth::silentClipFor("traffic"));
        source->setLoop(true);
        source->setVolume(0.0f);
        car.AddComponent<TrafficHum>();
    };
}

}  // namespace RunTemplates
