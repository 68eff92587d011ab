#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

#include "game/run/PowerUpTypes.h"

// One circular power-up timer on the HUD; the widgets stack in a column.
class PowerUpItem : public engine::Component {
public:
    engine::Ref<engine::Image> timerTop, timerBottom;
    engine::Ref<engine::RectTransform> rect;
    engine::Ref<engine::Image> imageIcon;
    std::array<std::string, 5> powerUpImages{"PowerUpMagnet", "PowerUpScore", "PowerUpSuperJump",
                                             "PowerUpFly", "PowerUpShield"};
    int type = NONE;
    float duration = 0.0f;
    bool hiding = false;
    float showTweenDuration = 0.3f;

    static inline std::vector<engine::Ref<PowerUpItem>> items;

    static void start(int type, float duration);
    static void reset() { items.clear(); }

    void Update() override;
    void setTime(float p);

    // Where widget `index` sits: one column down the left upright; lying,
    // where the screen is short, columns of three side by side.
    static glm::vec2 slot(int index, bool landscape = false) {
        const int perColumn = landscape ? 3 : 5;
        return {130.0f + 220.0f * static_cast<float>(index / perColumn),
                -400.0f - 210.0f * static_cast<float>(index % perColumn)};
    }
    // Moves every widget to its slot for the HUD's orientation, over `seconds`
    // (at once for 0).
    static void restack(float seconds);

private:
    void remove();
};

// The widget template, under `parent` (the HUD).
PowerUpItem* makePowerUpItem(engine::GameObject* parent);
