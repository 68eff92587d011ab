#include "game/screens/PlayAgain.h"

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/frontend/SceneTransition.h"
#include "game/online/QuorRules.h"
#include "game/profile/SceneNames.h"
#include "game/rewards/AdsManager.h"
#include "game/run/Game.h"

void PlayAgainStarter::request() {
    pending = true;
    // The way back to the menu, only not stopping there.
    engine::AudioListener::setVolume(0.0f);
    AdsManager::showInterstitial([] { SceneTransition::LoadScene(scene_name::kGame, false); });
}

void PlayAgainStarter::Update() {
    if (!pending || SceneTransition::instance) return;
    Game* game = Game::instance.get();
    // The run needs the rules' speed, as the menu's play area does.
    if (!game || !game->isMenuActive || !RulesState::current().isInitialized) return;
    engine::GameObject* area = engine::GameObject::Find("PlayArea");
    auto* rt = area ? area->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return;
    // An opening dialog over the menu is the player's to answer first.
    const engine::UiRect r = rt->screenBounds();
    const engine::UiSystem::Hit hit =
        engine::UiSystem::get().raycast({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    if (hit.object != area) return;
    pending = false;
    game->OnStartButtonClicked();
}
