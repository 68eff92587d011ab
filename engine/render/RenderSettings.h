#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace engine {

class Light;

// The scene's look: sky, fog, ambient light, the sun and the world bend.
// Back to the defaults when an app run ends; scenes set what they need.
struct RenderSettings {
    // The sky drawn behind everything: a gradient from the material's
    // `color` (zenith) to its `gradientColor` (horizon). Null: the camera
    // clears to its background colour.
    static inline std::shared_ptr<Material> skybox;

    // Linear fog by distance from the camera.
    static inline bool fog = true;
    static inline glm::vec4 fogColor{0.664f, 0.887f, 0.922f, 1.0f};
    static inline float fogStartDistance = 40.0f;
    static inline float fogEndDistance = 160.0f;

    static inline glm::vec4 ambientLight{0.45f, 0.47f, 0.52f, 1.0f};
    // The sunlight; when unset, the first enabled directional light.
    static inline Ref<Light> sun;

    // Pivot of the world bend (the game's `CWPivotPoint`) and the bend per
    // square unit ahead of it: x sideways, y downwards.
    static inline Ref<GameObject> bendPivot;
    static inline glm::vec2 bendAmount{0.0f};

    // The offset the bend gives a world point (what the vertex shader adds).
    static glm::vec3 bendOffset(const glm::vec3& world);

    static void reset();
};

}  // namespace engine
