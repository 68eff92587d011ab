#include "game/frontend/FrontendTemplates.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiGallery.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"

namespace {

void setLabels(engine::GameObject& root, const std::string& coins, const std::string& akbils,
               const std::string& best) {
    for (engine::Text* label : root.GetComponentsInChildren<engine::Text>(true)) {
        const std::string& name = label->gameObject().name();
        if (name == "CoinText")
            label->setText(coins);
        else if (name == "AkbilText")
            label->setText(akbils);
        else if (name == "HiScoreText")
            label->setText(best);
    }
}

// Every "CoinText", "AkbilText" and "HiScoreText" label of the active scene,
// hidden ones too, gets the current total.
void showWallet() {
    const std::string coins = std::to_string(Common::coins());
    const std::string akbils = std::to_string(Common::akbils());
    const std::string best = std::to_string(Common::score());
    // Copy the roots first: a label's setText must not meet a changing list.
    std::vector<engine::Ref<engine::GameObject>> roots;
    for (const auto& root : engine::World::get().activeScene().roots())
        roots.emplace_back(root.get());
    for (const auto& root : roots)
        if (root) setLabels(*root, coins, akbils, best);
    PlayerInfo::showMissionsMenu = true;
}

void showAlert(const char* messageKey, std::function<void()> onOk) {
    MessageDialog* dialog = MessageDialog::show(Lang::getText(messageKey), Lang::getText("OK"), "",
                                                Lang::getText("ALERT"));
    if (onOk && dialog) dialog->onOkSelected(std::move(onOk));
}

}  // namespace

void registerFrontendTemplates() {
    engine::Templates::Register("PrefabsCache",
                                [](engine::GameObject& go) { go.AddComponent<PrefabsCache>(); });
    engine::Templates::Register("MessageDialog", MessageDialog::buildTemplate);
    engine::Templates::Register("ActivityIndicator", ActivityIndicator::buildTemplate);
    UiGallery::registerScene();
    // The models tell the UI kit; they never open a dialog or write a label.
    UserManager::walletChanged = showWallet;
    UserManager::alert = showAlert;
}
