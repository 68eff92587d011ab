#pragma once

#include "engine/core/Component.h"

namespace engine {
class Transform;
}

// The start prompt that breathes between 0.8 and 1.2 while the menu is up.
class TapToPlay : public engine::Component {
public:
    float sinVal = -1.0f;
    engine::Transform* rect = nullptr;

    void Awake() override;
    void Update() override;
};
