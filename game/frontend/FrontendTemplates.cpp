/*
 * Registers the front end's templates and gallery scene, and points UserManager::alert at
 * showAlert, which turns a text key into a MessageDialog with a single OK button.
 */
#include "game/frontend/FrontendTemplates.h"

#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiGallery.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"

namespace {

void showAlert(const char* messageKey, std::function<void()> onOk) {
    MessageDialog* dialog = MessageDialog::show(Lang::getText(messageKey), Lang::getText("OK"), "",
                                                Lang::getText("ALERT"));
    // The callback is attached only if there is one and show returned a dialog; with no dialog it
    // is dropped and doesn't run.
    if (onOk && dialog) dialog->onOkSelected(std::move(onOk));
}

}  // namespace

void registerFrontendTemplates() {
    engine::Templates::Register("PrefabsCache",
                                [](engine::GameObject& go) { go.AddComponent<PrefabsCache>(); });
    engine::Templates::Register("MessageDialog", MessageDialog::buildTemplate);
    engine::Templates::Register("ActivityIndicator", ActivityIndicator::buildTemplate);
    UiGallery::registerScene();
    // The models tell the UI kit; they never open a dialog.
    UserManager::alert = showAlert;
}
