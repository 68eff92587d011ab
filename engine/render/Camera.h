#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

// A perspective camera looking along its object's forward (+z) axis.
class Camera : public Component {
public:
    enum class ClearFlags { Skybox, SolidColor };

    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 400.0f;
    ClearFlags clearFlags = ClearFlags::Skybox;
    glm::vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
    // Among several cameras the highest depth is the one drawn.
    float depth = 0.0f;

    // The camera tagged "MainCamera" (the enabled one of highest depth),
    // else any enabled camera; null when there is none.
    static Camera* main();

    // Width over height of the screen.
    static float aspect();
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix() const;
    // World point to screen pixels (y up) and depth in world units; z < 0
    // when the point is behind the camera. The world bend is not applied.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
