/*
 * Sets up one still scene in which the run's models can be looked at from a chosen place.
 * registerScene keeps the view in g_view and hands build and look to the scene manager; neither
 * takes an argument, so both read the view from there. build lays out light, camera, street, kerb
 * vehicles, pickups and runner at fixed places, and look sets the render settings. The camera's
 * poses are written for those places, so moving a group in build means moving the pose that shows
 * it.
 */
#include "game/art/ModelGallery.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Templates.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/StaticBatch.h"
#include "game/art/Models.h"
#include "game/art/RunLooks.h"
#include "game/track/RunConstants.h"
#include "game/track/TrackPiece.h"

using engine::GameObject;
using glm::vec3;

namespace ModelGallery {

namespace {

View g_view = View::Street;

struct Named {
    const char* name;
    View view;
};
// parseView compares these names exactly, case included. The option's help prints kViewNames from
// the header, so a new view needs an entry in both.
constexpr Named kViews[] = {{"street", View::Street}, {"far", View::Far},
                            {"rear", View::Rear},     {"kerb", View::Kerb},
                            {"gear", View::Gear},     {"pickups", View::Pickups},
                            {"night", View::Night}};

// A piece of the track as a block places it: in a lane, from z forwards.
void place(GameObject& street, TrackItemKind kind, int lane, float z, float length,
           uint32_t variant) {
    // RunLooks::piece gets just the object and the variant, so the kind, lane and length have to
    // be on the TrackPiece before it is called. Lane -1 lands at minus one lane width, lane 0 in
    // the middle.
    GameObject* go = GameObject::Create("Piece", &street.transform());
    go->transform().setLocalPosition({RunConstants::laneWidth * static_cast<float>(lane), 0.0f, z});
    auto* info = go->AddComponent<TrackPiece>();
    info->kind = kind;
    info->lane = lane;
    info->length = length;
    RunLooks::piece(*go, variant);
}

// A 0.2 box that marks where a part goes. Models::dressFigure finds the figure's parts by these
// names and swaps the mesh but keeps the position.
GameObject* drawn(GameObject& parent, const char* name, vec3 at, bool shown = true) {
    GameObject* go = GameObject::Create(name, &parent.transform());
    go->transform().setLocalPosition(at);
    go->AddComponent<engine::MeshRenderer>(engine::Mesh::box(vec3(0.2f)), Models::looks().plain);
    go->SetActive(shown);
    return go;
}

// The runner as the game scene builds him: his figure and gear under a node
// at the figures' size, running.
void runner(View view) {
    GameObject* go = GameObject::Create("Velimo");
    auto* a = go->AddComponent<engine::Animator>();
    a->addState(view == View::Gear ? "Idle" : "Run", 0.66f, true);
    GameObject* model = GameObject::Create("Model", &go->transform());
    // Everything below this node is drawn at half size: the head placed at 1.65 stands 0.825 above
    // the street.
    model->transform().setLocalScale(vec3(0.5f));
    GameObject* figure = GameObject::Create("Velimo0", &model->transform());
    drawn(*figure, "Body", {0, 0.95f, 0});
    drawn(*figure, "Head", {0, 1.65f, 0});
    drawn(*figure, "Hair", {0, 1.88f, 0});
    drawn(*figure, "EyeL", {-0.08f, 1.7f, 0.2f});
    drawn(*figure, "EyeR", {0.08f, 1.7f, 0.2f});
    drawn(*figure, "Legs", {0, 0.225f, 0});
    const bool all = view == View::Gear;
    // The shoes hang from the model and not from the figure, because dressFigure looks for them on
    // the figure's parent.
    drawn(*model, "LeftShoe", {-0.15f, 0.08f, 0});
    drawn(*model, "RightShoe", {0.15f, 0.08f, 0});
    drawn(*model, "Magnet", {0, 1.1f, 0.3f}, all);
    drawn(*model, "Helmet", {0, 1.75f, 0}, all);
    drawn(*model, "Cloak", {0, 1.0f, -0.25f}, all);
    drawn(*model, "Star", {0.4f, 2.1f, 0}, all);
    // Dressing comes after all parts exist: it looks them up by name and records their rest
    // positions for the pose.
    Models::dressFigure(*figure, Models::Character::Runner);
    RunLooks::dressGear(*model);
    if (view == View::Gear) {
        // Hair under the helmet, as the shield shows it.
        figure->transform().Find("Hair")->gameObject().SetActive(false);
        // The runner faces +z and this view's camera stands at z -1.8, so a turn of 160 degrees
        // shows his front slightly from the side.
        go->transform().setEulerAngles({0, 160, 0});
    }
}

void camera(View view) {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->AddComponent<engine::Camera>();
    c->fieldOfView = 62.0f;
    vec3 at(0, 2.5f, -3.0f), euler(15, 0, 0);  // the run's follow: 2.5 up, 3 behind
    switch (view) {
        case View::Far:
            at = {0, 2.5f, -28.0f};
            euler = {6, 0, 0};
            break;
        case View::Rear:
            at = {0.6f, 1.9f, 3.0f};
            euler = {8, -14, 0};
            break;
        case View::Kerb:
            at = {0.4f, 2.2f, 5.0f};
            euler = {10, 38, 0};
            break;
        case View::Gear:
            at = {0.0f, 0.75f, -1.8f};
            euler = {4, 0, 0};
            break;
        case View::Pickups:
            // The pickups stand at z -34, so this pose sees them from 6.5 units away, with the
            // runner and the obstacles far behind them.
            at = {0.0f, 1.4f, -40.5f};
            euler = {0, 0, 0};
            break;
        // Street and Night keep the follow pose set above; look makes the difference between them.
        default:
            break;
    }
    cam->transform().setPosition(at);
    cam->transform().setEulerAngles(euler);
}

void build() {
    engine::BuildScope scope;
    GameObject* light = GameObject::Create("Directional Light");
    light->transform().setEulerAngles({50, -30, 0});
    light->AddComponent<engine::Light>();
    camera(g_view);

    // One street, batched as a block is: the obstacles in the lanes ahead.
    GameObject* street = GameObject::Create("GalleryStreet");
    RunLooks::street(*street, -40.0f, 120.0f, 11u);
    place(*street, TrackItemKind::Tall, -1, 8.0f, 8.0f, 0);
    place(*street, TrackItemKind::Low, 0, 12.0f, 0.6f, 0);
    place(*street, TrackItemKind::Traffic, 1, 15.0f, 3.5f, 2);
    place(*street, TrackItemKind::Parked, 0, 22.0f, 2.0f, 1);
    place(*street, TrackItemKind::Springboard, -1, 24.0f, 1.0f, 0);
    place(*street, TrackItemKind::Barrier, 1, 27.0f, 0.4f, 0);
    place(*street, TrackItemKind::Low, -1, 36.0f, 0.6f, 0);
    place(*street, TrackItemKind::Traffic, 0, 40.0f, 3.5f, 0);
    // The runner and the pickups are created outside this object, so the batch holds the street
    // and its obstacles alone.
    street->AddComponent<engine::StaticBatch>();

    // The parked vehicles by the kerb, as the blocks' props stand.
    const std::pair<const char*, vec3> kerb[] = {{"Vehicle_Truck", {4.7f, 0, 12.0f}},
                                                 {"Vehicle_Sedan", {4.7f, 0, 19.0f}},
                                                 {"Vehicle_Taxi", {-4.7f, 0, 16.0f}},
                                                 {"Vehicle_Van", {-4.7f, 0, 23.0f}}};
    for (const auto& [name, at] : kerb) {
        // A half turn on the left makes the same flank of each vehicle face the road on both
        // sides.
        const glm::quat facing =
            engine::Transform::fromEuler(vec3(0, at.x < 0.0f ? 180.0f : 0.0f, 0));
        engine::Templates::Instantiate(name, at, facing);
    }

    // The pickups in a row, away from the street's obstacles.
    Models::MeshPtr (*const pickups[])() = {Models::superJumpPickup, Models::flightPickup,
                                            Models::magnetPickup, Models::shieldPickup,
                                            Models::doubleScorePickup};
    // Five models 0.8 apart run from -1.6 to 1.6 and so are centred on the camera; a sixth would
    // need a new start.
    float x = -1.6f;
    for (auto model : pickups) {
        GameObject* go = GameObject::Create("Pickup");
        go->transform().setPosition({x, 1.2f, -34.0f});
        go->transform().setEulerAngles({0, 200, 0});
        go->AddComponent<engine::MeshRenderer>(model(), Models::looks().shiny);
        x += 0.8f;
    }
    runner(g_view);
}

void look() {
    RunLooks::gameScene();
    // The night settings go on after gameScene, so that they have the last word over what it sets.
    if (g_view != View::Night) return;
    // As the night trigger leaves it: no sky, the sun out, black fog.
    engine::RenderSettings::skybox = nullptr;
    engine::RenderSettings::fogColor = {0, 0, 0, 1};
    if (engine::Light* sun = engine::RenderSettings::sun.get()) sun->intensity = 0.0f;
}

}  // namespace

// On an unknown or empty name this returns false and leaves `out` as it was; runWindow takes that
// as no gallery asked for.
bool parseView(std::string_view name, View& out) {
    for (const Named& n : kViews)
        if (name == n.name) {
            out = n.view;
            return true;
        }
    return false;
}

void registerScene(View view) {
    g_view = view;
    engine::SceneManager::RegisterScene(kSceneName, build, look);
}

}  // namespace ModelGallery
