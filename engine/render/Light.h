#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

// A light. Only directional lights are drawn: the sun shines along the
// object's forward (+z) axis.
class Light : public Component {
public:
    enum class Type { Directional, Point };
    Type type = Type::Directional;
    glm::vec3 color{1.0f, 0.97f, 0.9f};
    float intensity = 1.0f;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
