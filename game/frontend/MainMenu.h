#pragma once

#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

// The menu overlay of the game scene: balances and the screen buttons.
class MainMenu : public engine::Component {
public:
    engine::Ref<engine::Text> hiscoreText, coinText, akbilText;

    void Start() override;
    void refresh();

    // The leaderboard screen is not built yet: its button logs and opens nothing.
    void OnMissionsButtonClicked();
    void OnLeaderboardButtonClicked();
    void OnSkinsButtonClicked();
    void OnStoreButtonClicked();
    void OnSettingsButtonClicked();
};

// The menu's play area: a tap starts the run, a swipe over the menu does not.
class PlayButton : public engine::PointerTarget {
public:
    glm::vec2 startPos{0.0f};
    float minSwipeDist = 40.0f;

    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;

    // The run's start; the run controller's by default.
    static inline std::function<void()> onStart;

private:
    bool down_ = false;
};

// Builds the overlay under `canvas` and returns its root.
engine::GameObject* buildMainMenu(engine::GameObject* canvas);
