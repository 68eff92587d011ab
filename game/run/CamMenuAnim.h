#pragma once

#include "engine/core/Component.h"

namespace engine {
class Transform;
}

// The main menu's gentle camera drift, on the main camera.
class CamMenuAnim : public engine::Component {
public:
    float xPos = 0.0f, yPos = 0.0f, zPos = 0.0f;
    float speedX = 0.01f, speedY = 0.005f, speedZ = 0.002f;
    float distance = 0.0002f;
    engine::Transform* camTransform = nullptr;
    engine::Transform* playerTransform = nullptr;

    void Start() override;
    void Update() override;

private:
    int skin_ = 0;
    bool framed_ = false;  // the first menu frame fits the pose to the screen
};
