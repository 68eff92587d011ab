#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {
class Animator;
class GameObject;
class Transform;
}  // namespace engine

// The game's models, made from our own geometry and colours. Each mesh is
// built once and shared, so equal things are drawn together. Local frames:
// y up, the model's front towards +z, standing on y = 0 unless noted.
namespace Models {

using MeshPtr = std::shared_ptr<const engine::Mesh>;
using MaterialPtr = std::shared_ptr<engine::Material>;

// The looks things are drawn with (colours live in the vertices).
struct Looks {
    MaterialPtr plain;   // lit, vertex colours
    MaterialPtr paint;   // vehicles: a little shine
    MaterialPtr gold;    // coins
    MaterialPtr shiny;   // power-ups
    MaterialPtr facade;  // building fronts: the window texture
    MaterialPtr glow;    // lamps and signs: not dimmed by the sun
    MaterialPtr figure;  // the characters: as plain, lit from within at night
    MaterialPtr shadow;  // soft blob shadows
    MaterialPtr sky;     // the day sky
};
const Looks& looks();

// --- street -------------------------------------------------------------------------
// Lane markings, kerbs, buildings, lamps and trees of one stretch of street
// from z0 to z0 + length (local to `parent`), all batchable. `seed` picks the
// buildings; the dressing's own generator is used, never the game's.
void buildStreetside(engine::GameObject& parent, float z0, float length, uint32_t seed);

// --- vehicles and obstacles (sized as the track's pieces) ----------------------------------
// A number plate centred at `centre` on a face looking along z by `facing`
// (-1: towards -z), for every vehicle's ends.
void numberPlate(engine::MeshBuilder& b, const glm::vec3& centre, float facing);

// Each "...Lights" mesh holds the lamps of the model before it, drawn with
// the glow look (unlit), so they shine at night; the same lamps for every
// variant, so the moving cars' lamps are drawn together.
MeshPtr smallCar(int variant);  // the low parked car, 1.6 x 0.9 x 2, from z 0 forwards
MeshPtr smallCarLights();
MeshPtr trafficCar(int variant);  // 1.6 x 1.4 x 3.5, facing -z (oncoming)
MeshPtr trafficCarLights();
MeshPtr cityBus(float length);  // 1.8 x 3.5 x length, from z 0
MeshPtr cityBusLights(float length);
MeshPtr introBus();     // the intro's bus, centred, 2.2 x 3 x 10
MeshPtr roadBarrier();  // 1.8 x 0.6 x 0.4
MeshPtr roadBarrierLights();
// The slide-under gate, 1.8 wide, 0.6 deep: its bar's underside at the low
// obstacle's clearance, a sign above, up to 3.0.
MeshPtr overheadBar();
MeshPtr overheadBarLights();
MeshPtr springboard();  // 1.6 x 0.45 x 1 ramp
MeshPtr bench();        // 1.8 x 0.9 x 0.6, centred on x
MeshPtr coin();         // face along y (the template tips it up), radius 0.4
MeshPtr coinFar();      // the coin with few faces, for far down the street
MeshPtr bigCoin();
MeshPtr akbil();       // the token: a blue-and-brass button
MeshPtr mysteryBox();  // a power-up spot before the spawner chose
MeshPtr letterTile();
// Power-up pickups (shapes that read apart from each other).
MeshPtr magnetPickup();
MeshPtr doubleScorePickup();
MeshPtr superJumpPickup();
MeshPtr flightPickup();
MeshPtr shieldPickup();
MeshPtr puff();        // a cloud of smoke
MeshPtr blobShadow();  // unit disc, darkest in the middle

// --- characters -------------------------------------------------------------------------
// Panda: the character still to come, shown in the skins scene only.
enum class Character : uint8_t { Runner, OldMan, Driver, Thug, Panda };
inline constexpr int kCharacterCount = 5;

// Dresses a figure made by the scene (its parts "Body", "Head", "Hair",
// "EyeL", "EyeR", "Legs" under `figure`): the parts get their models and the
// body gets arms and legs that the pose component moves.
void dressFigure(engine::GameObject& figure, Character who);
// The flattened runner shown against the camera when he is run over.
MeshPtr smashedRunner();

// Accessories of the runner, in the frames the scene gives them.
MeshPtr springBoot();
MeshPtr magnetAccessory();
MeshPtr helmet();
MeshPtr cape();
MeshPtr star();

// Poses a dressed figure from the animator above it (state and phase):
// running bob and stride, jump tuck, slide, side-step lean, flight, sitting.
class FigurePose : public engine::Component {
public:
    engine::Ref<engine::GameObject> armL, armR, legL, legR, body;
    // The player's power-up boots follow the feet when set.
    engine::Ref<engine::GameObject> bootL, bootR;
    glm::vec3 bodyRest{0.0f};
    // The head, hair and eyes, carried along as the body leans and sinks.
    struct Carried {
        engine::Ref<engine::GameObject> part;
        glm::vec3 rest{0.0f};
    };
    std::vector<Carried> carried;
    // The pose shown for the animator's first state until it leaves that
    // state (the old man waits on his bench, the skin-1 pursuer on his feet);
    // empty: the state's own pose.
    std::string startPose;

    void Start() override;
    void LateUpdate() override;

private:
    engine::Animator* animator_ = nullptr;
    std::string last_, first_;
    float blend_ = 1.0f;
    // The pose of the frame before a state change, faded out over a few frames.
    float prevArm_ = 0.0f, prevLeg_ = 0.0f, prevPitch_ = 0.0f, prevLift_ = 0.0f;
    float arm_ = 0.0f, leg_ = 0.0f, pitch_ = 0.0f, lift_ = 0.0f;
};

// Turns its object about the world's vertical axis (coins, pickups) and
// bobs it a little; the object's own tilt is kept.
class Spinner : public engine::Component {
public:
    float degreesPerSecond = 180.0f;
    float bob = 0.0f;  // height of the bob
    void Start() override;
    void LateUpdate() override;

private:
    glm::quat rest_{1, 0, 0, 0};
    glm::vec3 restPos_{0.0f};
    float angle_ = 0.0f;
    float t_ = 0.0f;
};

// Keeps a shadow on the street under its parent and shrinks it with height.
class GroundShadow : public engine::Component {
public:
    float size = 0.9f;
    void LateUpdate() override;
};

// The street ahead swings gently left and right as the runner goes on; the
// drop stays. Follows its object's z (the bend's pivot), so it holds still
// while the run is paused.
class BendDrift : public engine::Component {
public:
    float drop = 0.0009f;
    float swing = 0.0011f;
    void LateUpdate() override;
};

}  // namespace Models
