#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class GameObject;
class Light;
class Material;
class MeshRenderer;
class Random;
}  // namespace engine

// Street props: small behaviours of the track's blocks and the scene. What
// they draw comes from their own generators (placed props: one seeded by
// where they stand), so props never shift the run's random sequence.
namespace street_props {
engine::Random& random();
// Whether the run is under way (false with no run controller).
bool runRunning();
}  // namespace street_props

// A placeholder replaced by a vehicle drawn from its templates.
class RandomCar : public engine::Component {
public:
    std::vector<std::string> carPrefabs;
    void Start() override;
};

// A vehicle that drives in its own axes while the run is running.
class TruckScript : public engine::Component {
public:
    glm::vec3 speed{0.0f};  // units per second, local axes
    void Update() override;
};

// A pedestrian shown with one of her hairstyles.
class Woman01Script : public engine::Component {
public:
    static constexpr int kHairstyles = 14;
    glm::vec3 speed{0.0f};  // not used
    std::vector<engine::Ref<engine::GameObject>> hairList;
    int shownHair = -1;
    void Start() override;
};

// Wheels turn about their own y axis while the run is running.
class LeftWheelScript : public engine::Component {
public:
    void Update() override;
};
class RightWheelScript : public engine::Component {
public:
    void Update() override;
};

// Turns by `rotationVector` degrees about its own axes every frame.
class RotateScript : public engine::Component {
public:
    glm::vec3 rotationVector{0.0f};
    void Update() override;
};

// A beam turning one degree a frame about its own y axis.
class Ray : public engine::Component {
public:
    void Update() override;
};

// Marks where a road starts; no behaviour.
class yolStart : public engine::Component {};

// The seated driver: an animation event switches his idle between two states.
class SoforAnimationScript : public engine::Component {
public:
    engine::Ref<engine::Animator> soforAnimator;
    void ChangeSitAnim();
};

// Scrolls a texture of its renderer's material.
class ScrollingUVs : public engine::Component {
public:
    int materialIndex = 0;
    glm::vec2 uvAnimationRate{1.0f, 0.0f};
    std::string textureName = "_MainTex";
    glm::vec2 uvOffset{0.0f};
    void LateUpdate() override;
};

// Turns the scene's sky.
class SkyboxRotator : public engine::Component {
public:
    float RotationPerSecond = 1.0f;
    bool _rotate = true;
    void Update() override;
    void ToggleSkyboxRotation() { _rotate = !_rotate; }
};

// Sets the scene's sky to one of its list, chosen by a selector on its object.
class SkyboxSelector : public engine::Component {
public:
    int value = 0;
};
class SkyboxChanger : public engine::Component {
public:
    std::vector<std::shared_ptr<engine::Material>> Skyboxes;
    engine::Ref<SkyboxSelector> _dropdown;
    void Awake() override;
    void ChangeSkybox();
};

// Day and night: touched by the runner, blends the fog colour and the
// sunlight towards day (index 1) or night (index 0), one step a frame.
class SkyboxTrigger : public engine::Component {
public:
    static constexpr float kStep = 0.003f;
    std::int32_t triggerIndex = 1;
    bool changingFogColor = false;
    float fogColorT = 0.0f;
    std::shared_ptr<engine::Material> skyboxMat;
    engine::Ref<engine::Light> dirLight;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void Update() override;
};
