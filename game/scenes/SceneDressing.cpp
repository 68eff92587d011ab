/*
 * Replaces the plain shapes of the game scene and its templates with detailed models, and sets the
 * scene's sky, fog and light. installSceneDressing hooks two listeners: one calls dressScene after
 * a scene loads, the other calls dressTemplate for each template instance. Both choose what to do
 * by name and look up parts by name or path. A part that is not found is skipped, so renaming an
 * object elsewhere leaves it with its old shape and raises no error.
 */
#include "game/scenes/SceneDressing.h"

#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/StaticBatch.h"
#include "game/frontend/SceneNames.h"
#include "game/run/RunEffects.h"
#include "game/scenes/Models.h"
#include "game/scenes/SkinsMenuScene.h"
#include "game/track/Pattern.h"

using engine::GameObject;
using engine::MeshRenderer;

namespace {

// Gives null when the path leads nowhere, which remodel accepts, so the two can be nested without
// a check in between.
GameObject* find(GameObject& root, std::string_view path) {
    engine::Transform* t = root.transform().Find(path);
    return t ? &t->gameObject() : nullptr;
}

// Gives an object's renderer another mesh and look; with `ground` the model
// (built standing on its origin) replaces a box the scene centred on its size.
MeshRenderer* remodel(GameObject* go, Models::MeshPtr mesh, const Models::MaterialPtr& look,
                      bool ground = false) {
    // Null in gives null out. A caller that goes on to use the renderer must check the result,
    // unless it has already checked the object.
    if (!go) return nullptr;
    auto* r = go->GetComponent<MeshRenderer>();
    if (!r) r = go->AddComponent<MeshRenderer>();
    r->mesh = std::move(mesh);
    // Passing no look keeps the material already there, as the smoke puffs do.
    if (look) r->material = look;
    if (ground) {
        // A centred box was raised by half its height, such as 0.225 for the bench seat. A model
        // that stands on its origin would float by that much if the offset stayed.
        go->transform().setLocalPosition(glm::vec3(0.0f));
        go->transform().setLocalScale(glm::vec3(1.0f));
    }
    return r;
}

// A scene object by name, shown or hidden (the skin props start hidden).
GameObject* sceneObject(std::string_view name) {
    // Walks through every object and returns the first with the name, so names should be unique.
    // The cost is acceptable once per scene load but not per frame.
    for (GameObject* go : engine::World::get().allObjects(true))
        if (go->name() == name) return go;
    return nullptr;
}

uint32_t seedOf(std::string_view name, float z) {
    // An FNV-1a hash of the name, mixed with the whole part of z. The same block at the same place
    // gets the same seed, and so the same look: z 12.3 and 12.9 both count as 12. At z 0 the
    // name's hash is left unchanged.
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h ^ static_cast<uint32_t>(static_cast<int32_t>(std::floor(z)) * 2654435761u);
}

// The street ahead swings gently left and right as the runner goes on; the
// drop stays. Follows the pivot's z, so it holds still while the run is paused.
class BendDrift : public engine::Component {
public:
    // Takes the place of the smaller drop that buildGameScene sets, from the first LateUpdate on.
    float drop = 0.0009f;
    float swing = 0.0011f;
    void LateUpdate() override {
        // The swing fades in over the first 80 units, so the run starts on a straight street. At z
        // 40 it is 0.0011 * sin(0.24) * 0.5, about 0.00013. It first reaches its full 0.0011 near
        // z 262, and a whole swing takes about 1047 units.
        const float z = transform().position().z;
        engine::RenderSettings::bendAmount = {
            swing * std::sin(z * 0.006f) * std::min(1.0f, z / 80.0f), drop};
    }
};

// Reuses the owner's shadow object if it has one, so that no second shadow is drawn, and otherwise
// creates one.
void shadowUnder(GameObject& owner, GameObject* existing, float size) {
    GameObject* s = existing ? existing : GameObject::Create("Shadow", &owner.transform());
    MeshRenderer* r = remodel(s, Models::blobShadow(), Models::looks().shadow);
    r->batchable = false;
    // The identity rotation; glm's constructor takes w first.
    s->transform().setLocalRotation(glm::quat(1, 0, 0, 0));
    auto* g = s->AddComponent<Models::GroundShadow>();
    g->size = size;
}

void dressCharacters() {
    if (GameObject* runner = sceneObject("Velimo")) {
        if (GameObject* f = find(*runner, "Velimo0"))
            Models::dressFigure(*f, Models::Character::Runner);
        if (GameObject* f = find(*runner, "Velimo1")) {
            Models::dressFigure(*f, Models::Character::OldMan);
            // This figure begins on the bench, so its pose differs from that of skin 0's figure.
            if (auto* pose = f->GetComponent<Models::FigurePose>()) pose->startPose = "Sitting";
        }
        const auto& l = Models::looks();
        remodel(find(*runner, "LeftShoe"), Models::springBoot(), l.shiny);
        remodel(find(*runner, "RightShoe"), Models::springBoot(), l.shiny);
        remodel(find(*runner, "Magnet"), Models::magnetAccessory(), l.shiny);
        remodel(find(*runner, "Helmet"), Models::helmet(), l.shiny);
        if (GameObject* cape = find(*runner, "Cloak")) {
            remodel(cape, Models::cape(), l.plain);
            // remodel without `ground` leaves the old offset in place, so the cape's own is set
            // here.
            cape->transform().setLocalPosition({0, 1.1f, -0.2f});
        }
        // The star's circling and spin are the run's own (ScoreHead).
        if (GameObject* star = find(*runner, "Star")) remodel(star, Models::star(), l.gold);
        shadowUnder(*runner, find(*runner, "Shadow"), 1.0f);
    }
    if (GameObject* pursuer = sceneObject("Pursuer")) {
        if (GameObject* f = find(*pursuer, "Sofor"))
            Models::dressFigure(*f, Models::Character::Driver);
        if (GameObject* f = find(*pursuer, "Keko")) {
            Models::dressFigure(*f, Models::Character::Thug);
            if (auto* pose = f->GetComponent<Models::FigurePose>()) pose->startPose = "Idle";
        }
        // buildPursuer makes no shadow, so null is passed and one is created.
        shadowUnder(*pursuer, nullptr, 1.0f);
    }
    if (GameObject* smashed = sceneObject("VelimoSmashed"))
        remodel(find(*smashed, "Figure"), Models::smashedRunner(), Models::looks().plain);
}

void dressGameScene() {
    const auto& l = Models::looks();
    engine::RenderSettings::skybox = l.sky;
    engine::RenderSettings::fog = true;
    // The fog takes the sky's own colour, so the far end of the street melts into the sky with no
    // visible edge.
    engine::RenderSettings::fogColor = l.sky->gradientColor;
    // Nothing nearer than 45 units is fogged, and from 165 on the fog is complete.
    engine::RenderSettings::fogStartDistance = 45.0f;
    engine::RenderSettings::fogEndDistance = 165.0f;
    engine::RenderSettings::ambientLight = {0.5f, 0.52f, 0.58f, 1.0f};
    if (GameObject* sun = sceneObject("Directional Light"))
        if (auto* light = sun->GetComponent<engine::Light>()) {
            light->color = {1.0f, 0.95f, 0.85f};
            engine::RenderSettings::sun = light;
        }
    if (GameObject* pivot = sceneObject("CWPivotPoint")) {
        // BendDrift reads the z of its own object, so it has to sit on the pivot itself.
        engine::RenderSettings::bendPivot = pivot;
        pivot->AddComponent<BendDrift>();
    }

    if (GameObject* street = sceneObject("StartStreet")) {
        // A fixed seed makes the start of the street look the same on every load.
        Models::buildStreetside(*street, -40.0f, 40.0f, 7u);
        // Added after the street's pieces exist, since it is there to batch them.
        street->AddComponent<engine::StaticBatch>();
    }
    if (GameObject* bus = sceneObject("Otobus"))
        remodel(find(*bus, "Body"), Models::introBus(), l.paint);
    if (GameObject* bench = sceneObject("Bench"))
        remodel(find(*bench, "Seat"), Models::bench(), l.plain, true);
    dressCharacters();
}

void dressPiece(GameObject& piece, uint32_t seed) {
    const auto& l = Models::looks();
    const std::string& n = piece.name();
    if (n == "ParkedCar") {
        // The remainder picks one of five cars: a seed of 12 gives number 2.
        remodel(find(piece, "Body"), Models::smallCar(static_cast<int>(seed % 5)), l.paint, true);
    } else if (n == "Bus") {
        const auto* r =
            find(piece, "Body") ? find(piece, "Body")->GetComponent<MeshRenderer>() : nullptr;
        // Read before remodel swaps the mesh, because the old box is what tells how long the bus
        // must be. Without a mesh to measure it falls back to 8.
        const float len = r && r->mesh ? r->mesh->bounds().size().z : 8.0f;
        remodel(find(piece, "Body"), Models::cityBus(len), l.paint, true);
    } else if (n == "Car") {
        MeshRenderer* r = remodel(find(piece, "Body"),
                                  Models::trafficCar(static_cast<int>(seed % 5)), l.paint, true);
        // Traffic moves, so its cars must stay out of the block's static batch.
        if (r) r->batchable = false;
    } else if (n == "LowBar") {
        remodel(find(piece, "Bar"), Models::overheadBar(), l.plain, true);
    } else if (n == "Barrier") {
        remodel(find(piece, "Body"), Models::roadBarrier(), l.plain, true);
    } else if (n == "Springboard") {
        remodel(find(piece, "Ramp"), Models::springboard(), l.plain, true);
    } else if (n == "PowerUp") {
        if (GameObject* box = find(piece, "Placeholder/Box")) {
            MeshRenderer* r = remodel(box, Models::mysteryBox(), l.shiny);
            r->batchable = false;
            auto* spin = box->AddComponent<Models::Spinner>();
            spin->degreesPerSecond = 90.0f;
            spin->bob = 0.15f;
        }
    }
}

// The steps have an order: the street sides are added after the loop over the children, so the
// loop does not run over them, and the batch comes last, when meshes and batchable flags are
// final.
void dressBlock(GameObject& root) {
    const auto* pattern = root.GetComponent<Pattern>();
    const float length = pattern ? pattern->maxZ : 0.0f;
    const uint32_t seed = seedOf(root.name(), root.transform().position().z);
    uint32_t k = seed;
    // Each child gets the next number of a sequence that wraps at 32 bits, so two parked cars in a
    // block can differ. Adding a child in the middle changes the look of those after it.
    for (const auto& c : root.children()) dressPiece(*c, k = k * 1664525u + 1013904223u);
    if (length > 0.0f) Models::buildStreetside(root, 0.0f, length, seed);
    root.AddComponent<engine::StaticBatch>();
}

// Pickups by their template names, whatever builds them: a model that
// spins, with the template's own placeholder drawing hidden.
Models::MeshPtr pickupModel(std::string_view name) {
    // Matches any part of the name, and the first test that fits wins, so the order matters for
    // names that contain two keys. A name that fits none gives null and the template keeps its own
    // drawing.
    const auto has = [&](std::string_view key) { return name.find(key) != std::string_view::npos; };
    if (has("BigCoin")) return Models::bigCoin();
    if (has("Akbil")) return Models::akbil();
    if (has("Letter")) return Models::letterTile();
    if (has("Magnet")) return Models::magnetPickup();
    if (has("Score") || has("Double")) return Models::doubleScorePickup();
    if (has("SuperJump") || has("Jump") || has("Boot")) return Models::superJumpPickup();
    if (has("Fly") || has("Cloak") || has("Flight")) return Models::flightPickup();
    if (has("Shield") || has("Helmet")) return Models::shieldPickup();
    return nullptr;
}

void dressTemplate(const std::string& name, GameObject& root) {
    const auto& l = Models::looks();
    // True only when the name begins with "Block_"; a match further along does not count.
    if (name.rfind("Block_", 0) == 0) {
        dressBlock(root);
    } else if (name == "Coin") {
        if (GameObject* look = find(root, "CoinMesh")) {
            MeshRenderer* r = remodel(look, Models::coin(), l.gold);
            r->batchable = false;
            r->lodMesh = Models::coinFar();
            // Beyond 40 units the simpler far mesh is drawn, which matters with many coins in
            // view.
            r->lodDistance = 40.0f;
            look->AddComponent<Models::Spinner>();
        }
    } else if (name == "PoofBig" || name == "FightEffect") {
        // Every particle of the effect is a child of this name; the smoke
        // model is about three times the size of the scene's plain ball.
        for (const auto& c : root.children())
            if (c->name() == "Puff" || c->name() == "Dust")
                remodel(c.get(), Models::puff(), nullptr);
        // Makes up for the larger smoke model: three times the size at 0.35 comes to about 1.05 of
        // the old ball.
        if (auto* particles = root.GetComponent<EffectParticles>())
            particles->particleScale = 0.35f;
    } else if (Models::MeshPtr model = pickupModel(name)) {
        // Turns off drawing only, so the objects stay active along with whatever else they carry.
        // It has to run before the new model is added, or that would be hidden too.
        for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) r->visible = false;
        GameObject* look = GameObject::Create("Model", &root.transform());
        auto* r = look->AddComponent<MeshRenderer>(
            model, name.find("Coin") != std::string::npos ? l.gold : l.shiny);
        r->batchable = false;
        auto* spin = look->AddComponent<Models::Spinner>();
        spin->degreesPerSecond = 120.0f;
        spin->bob = 0.12f;
    }
}

}  // namespace

void dressScene(const std::string& sceneName) {
    if (sceneName == "Game") dressGameScene();
    if (sceneName == scene_name::kSkinsMenu) dressSkinsMenuScene();
}

// Gives an object built directly, and not through the template system, the look of the named
// template.
void dressInstance(const std::string& templateName, GameObject& root) {
    dressTemplate(templateName, root);
}

void installSceneDressing() {
    // A static initialiser runs once, so further calls add no second listeners, which would dress
    // everything twice and leave doubled spinners and models.
    static const bool installed = [] {
        engine::SceneManager::AddSceneLoadedListener(dressScene);
        engine::Templates::AddInstantiateListener(dressTemplate);
        return true;
    }();
    (void)installed;
}
