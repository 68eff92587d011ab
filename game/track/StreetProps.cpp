/*
 * Runs the street's small behaviours: props that settle their look at start, parts that drive or
 * turn each frame, and the sky, fog and sunlight. Placed props draw from a generator seeded by
 * their position, while the driver's animation uses one shared generator with a fixed seed.
 * Vehicles and their wheels wait for the run to be running; the plain rotators do not ask. The sky
 * components all write the same global render settings, and the day and night triggers also share
 * one remembered sky.
 */
#include "game/track/StreetProps.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/track/TrackRun.h"

using engine::GameObject;

namespace street_props {

engine::Random& random() {
    static engine::Random r(0x5eedu);
    return r;
}

bool runRunning() {
    // Each hook is tested for being set before it is called, so a scene without a run controller
    // simply reads as not running.
    return TrackRun::exists && TrackRun::exists() && TrackRun::isRunning && TrackRun::isRunning();
}

}  // namespace street_props

namespace {

// Turns a transform about its own axes by `degrees`.
void turnLocal(engine::Transform& t, const glm::vec3& degrees) {
    // The new turn is multiplied on the right so that it applies in the transform's own axes; on
    // the left it would turn about the parent's.
    t.setLocalRotation(t.localRotation() * engine::Transform::fromEuler(degrees));
}

// The day sky a night trigger took away, for a day trigger without its own.
std::shared_ptr<engine::Material>& removedSky() {
    static std::shared_ptr<engine::Material> sky;
    return sky;
}

constexpr glm::vec3 kDayFog{0.664f, 0.887f, 0.922f};

// A placed prop's own draw, from where it stands: the same street looks the
// same in every run and in the window as headless, whatever came before.
engine::Random placeRandom(const engine::Transform& t) {
    // Positions are told apart to a sixteenth of a unit: 10.0 and 10.05 both truncate to 160 and
    // give the same seed part.
    const glm::vec3 p = t.position() * 16.0f;
    std::uint64_t h = 1469598103934665603ull;
    for (float v : {p.x, p.y, p.z})
        h = (h ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(v))) * 1099511628211ull;
    // The cast goes through a signed integer first because converting a negative float straight to
    // an unsigned type is undefined.
    return engine::Random(h);
}

}  // namespace

void RandomCar::Start() {
    // The placeholder goes even when there are no templates, which leaves the spot empty.
    if (transform().childCount() > 0) engine::Destroy(&transform().child(0)->gameObject());
    if (carPrefabs.empty()) return;
    const int pick = placeRandom(transform()).range(0, static_cast<int>(carPrefabs.size()));
    engine::Templates::Instantiate(carPrefabs[static_cast<std::size_t>(pick)], &transform());
}

void TruckScript::Update() {
    if (!street_props::runRunning()) return;
    // The rotation carries the local velocity into world axes, so a truck turned 90 degrees about
    // y with its speed along z moves along x.
    transform().setPosition(transform().position() +
                            transform().rotation() * (speed * engine::Time::deltaTime()));
}

void Woman01Script::Start() {
    shownHair = placeRandom(transform()).range(0, kHairstyles);
    for (std::size_t i = 0; i < hairList.size(); ++i)
        if (GameObject* hair = hairList[i].get()) hair->SetActive(static_cast<int>(i) == shownHair);
}

void LeftWheelScript::Update() {
    if (street_props::runRunning())
        turnLocal(transform(), {0.0f, 5.0f * engine::Time::deltaTime(), 0.0f});
}

void RightWheelScript::Update() {
    if (street_props::runRunning())
        turnLocal(transform(), {0.0f, -5.0f * engine::Time::deltaTime(), 0.0f});
}

void RotateScript::Update() {
    turnLocal(transform(), rotationVector);
}

void Ray::Update() {
    turnLocal(transform(), {0.0f, 1.0f, 0.0f});
}

void SoforAnimationScript::ChangeSitAnim() {
    engine::Animator* animator = soforAnimator.get();
    if (!animator) return;
    const int pick = street_props::random().range(0, 2);
    animator->Play(pick == 0 ? "SittingDisapprove" : "SittingAngry", -1, 0.0f);
}

void ScrollingUVs::LateUpdate() {
    // The offset advances even while the renderer is off, so the texture has kept its pace when it
    // shows again.
    uvOffset += uvAnimationRate * engine::Time::deltaTime();
    auto* r = GetComponent<engine::MeshRenderer>();
    // One material per renderer here: index 0 is the only one.
    if (!r || !r->enabled() || materialIndex != 0 || !r->material) return;
    r->material->SetTextureOffset(textureName, uvOffset);
}

void SkyboxRotator::Update() {
    if (!_rotate || !engine::RenderSettings::skybox) return;
    // The angle comes from the total time and is not accumulated, so after a pause the sky takes
    // up the angle it would have reached without one.
    engine::RenderSettings::skybox->SetFloat(
        "_Rotation", static_cast<float>(engine::Time::time()) * RotationPerSecond);
}

void SkyboxChanger::Awake() {
    _dropdown = GetComponent<SkyboxSelector>();
}

void SkyboxChanger::ChangeSkybox() {
    const SkyboxSelector* selector = _dropdown.get();
    if (!selector || selector->value < 0 || selector->value >= static_cast<int>(Skyboxes.size()))
        return;
    auto sky = Skyboxes[static_cast<std::size_t>(selector->value)];
    engine::RenderSettings::skybox = sky;
    if (sky) sky->SetFloat("_Rotation", 0.0f);
}

void SkyboxTrigger::Start() {
    if (GameObject* sun = GameObject::Find("Directional Light"))
        dirLight = sun->GetComponent<engine::Light>();
}

void SkyboxTrigger::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    // Touching the trigger again restarts its blend from the first step.
    fogColorT = 0.0f;
    changingFogColor = true;
}

void SkyboxTrigger::Update() {
    if (!changingFogColor) return;
    auto& fog = engine::RenderSettings::fogColor;
    engine::Light* sun = dirLight.get();
    if (triggerIndex == 1) {
        if (!engine::RenderSettings::skybox)
            engine::RenderSettings::skybox = skyboxMat ? skyboxMat : removedSky();
        fogColorT += kStep;
        // The mix starts from the current fog, not from the colour at the touch, so it closes in
        // faster and faster: after factors 0.003, 0.006 and 0.009 about 1.8 percent of the gap is
        // gone. The sunlight rises linearly.
        fog = glm::vec4(glm::mix(glm::vec3(fog), kDayFog, fogColorT), fog.a);
        if (sun) sun->intensity = fogColorT;
        if (fogColorT >= 1.0f) {
            changingFogColor = false;
            // The last step overshoots, as 334 steps of 0.003 make 1.002, so the intensity is
            // pinned to its end value.
            if (sun) sun->intensity = 1.0f;
        }
    } else if (triggerIndex == 0) {
        if (engine::RenderSettings::skybox) {
            // Saved only when a sky is set, so a second night trigger cannot replace the
            // remembered sky with nothing.
            removedSky() = engine::RenderSettings::skybox;
            engine::RenderSettings::skybox = nullptr;
        }
        fogColorT += kStep;
        fog = glm::vec4(glm::mix(glm::vec3(fog), glm::vec3(0.0f), fogColorT), fog.a);
        if (sun) sun->intensity = 1.0f - fogColorT;
        if (fogColorT >= 1.0f) {
            changingFogColor = false;
            if (sun) sun->intensity = 0.0f;
            // A factor slightly above 1 would leave the fog just below zero; this makes it exactly
            // black.
            fog = glm::vec4(0.0f, 0.0f, 0.0f, fog.a);
        }
    }
}
