/*
 * Computes on the CPU how far the world bend shifts a point, and puts the shared static settings
 * back to their defaults.
 */
#include "engine/render/RenderSettings.h"

#include "engine/render/Light.h"

namespace engine {

glm::vec3 RenderSettings::bendOffset(const glm::vec3& world) {
    GameObject* pivot = bendPivot.get();
    if (!pivot || (bendAmount.x == 0.0f && bendAmount.y == 0.0f)) return glm::vec3(0.0f);
    const float d = world.z - pivot->transform().position().z;
    if (d <= 0.0f) return glm::vec3(0.0f);  // behind the pivot the world stays straight
    const float d2 = d * d;
    // With bendAmount.y = 0.01, a point 20 ahead drops by 0.01 * 400 = 4.
    return glm::vec3(bendAmount.x * d2, -bendAmount.y * d2, 0.0f);
}

void RenderSettings::reset() {
    skybox.reset();
    // These values repeat the header's initialisers; change both together.
    fog = true;
    fogColor = glm::vec4(0.664f, 0.887f, 0.922f, 1.0f);
    fogStartDistance = 40.0f;
    fogEndDistance = 160.0f;
    ambientLight = glm::vec4(0.45f, 0.47f, 0.52f, 1.0f);
    sun.reset();
    bendPivot.reset();
    bendAmount = glm::vec2(0.0f);
}

}  // namespace engine
