/*
 * Builds the main menu over the game scene and handles its taps. buildMainMenu lays out a
 * full-screen PlayArea, three counters and a row of buttons; the buttons call MainMenu methods,
 * while PlayButton on the PlayArea starts the run. A simple placeholder for the skins screen leads
 * back to "Game".
 */
#include "game/frontend/MainMenu.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/platform/Log.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/Lang.h"
#include "game/frontend/SceneTransition.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/run/Game.h"

using engine::GameObject;

void MainMenu::Start() {
    Lang::executeHierarchy(gameObject());
    PlayerInfo::SkinInit();
    PlayerInfo::MissionsInit();
    refresh();
}

// Start is the only caller here, so totals that change later need another call. Each text may be
// unset and is then skipped.
void MainMenu::refresh() {
    if (hiscoreText) hiscoreText->setText(std::to_string(Common::score()));
    if (coinText) coinText->setText(std::to_string(Common::coins()));
    if (akbilText) akbilText->setText(std::to_string(Common::akbils()));
}

void MainMenu::OnMissionsButtonClicked() {
    engine::Log::info("missions screen: not built yet");
}
void MainMenu::OnLeaderboardButtonClicked() {
    engine::Log::info("leaderboard: not built yet");
}
void MainMenu::OnSkinsButtonClicked() {
    SceneTransition::LoadScene("SkinsMenu", false);
}
void MainMenu::OnStoreButtonClicked() {
    engine::Log::info("store: not built yet");
}
void MainMenu::OnSettingsButtonClicked() {
    engine::Log::info("settings: not built yet");
}

namespace {
bool menuUp() {
    return Game::instance && Game::instance->isMenuActive;
}
}  // namespace

// Remembers whether the press began with the menu up, so a touch begun during a run can't start
// another when it is released.
void PlayButton::onPointerDown(const engine::PointerEvent& e) {
    down_ = menuUp();
    if (down_) startPos = e.position;
}

void PlayButton::onPointerUp(const engine::PointerEvent& e) {
    if (!down_ || !menuUp()) return;
    down_ = false;
    // A release this far from the press is a swipe, not a tap, and starts nothing.
    if (glm::distance(e.position, startPos) >= minSwipeDist) return;
    // onStart, when set, replaces the default start through Game.
    if (onStart)
        onStart();
    else if (Game::instance)
        Game::instance->OnStartButtonClicked();
}

GameObject* buildMainMenu(GameObject* canvas) {
    using engine::UiPlace;
    namespace ui = engine::ui;
    GameObject* root = ui::makeElement(canvas, "MainMenu", UiPlace::stretch());
    ui::makeImage(root, "PlayArea", UiPlace::stretch(), {0, 0, 0, 0}, true)
        ->gameObject()
        .AddComponent<PlayButton>();
    auto* menu = root->AddComponent<MainMenu>();
    menu->hiscoreText =
        ui::makeText(root, "HiScoreText", UiPlace::at({0.5f, 1}, {0, -90}, {600, 90}), "0", 70);
    menu->coinText = ui::makeText(root, "CoinText", UiPlace::at({0, 1}, {220, -90}, {360, 80}), "0",
                                  60, engine::TextAnchor::MiddleLeft, {1.0f, 0.85f, 0.2f, 1.0f});
    menu->akbilText = ui::makeText(root, "AkbilText", UiPlace::at({1, 1}, {-220, -90}, {360, 80}),
                                   "0", 60, engine::TextAnchor::MiddleRight);
    // The click handlers hold this reference instead of the raw pointer, so a click after the menu
    // is gone does nothing.
    engine::Ref<MainMenu> ref(menu);
    struct Entry {
        const char* name;
        void (MainMenu::*fn)();
    };
    const Entry buttons[] = {{"MISSIONS", &MainMenu::OnMissionsButtonClicked},
                             {"LEADERBOARD", &MainMenu::OnLeaderboardButtonClicked},
                             {"SKINS", &MainMenu::OnSkinsButtonClicked},
                             {"STORE", &MainMenu::OnStoreButtonClicked},
                             {"SETTINGS", &MainMenu::OnSettingsButtonClicked}};
    // Five buttons 200 wide at steps of 220 run from -440 to 440, centred with gaps of 20.
    float x = -440.0f;
    for (const Entry& b : buttons) {
        engine::Button* button =
            ui::makeButton(root, b.name, UiPlace::at({0.5f, 0}, {x, 120}, {200, 140}),
                           {0.1f, 0.1f, 0.2f, 0.8f}, Lang::getText(b.name), 22);
        // Copied out because b refers to the local array, which is gone by the time a click
        // arrives.
        auto fn = b.fn;
        button->onClick.AddListener([ref, fn] {
            if (ref) (ref.get()->*fn)();
        });
        x += 220.0f;
    }
    return root;
}

void buildSkinsMenuPlaceholder() {
    using engine::UiPlace;
    engine::BuildScope scope;
    GameObject::Create("SceneTransitionCloser")->AddComponent<SceneTransitionCloser>();
    GameObject* canvas = engine::ui::makeCanvas("Canvas");
    engine::Button* back =
        engine::ui::makeButton(canvas, "BACK", UiPlace::center({0, 0}, {600, 180}),
                               {0.1f, 0.5f, 0.2f, 1}, Lang::getText("BACK"), 70);
    back->onClick.AddListener([] { SceneTransition::LoadScene("Game", false); });
}
