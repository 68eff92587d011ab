#include "game/run/RunWorld.h"
#include "game/run/RunHints.h"
#include "game/run/RunReplay.h"

#include <map>
#include <memory>
#include <tuple>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/CharacterController.h"
#include "engine/platform/BuildSettings.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/run/CamMenuAnim.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/PowerUpPickups.h"
#include "game/run/RunEffects.h"
#include "game/run/RunFeedback.h"
#include "game/run/RunFraming.h"
#include "game/run/RunTemplates.h"
#include "game/run/SoundFX.h"
#include "game/track/StreetFloor.h"
#include "game/track/StreetProps.h"
#include "game/track/TrackContent.h"
#include "game/track/TrackDressing.h"

using engine::Animator;
using engine::GameObject;
using engine::Material;
using engine::Mesh;
using engine::MeshRenderer;

namespace {

// --- stand-ins the scene draws until its look dresses them ----------------------------

struct Palette {
    std::shared_ptr<Material> skin = Material::make({0.93f, 0.74f, 0.6f, 1});
    std::shared_ptr<Material> shirt = Material::make({0.95f, 0.55f, 0.1f, 1});
    std::shared_ptr<Material> hair = Material::make({0.2f, 0.12f, 0.06f, 1});
    std::shared_ptr<Material> dark = Material::make({0.08f, 0.08f, 0.1f, 1});
    std::shared_ptr<Material> driver = Material::make({0.2f, 0.35f, 0.65f, 1});
    std::shared_ptr<Material> keko = Material::make({0.45f, 0.4f, 0.35f, 1});
    std::shared_ptr<Material> car = Material::make({0.75f, 0.15f, 0.15f, 1});
    std::shared_ptr<Material> bus = Material::make({0.15f, 0.45f, 0.8f, 1});
    std::shared_ptr<Material> wood = Material::make({0.55f, 0.35f, 0.18f, 1});
    std::shared_ptr<Material> gold = [] {
        auto m = Material::make({1.0f, 0.82f, 0.15f, 1});
        m->specular = 0.8f;
        return m;
    }();
    std::shared_ptr<Material> accessory = Material::make({0.3f, 0.8f, 0.4f, 1});
    std::shared_ptr<Material> shadow = [] {
        auto m = Material::make({0, 0, 0, 0.35f});
        m->transparent = true;
        m->unlit = true;
        return m;
    }();
};

Palette& palette() {
    static Palette p;
    return p;
}

// Boxes are shared by size, so placing a block makes no new meshes.
std::shared_ptr<const Mesh> boxMesh(glm::vec3 size) {
    static std::map<std::tuple<float, float, float>, std::shared_ptr<const Mesh>> cache;
    auto& slot = cache[{size.x, size.y, size.z}];
    if (!slot) slot = Mesh::box(size);
    return slot;
}

// A drawn part as a child, so the parent's pivot can stay where the logic wants it.
GameObject* visual(GameObject& parent, const char* name, std::shared_ptr<const Mesh> mesh,
                   const std::shared_ptr<Material>& material, glm::vec3 at, bool batchable = true) {
    GameObject* go = GameObject::Create(name, &parent.transform());
    go->transform().setLocalPosition(at);
    auto* r = go->AddComponent<MeshRenderer>(std::move(mesh), material);
    r->batchable = batchable;
    return go;
}

// --- characters ------------------------------------------------------------------------

// States and transitions of the runner's figure; the clips themselves are the renderer's.
void buildRunnerAnimator(Animator& a, PlayerScript* player) {
    engine::Ref<PlayerScript> self = player;
    a.addState("Idle", 2.0f, true);
    a.addState("Run", 0.66f, true).speedParameter("RunSpeed", 1.0f / 8.0f);
    a.addState("Jump1", 0.75f).event(0.95f, [self] {
        if (self) self->HitGround();
    });
    // The end of the slide stands the runner up again.
    a.addState("Slide", 0.7f).event(0.98f, [self] {
        if (self) self->GetUp();
    });
    a.addState("SidestepLeft", 0.3f);
    a.addState("SidestepRight", 0.3f);
    a.addState("StandUp", 0.7f);
    a.addState("JumpDown", 1.1f);
    a.addState("Caught", 1.5f);
    a.addState("Smashed", 1.0f);
    a.addState("Fly", 1.0f, true);
    a.addTransition("Idle", "Run").whenBool("isGameRunning", true);
    a.addTransition(Animator::kAnyState, "Jump1").onTrigger("jump1");
    a.addTransition("Jump1", "Run").atEnd();
    a.addTransition(Animator::kAnyState, "Slide").onTrigger("slide");
    a.addTransition("Slide", "Run").atEnd();
    a.addTransition("Run", "SidestepLeft").onTrigger("sidestepLeft");
    a.addTransition("Run", "SidestepRight").onTrigger("sidestepRight");
    a.addTransition("SidestepLeft", "Run").atEnd();
    a.addTransition("SidestepRight", "Run").atEnd();
    a.addTransition("Idle", "StandUp").onTrigger("standup");
    a.addTransition("Idle", "JumpDown").onTrigger("jumpdown");
    a.addTransition("StandUp", "Idle").atEnd();
    a.addTransition("JumpDown", "Idle").atEnd();
    a.addTransition(Animator::kAnyState, "Caught").onTrigger("caught");
    a.addTransition(Animator::kAnyState, "Smashed").onTrigger("smashed");
    a.addTransition(Animator::kAnyState, "Run").onTrigger("revived");
    a.addTransition(Animator::kAnyState, "Fly").whenBool("isFlying", true);
    a.addTransition("Fly", "Run").whenBool("isFlying", false);
}

void buildPursuerAnimator(Animator& a, SoforAnimationScript& seated) {
    // In the driver's seat he idles, and at each idle's end turns to one of
    // his two moods (disapproving, angry) and back to the idle.
    engine::Ref<SoforAnimationScript> mood = &seated;
    a.addState("Sitting", 2.0f, true).event(0.99f, [mood] {
        if (!mood) return;
        // Only the driver sits; the other skin's pursuer waits standing.
        const engine::Transform* driver = mood->transform().Find("Model/Sofor");
        if (driver && driver->gameObject().activeInHierarchy()) mood->ChangeSitAnim();
    });
    a.addState("Run", 0.66f, true);
    a.addState("StandUp", 0.5f);
    a.addState("JumpDown", 1.2f);
    a.addState("Jump1", 0.75f);
    a.addState("Slide", 0.7f);
    a.addState("Caught", 1.5f, true);
    a.addTransition("Sitting", "StandUp").onTrigger("standup");
    a.addTransition("StandUp", "Sitting").atEnd();
    for (const char* variant : {"SittingDisapprove", "SittingAngry"}) {
        a.addState(variant, 1.6f);
        a.addTransition(variant, "Sitting").atEnd();
        a.addTransition(variant, "StandUp").onTrigger("standup");
    }
    a.addTransition(Animator::kAnyState, "JumpDown").onTrigger("jumpdown");
    a.addTransition(Animator::kAnyState, "Run").whenBool("isGameRunning", true);
    a.addTransition(Animator::kAnyState, "Jump1").onTrigger("jump1");
    a.addTransition("Jump1", "Run").atEnd();
    a.addTransition(Animator::kAnyState, "Slide").onTrigger("slide");
    a.addTransition("Slide", "Run").atEnd();
    a.addTransition(Animator::kAnyState, "Caught").onTrigger("caught");
}

// A standing figure of boxes: body, head, hair, eyes.
struct Figure {
    GameObject *root, *body, *head, *hair, *eyeL, *eyeR;
};

Figure figure(GameObject& parent, const char* name, const std::shared_ptr<Material>& clothes) {
    Palette& p = palette();
    Figure f{};
    f.root = GameObject::Create(name, &parent.transform());
    f.body = visual(*f.root, "Body", boxMesh({0.6f, 1.0f, 0.35f}), clothes, {0, 0.95f, 0}, false);
    f.head = visual(*f.root, "Head", boxMesh({0.38f, 0.38f, 0.38f}), p.skin, {0, 1.65f, 0}, false);
    f.hair = visual(*f.root, "Hair", boxMesh({0.4f, 0.12f, 0.4f}), p.hair, {0, 1.88f, 0}, false);
    f.eyeL = visual(*f.root, "EyeL", boxMesh({0.06f, 0.06f, 0.02f}), p.dark, {-0.08f, 1.7f, 0.2f},
                    false);
    f.eyeR =
        visual(*f.root, "EyeR", boxMesh({0.06f, 0.06f, 0.02f}), p.dark, {0.08f, 1.7f, 0.2f}, false);
    visual(*f.root, "Legs", boxMesh({0.5f, 0.45f, 0.3f}), p.dark, {0, 0.225f, 0}, false);
    return f;
}

// The node a character's drawn parts hang from, at the figures' size.
GameObject* scaledModel(GameObject& owner) {
    GameObject* model = GameObject::Create("Model", &owner.transform());
    model->transform().setLocalScale(glm::vec3(RunFraming::kFigureScale));
    return model;
}

GameObject* hidden(GameObject* go) {
    go->SetActive(false);
    return go;
}

PlayerScript* buildRunner(Game& game) {
    Palette& p = palette();
    GameObject* go = GameObject::Create("Velimo");
    go->setTag("Player");
    // On the bus step for skin 0; the intro moves the runner down to the street.
    go->transform().setPosition({2.4f, 0.55f, 2.6f});
    go->transform().setEulerAngles({0, 200, 0});
    auto* cc = go->AddComponent<engine::CharacterController>();
    cc->height = 2.0f;
    cc->radius = 0.4f;
    cc->center = {0, 1, 0};
    auto* player = go->AddComponent<PlayerScript>();
    buildRunnerAnimator(*go->AddComponent<Animator>(), player);
    player->controller = cc;
    player->defRunSpeed = 10.0f;
    go->AddComponent<NearCameraFade>();

    // The figure and its gear are drawn smaller than the capsule.
    GameObject* model = scaledModel(*go);
    // The two skins' figures; the scene preparation shows the selected one.
    Figure v0 = figure(*model, "Velimo0", p.shirt);
    Figure v1 = figure(*model, "Velimo1", p.keko);
    v0.root->SetActive(false);
    v1.root->SetActive(false);
    game.velimo0 = v0.root;
    game.velimo1 = v1.root;
    // The parts the hit and power-up effects show and hide are those of skin 0's figure;
    // hiding a part of the shown figure is what matters to them.
    player->hair = v0.hair;
    player->head = v0.head;
    player->body = v0.body;
    player->eyeL = v0.eyeL;
    player->eyeR = v0.eyeR;

    player->leftShoe = hidden(visual(*model, "LeftShoe", boxMesh({0.2f, 0.15f, 0.35f}), p.accessory,
                                     {-0.15f, 0.08f, 0}, false));
    player->rightShoe = hidden(visual(*model, "RightShoe", boxMesh({0.2f, 0.15f, 0.35f}),
                                      p.accessory, {0.15f, 0.08f, 0}, false));
    player->magnet = hidden(
        visual(*model, "Magnet", boxMesh({0.5f, 0.2f, 0.1f}), p.accessory, {0, 1.1f, 0.3f}, false));
    player->helmet =
        hidden(visual(*model, "Helmet", Mesh::sphere(0.26f), p.accessory, {0, 1.75f, 0}, false));
    player->cloak = hidden(
        visual(*model, "Cloak", boxMesh({0.6f, 0.9f, 0.05f}), p.car, {0, 1.0f, -0.25f}, false));
    player->star =
        hidden(visual(*model, "Star", Mesh::sphere(0.12f), p.gold, {0.4f, 2.1f, 0}, false));
    // Circles the head while double score runs.
    player->star->AddComponent<ScoreHead>();
    player->shadow =
        visual(*go, "Shadow", boxMesh({0.8f, 0.01f, 0.8f}), p.shadow, {0, 0.02f, 0}, false);

    GameObject* effects = GameObject::Create("Effects", &go->transform());
    player->coinEffect = effects->AddComponent<engine::ParticleEffect>();
    GameObject* sj = GameObject::Create("SuperJumpEffect", &go->transform());
    player->superJumpEffect = sj->AddComponent<engine::ParticleEffect>();
    GameObject* fly = GameObject::Create("FlyEffect", &go->transform());
    auto* flyFx = fly->AddComponent<engine::ParticleEffect>();
    flyFx->looping = true;
    player->flyEffect = flyFx;
    player->coin = "Coin";
    player->fightEffect = "FightEffect";
    return player;
}

GameObject* buildPursuer(Game& game, PlayerScript& player) {
    Palette& p = palette();
    GameObject* go = GameObject::Create("Pursuer");
    // In the driver's seat for skin 0.
    go->transform().setPosition({2.9f, 0.9f, 1.2f});
    go->transform().setEulerAngles({0, 180, 0});
    auto* anim = go->AddComponent<Animator>();
    auto* seated = go->AddComponent<SoforAnimationScript>();
    seated->soforAnimator = anim;
    buildPursuerAnimator(*anim, *seated);
    go->AddComponent<NearCameraFade>();
    GameObject* model = scaledModel(*go);
    Figure sofor = figure(*model, "Sofor", p.driver);
    Figure keko = figure(*model, "Keko", p.keko);
    sofor.root->SetActive(false);
    keko.root->SetActive(false);
    game.skin0Sofor = sofor.root;
    game.skin1Keko = keko.root;
    player.pursuer = go;
    player.pursuerAnimator = anim;
    return go;
}

void buildStreet() {
    // One floor under the whole run; the street behind the start, where the
    // intro plays, is the scene's look and the blocks bring their own.
    GameObject* floor = GameObject::Create("StreetFloor");
    floor->AddComponent<StreetFloor>();
    GameObject::Create("StartStreet");
}

void buildSkinProps(Game& game) {
    Palette& p = palette();
    GameObject* bus = GameObject::Create("Otobus");
    bus->transform().setPosition({3.6f, 0.0f, 2.0f});
    visual(*bus, "Body", boxMesh({2.2f, 3.0f, 10.0f}), p.bus, {0, 1.5f, 0});
    bus->SetActive(false);
    game.skin0Otobus = bus;

    // On the pavement under the runner's skin-1 start (Game::prepareScene).
    GameObject* bench = GameObject::Create("Bench");
    bench->transform().setPosition({3.9f, 0.1f, 3.48f});
    bench->transform().setEulerAngles({0.0f, 20.0f, 0.0f});
    visual(*bench, "Seat", boxMesh({1.8f, 0.45f, 0.5f}), p.wood, {0, 0.225f, 0});
    bench->SetActive(false);
    game.skin1Bench = bench;
}

// Each template with what it does and, apart, how it looks.
void registerRunTemplates(const RunWorld::Looks& looks) {
    using engine::Templates;
    struct Entry {
        const char* name;
        Templates::Builder build;
    };
    const Entry entries[] = {
        {"Coin", RunTemplates::coin},
        {"BigCoin", RunTemplates::bigCoin},
        {"Magnet", RunTemplates::magnet},
        {"DoubleScore", RunTemplates::doubleScore},
        {"SuperJump", RunTemplates::superJump},
        {"Fly", RunTemplates::fly},
        {"Shield", RunTemplates::shield},
        {"Akbil", RunTemplates::akbil},
        {"Letter", RunTemplates::letter},
        {"PoofBig", RunTemplates::poof},
        {"FightEffect", RunTemplates::fight},
        {RunFeedback::kImpactTemplate, RunTemplates::impact},
    };
    for (const Entry& e : entries) {
        const auto look = looks.byName.find(e.name);
        Templates::Register(e.name, e.build,
                            look != looks.byName.end() ? look->second : Templates::Builder{});
    }
}

}  // namespace

namespace RunWorld {

bool registerTemplates(const Looks& looks) {
    const TrackDef track = TrackContent::load(engine::contentDirectory() / "track");
    RunTemplates::installTrackTriggers();
    TrackContent::registerTemplates(track, RunTemplates::powerUpSpawners, looks.block);
    registerRunTemplates(looks);
    TrackDressing::registerTemplates(looks.byName);
    return !track.stages.empty();
}

Game* build() {
    RunOrigin::take();
    GameObject* light = GameObject::Create("Directional Light");
    light->transform().setEulerAngles({50, -30, 0});
    light->AddComponent<engine::Light>();

    // The camera is the child of a node at the origin: the shake moves the node,
    // the follow moves the camera.
    GameObject* rig = GameObject::Create("CameraRig");
    GameObject* cam = GameObject::Create("Main Camera", &rig->transform());
    cam->setTag("MainCamera");
    cam->AddComponent<engine::Camera>()->fieldOfView = RunFraming::kBaseFieldOfView;
    cam->AddComponent<engine::AudioListener>();
    cam->AddComponent<CamMenuAnim>();
    auto* framing = cam->AddComponent<CameraFraming>();

    GameObject* controller = GameObject::Create("Game");
    auto* game = controller->AddComponent<Game>();
    const TrackDef& track = TrackContent::current();
    game->stages = TrackContent::stageTemplates();
    game->spawnDistance = track.spawnDistance;
    game->nextStartPoint = track.nextStartPoint;
    game->poofEffectBig = "PoofBig";

    buildStreet();
    PlayerScript* player = buildRunner(*game);
    framing->runner = &player->gameObject();
    buildPursuer(*game, *player);
    buildSkinProps(*game);

    // Flattened against the camera when the runner is run over. His tween ends
    // at a pose local to this pane: placed and scaled so that the whole
    // flattened figure lands on the glass, a little off centre, instead of a
    // runner-sized figure around the lens.
    GameObject* glass = GameObject::Create("SmashGlass", &cam->transform());
    glass->transform().setLocalPosition({-0.06f, 0.12f, 0.42f});
    glass->transform().setLocalScale(glm::vec3(0.18f));
    GameObject* smashed = GameObject::Create("VelimoSmashed", &glass->transform());
    GameObject* flat =
        visual(*smashed, "Figure", boxMesh({0.6f, 1.8f, 0.05f}), palette().shirt, {0, 0, 0}, false);
    // The pose turns him half round: the figure is built facing the other way
    // so his face, not his back, is pressed to the glass.
    flat->transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
    smashed->SetActive(false);
    player->velimoSmashed = smashed;

    GameObject* pivot = GameObject::Create("CWPivotPoint");
    game->CWPivotPoint = pivot;
    engine::RenderSettings::bendPivot = pivot;
    engine::RenderSettings::bendAmount = {0.0f, 0.0006f};

    GameObject* board = GameObject::Create("SoundFX");
    createSoundBoard(*board);
    // Last, as the HUD's hints were: it reads the runner after his update.
    GameObject::Create("RunHints")->AddComponent<RunHints>();
    return game;
}

GameObject* standInFigure(GameObject& parent, const char* name, int skin) {
    Palette& p = palette();
    return figure(parent, name, skin == 1 ? p.keko : p.shirt).root;
}

}  // namespace RunWorld
