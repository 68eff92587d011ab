#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

// The in-run HUD. Until the UI kit lands its labels are plain texts.
class GameMenu : public engine::Component {
public:
    static inline engine::Ref<GameMenu> instance;

    void Awake() override { instance = this; }

    std::string multiplierText;
    std::string coinText;
    std::string scoreText;
    // Shown while a run is on (the HUD's pause button).
    engine::Ref<engine::GameObject> pauseButton;
};
