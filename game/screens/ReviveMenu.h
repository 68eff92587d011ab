#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

// The revive screen. Until it lands it only keeps the offer time it was given;
// its buttons are the run controller's Revive, ShowEndMenu and ShowHighScoreScreen.
class ReviveMenu : public engine::Component {
public:
    static inline engine::Ref<ReviveMenu> instance;
    void Awake() override { instance = this; }

    float offerSeconds = 0.0f;

    static void startTimer(float seconds) {
        if (instance) instance->offerSeconds = seconds;
    }
};
