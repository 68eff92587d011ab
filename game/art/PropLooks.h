#pragma once

#include <map>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Templates.h"

namespace engine {
class GameObject;
class Light;
}  // namespace engine

// The looks of the street's props: vehicles with their wheels, pedestrians
// and their hairstyles, signs, beacons and tickers, and each stage's tints.
namespace PropLooks {

// The looks of the vehicle and pedestrian templates, by template name (their
// build steps are the track's: TrackDressing::registerTemplates).
void addLooks(std::map<std::string, engine::Templates::Builder>& looks);
// A placed block's props and its stage's tints (after the street sides are built).
void dressBlock(engine::GameObject& block);
// The scene's turning sky and its night background.
void dressScene();

// The sky's light on everything follows the sun, so a night is dark and
// what glows (lamps, signs, tickers) stands out.
// The light it gives follows the darker of the sun and the fog: the fog
// closes in faster than the sun fades, and the street near the camera must
// darken with the far one.
class NightAmbient : public engine::Component {
public:
    glm::vec4 day{0.0f};
    glm::vec4 night{0.12f, 0.13f, 0.22f, 1.0f};
    glm::vec4 dayFog{0.0f};
    engine::Ref<engine::Light> sun;
    // The characters' own light at full night, so the runner reads against
    // the dark street (the other scenes' figures share the look: none there).
    static constexpr float kFigureGlow = 0.55f;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
};

}  // namespace PropLooks
