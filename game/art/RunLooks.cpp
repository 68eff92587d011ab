/*
 * Hangs meshes, materials and display-only components on objects that the scene builder or the
 * track has already made. Scene objects are found by name, and one that isn't there is skipped, so
 * a scene may hold just some of them. A placed block is dressed in a fixed order: piece models,
 * roadway, street sides, props, and last the static batch that merges them. Box meshes and road
 * materials sit in function statics and are shared by the blocks. Variants come from a seed made
 * of the block's name and position, so the same block at the same place looks the same again.
 */
#include "game/art/RunLooks.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/StaticBatch.h"
#include "game/art/EffectLooks.h"
#include "game/art/Models.h"
#include "game/art/PropLooks.h"
#include "game/run/RunEffects.h"
#include "game/track/Pattern.h"
#include "game/track/TrackContent.h"
#include "game/track/TrackPiece.h"

using engine::GameObject;
using engine::MeshRenderer;

namespace {

// Gives null when nothing lies at `path`. remodel() accepts that null, so callers can chain the
// two without a check of their own.
GameObject* find(GameObject& root, std::string_view path) {
    engine::Transform* t = root.transform().Find(path);
    return t ? &t->gameObject() : nullptr;
}

// Gives an object's renderer another mesh and look; with `ground` the model
// (built standing on its origin) replaces a box the scene centred on its size.
MeshRenderer* remodel(GameObject* go, Models::MeshPtr mesh, const Models::MaterialPtr& look,
                      bool ground = false) {
    if (!go) return nullptr;
    auto* r = go->GetComponent<MeshRenderer>();
    // An object that had no renderer gets one here, so the scene may leave a bare node to be
    // dressed.
    if (!r) r = go->AddComponent<MeshRenderer>();
    r->mesh = std::move(mesh);
    // A null look leaves the renderer's material as it was.
    if (look) r->material = look;
    if (ground) {
        // The model carries its real size in its vertices, so a scale left over from the box would
        // stretch it. The rotation is left alone.
        go->transform().setLocalPosition(glm::vec3(0.0f));
        go->transform().setLocalScale(glm::vec3(1.0f));
    }
    return r;
}

// Boxes are shared by size, so placing a block makes no new meshes.
Models::MeshPtr boxMesh(glm::vec3 size) {
    // The key is the three exact floats, so sizes that differ in the last bit get separate meshes.
    // Entries are not removed: a mesh stays for the whole program once made.
    static std::map<std::tuple<float, float, float>, Models::MeshPtr> cache;
    auto& slot = cache[{size.x, size.y, size.z}];
    if (!slot) slot = engine::Mesh::box(size);
    return slot;
}

// A drawn child of `parent` at `at`.
GameObject* part(GameObject& parent, const char* name, Models::MeshPtr mesh,
                 const Models::MaterialPtr& look, glm::vec3 at = glm::vec3(0.0f),
                 bool batchable = true) {
    GameObject* go = GameObject::Create(name, &parent.transform());
    go->transform().setLocalPosition(at);
    auto* r = go->AddComponent<MeshRenderer>(std::move(mesh), look);
    // Callers pass false for parts that move on their own, such as traffic and spinning pickups,
    // because geometry merged into a batch would not follow them.
    r->batchable = batchable;
    return go;
}

// The road and its two pavements from z0 to z0 + length.
void roadway(GameObject& parent, float z0, float length) {
    static const Models::MaterialPtr asphalt = engine::Material::make({0.22f, 0.23f, 0.26f, 1});
    static const Models::MaterialPtr pavement = engine::Material::make({0.62f, 0.6f, 0.56f, 1});
    // Boxes are centred on their origin, so each goes at the middle of its span: z0 = -40 and
    // length = 40 give mid = -20, reaching from -40 to 0. Across, the road ends at x = 3.5, where
    // the pavement (centre 5, width 3) begins. The road's top lies at y = 0 and the pavements' at
    // 0.1.
    const float mid = z0 + 0.5f * length;
    part(parent, "Road", boxMesh({7.0f, 0.1f, length}), asphalt, {0, -0.05f, mid});
    part(parent, "PavementL", boxMesh({3.0f, 0.2f, length}), pavement, {-5.0f, 0.0f, mid});
    part(parent, "PavementR", boxMesh({3.0f, 0.2f, length}), pavement, {5.0f, 0.0f, mid});
}

// A scene object by name, shown or hidden (the skin props start hidden).
GameObject* sceneObject(std::string_view name) {
    // Walks over the whole world at each call and returns the first match, so it suits scene
    // set-up and not per-frame code.
    for (GameObject* go : engine::World::get().allObjects(true))
        if (go->name() == name) return go;
    return nullptr;
}

// An FNV-1a hash of the name, mixed with the z position rounded down to a whole unit: 59.2 and
// 59.9 both count as 59, so a small drift within one unit doesn't change the look.
uint32_t seedOf(std::string_view name, float z) {
    uint32_t h = 2166136261u;
    // Without the cast, a character above 127 would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h ^ static_cast<uint32_t>(static_cast<int32_t>(std::floor(z)) * 2654435761u);
}

// Reuses the scene's shadow object when there is one and otherwise makes a child of `owner`.
void shadowUnder(GameObject& owner, GameObject* existing, float size) {
    GameObject* s = existing ? existing : GameObject::Create("Shadow", &owner.transform());
    MeshRenderer* r = remodel(s, Models::blobShadow(), Models::looks().shadow);
    r->batchable = false;
    // The quaternion is written w first, so this is the identity, and any rotation the scene gave
    // the shadow is dropped.
    s->transform().setLocalRotation(glm::quat(1, 0, 0, 0));
    auto* g = s->AddComponent<Models::GroundShadow>();
    g->size = size;
}

// Each lookup stands alone: a figure that is missing skips its own dressing and leaves the rest to
// go on.
void dressCharacters() {
    if (GameObject* owner = sceneObject("Velimo")) {
        // The drawn parts hang from a node at the figures' size.
        GameObject* runner = find(*owner, "Model");
        // Without a "Model" node the figures are looked for directly under the owner.
        if (!runner) runner = owner;
        if (GameObject* f = find(*runner, "Velimo0"))
            Models::dressFigure(*f, Models::Character::Runner);
        if (GameObject* f = find(*runner, "Velimo1")) {
            Models::dressFigure(*f, Models::Character::OldMan);
            if (auto* pose = f->GetComponent<Models::FigurePose>()) pose->startPose = "Sitting";
        }
        RunLooks::dressGear(*runner);
        // The shadow hangs from the owner and not from the model node, which keeps it out of that
        // node's scale.
        shadowUnder(*owner, find(*owner, "Shadow"), 0.7f);
    }
    if (GameObject* pursuer = sceneObject("Pursuer")) {
        GameObject* model = find(*pursuer, "Model");
        if (!model) model = pursuer;
        if (GameObject* f = find(*model, "Sofor"))
            Models::dressFigure(*f, Models::Character::Driver);
        if (GameObject* f = find(*model, "Keko")) {
            Models::dressFigure(*f, Models::Character::Thug);
            if (auto* pose = f->GetComponent<Models::FigurePose>()) pose->startPose = "Idle";
        }
        // Passing null means the pursuer gets a newly made shadow and no lookup is done.
        shadowUnder(*pursuer, nullptr, 0.7f);
    }
    if (GameObject* smashed = sceneObject("VelimoSmashed"))
        remodel(find(*smashed, "Figure"), Models::smashedRunner(), Models::looks().plain);
}

void dressGameScene() {
    const auto& l = Models::looks();
    engine::RenderSettings::skybox = l.sky;
    engine::RenderSettings::fog = true;
    // Fog in the sky's own gradient colour lets the far street fade into the sky instead of ending
    // at a visible edge.
    engine::RenderSettings::fogColor = l.sky->gradientColor;
    engine::RenderSettings::fogStartDistance = 45.0f;
    engine::RenderSettings::fogEndDistance = 165.0f;
    engine::RenderSettings::ambientLight = {0.5f, 0.52f, 0.58f, 1.0f};
    if (GameObject* sun = sceneObject("Directional Light"))
        if (auto* light = sun->GetComponent<engine::Light>()) {
            light->color = {1.0f, 0.95f, 0.85f};
            engine::RenderSettings::sun = light;
        }
    if (GameObject* pivot = sceneObject("CWPivotPoint")) {
        engine::RenderSettings::bendPivot = pivot;
        pivot->AddComponent<Models::BendDrift>();
    }

    // The span runs from z = -40 to 0 in the object's own space, and the fixed seed gives the same
    // street sides at each start.
    if (GameObject* street = sceneObject("StartStreet")) {
        // The street behind the start, where the intro plays; the blocks bring their own.
        RunLooks::street(*street, -40.0f, 40.0f, 7u);
        // Added once the road and the sides exist, in the same order as in block().
        street->AddComponent<engine::StaticBatch>();
    }
    if (GameObject* bus = sceneObject("Otobus"))
        remodel(find(*bus, "Body"), Models::introBus(), l.paint);
    // The bench passes `ground` and so loses its box's position and scale, while the bus keeps the
    // ones its "Body" has in the scene.
    if (GameObject* bench = sceneObject("Bench"))
        remodel(find(*bench, "Seat"), Models::bench(), l.plain, true);
    dressCharacters();
}

// The models of one piece of a placed block, by its kind; `seed` picks a variant.
void pieceLook(GameObject& piece, uint32_t seed) {
    // A child without a TrackPiece is not an error: block() hands over all its children, and this
    // one stays undressed.
    const TrackPiece* info = piece.GetComponent<TrackPiece>();
    if (!info) return;
    const auto& l = Models::looks();
    // The variant runs from 0 to 4; a seed of 13 gives 3.
    const int variant = static_cast<int>(seed % 5);
    switch (info->kind) {
        case TrackItemKind::Parked:
            part(piece, "Body", Models::smallCar(variant), l.paint);
            part(piece, "Lights", Models::smallCarLights(), l.glow);
            break;
        // This kind is modelled to the piece's own length. Body and lights must be given the same
        // length, or the lamps would not line up with the bus.
        case TrackItemKind::Tall:
            part(piece, "Body", Models::cityBus(info->length), l.paint);
            part(piece, "Lights", Models::cityBusLights(info->length), l.glow);
            break;
        // Both parts stay out of the static batch, since traffic drives while the block stands
        // still.
        case TrackItemKind::Traffic:
            part(piece, "Body", Models::trafficCar(variant), l.paint, glm::vec3(0.0f), false);
            part(piece, "Lights", Models::trafficCarLights(), l.glow, glm::vec3(0.0f), false);
            break;
        case TrackItemKind::Low:
            part(piece, "Bar", Models::overheadBar(), l.plain);
            part(piece, "Lights", Models::overheadBarLights(), l.glow);
            break;
        case TrackItemKind::Barrier:
            part(piece, "Body", Models::roadBarrier(), l.plain);
            part(piece, "Lights", Models::roadBarrierLights(), l.glow);
            break;
        case TrackItemKind::Springboard:
            part(piece, "Ramp", Models::springboard(), l.plain);
            break;
        case TrackItemKind::PowerUp:
            // In the spot's placeholder, which goes when the spawner chooses.
            if (piece.transform().childCount() > 0) {
                // The box becomes a child of the placeholder, not of the piece, so it disappears
                // together with it. At 90 degrees a second it turns once in four seconds.
                GameObject* box = part(piece.transform().child(0)->gameObject(), "Box",
                                       Models::mysteryBox(), l.shiny, glm::vec3(0.0f), false);
                auto* spin = box->AddComponent<Models::Spinner>();
                spin->degreesPerSecond = 90.0f;
                spin->bob = 0.15f;
            }
            break;
        // Kinds not listed above get no model here.
        default:
            break;
    }
}

}  // namespace

namespace RunLooks {

// The render settings and the sun are set first, and the turning sky and night background are then
// laid over them.
void gameScene() {
    dressGameScene();
    PropLooks::dressScene();
}

// Gear that the model lacks is skipped, because find() gives null and remodel() returns at once.
void dressGear(GameObject& model) {
    const auto& l = Models::looks();
    // Worn gear in the vehicles' paint: the pickups' shine would wash its colours out.
    remodel(find(model, "LeftShoe"), Models::springBoot(), l.paint);
    remodel(find(model, "RightShoe"), Models::springBoot(), l.paint);
    remodel(find(model, "Magnet"), Models::magnetAccessory(), l.paint);
    remodel(find(model, "Helmet"), Models::helmet(), l.shiny);
    if (GameObject* cape = find(model, "Cloak")) {
        remodel(cape, Models::cape(), l.plain);
        // The cape is moved here, while the other gear keeps the place the scene gave it.
        cape->transform().setLocalPosition({0, 1.1f, -0.2f});
    }
    // The star's circling and spin are the run's own (ScoreHead).
    if (GameObject* star = find(model, "Star")) remodel(star, Models::star(), l.gold);
}

// The figures are found by their bare names, and they get neither gear nor a shadow here.
void resultsScene() {
    if (GameObject* f = sceneObject("Velimo0")) Models::dressFigure(*f, Models::Character::Runner);
    if (GameObject* f = sceneObject("Velimo1")) Models::dressFigure(*f, Models::Character::OldMan);
}

void piece(GameObject& go, uint32_t seed) {
    pieceLook(go, seed);
}

void street(GameObject& parent, float z0, float length, uint32_t seed) {
    roadway(parent, z0, length);
    Models::buildStreetside(parent, z0, length, seed);
}

void block(GameObject& root) {
    const auto* pattern = root.GetComponent<Pattern>();
    // Without a Pattern the length is 0: the block then gets no road and no street sides, but its
    // children and props are still dressed.
    const float length = pattern ? pattern->maxZ : 0.0f;
    // The world position goes into the seed, so the block must already stand at its place when
    // this runs.
    const uint32_t seed = seedOf(root.name(), root.transform().position().z);
    // `k` steps on with each child and wraps at 32 bits, while `seed` keeps its value for the
    // street sides.
    uint32_t k = seed;
    // Every child draws the next variant, pieces or not, so a block looks the same each time.
    for (const auto& c : root.children()) pieceLook(*c, k = k * 1664525u + 1013904223u);
    // The road is added to `root` after the loop over its children, so the loop neither meets new
    // children nor spends variants on them.
    if (pattern) roadway(root, 0.0f, length);
    if (length > 0.0f) Models::buildStreetside(root, 0.0f, length, seed);
    PropLooks::dressBlock(root);
    root.AddComponent<engine::StaticBatch>();
}

void coin(GameObject& root) {
    GameObject* look =
        part(root, "CoinMesh", Models::coin(), Models::looks().gold, glm::vec3(0.0f), false);
    // The turn is on the mesh's own child, so `root` keeps the rotation its owner gave it.
    look->transform().setLocalEulerAngles({90, 0, 0});
    auto* r = look->GetComponent<MeshRenderer>();
    // From 40 units away the far mesh stands in for the full one.
    r->lodMesh = Models::coinFar();
    r->lodDistance = 40.0f;
    look->AddComponent<Models::Spinner>();
}

// Returns a step that holds copies of both arguments, so it can be kept and run long after this
// call. The model function is called when the step runs, not when it is registered.
Look pickup(Models::MeshPtr (*model)(), bool gold) {
    return [model, gold](GameObject& root) {
        const auto& l = Models::looks();
        GameObject* look =
            part(root, "Model", model(), gold ? l.gold : l.shiny, glm::vec3(0.0f), false);
        auto* spin = look->AddComponent<Models::Spinner>();
        // One full turn takes three seconds.
        spin->degreesPerSecond = 120.0f;
        spin->bob = 0.12f;
    };
}

// The three bursts from here on differ just in the values they hand to softParticles(): two are of
// the smoke kind, white or sandy, and the impact is of the spark kind.
void poof(GameObject& root) {
    EffectLooks::softParticles(root, "Puff", 9, EffectLooks::Kind::Smoke,
                               {0.95f, 0.95f, 0.97f, 0.8f}, 1.3f);
}

void fight(GameObject& root) {
    EffectLooks::softParticles(root, "Dust", 10, EffectLooks::Kind::Smoke,
                               {0.86f, 0.8f, 0.7f, 0.75f}, 1.0f);
}

void impact(GameObject& root) {
    EffectLooks::softParticles(root, "Spark", 12, EffectLooks::Kind::Spark,
                               {1.0f, 0.86f, 0.45f, 1.0f}, 0.8f);
}

}  // namespace RunLooks
