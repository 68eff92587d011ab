#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

// The run controller of the game scene.
class Game : public engine::Component {
public:
    static inline engine::Ref<Game> instance;

    void Awake() override { instance = this; }

    bool isGameRunning = false;
    bool isMenuActive = true;
    bool letterIsInScene = false;
};
