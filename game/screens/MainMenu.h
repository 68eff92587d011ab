#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

// The menu overlay of the game scene: balances and the screen buttons, laid
// out in a frame that keeps their size when the screen lies on its side.
// Upright the buttons make a row along the bottom; lying they stand in two
// columns at the sides, clear of the runner in the middle.
class MainMenu : public engine::Component {
public:
    engine::Ref<engine::Text> hiscoreText, coinText, akbilText;
    engine::Ref<engine::Image> logo;  // the game's name, bobbing gently
    // The screen buttons in their reading order.
    std::vector<engine::Ref<engine::RectTransform>> buttons;

    void Start() override;
    void Update() override;
    void refresh();
    void layOut(bool landscape);
    bool landscape() const { return landscape_; }

    void OnMissionsButtonClicked();
    void OnLeaderboardButtonClicked();
    void OnSkinsButtonClicked();
    void OnStoreButtonClicked();
    void OnSettingsButtonClicked();

private:
    bool landscape_ = false;
};

// The menu's play area: a tap starts the run, a swipe over the menu does not.
class PlayButton : public engine::PointerTarget {
public:
    glm::vec2 startPos{0.0f};

    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;

    // The run's start; the run controller's by default.
    static inline std::function<void()> onStart;

private:
    bool down_ = false;
};

// The play prompt the scene puts under the menu's root (also its text's label).
inline constexpr const char* kPlayPromptName = "TAP_TO_PLAY";

// Builds the overlay under `canvas` and returns its root.
engine::GameObject* buildMainMenu(engine::GameObject* canvas);
