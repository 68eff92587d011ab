/*
 * Ties template names to the functions that fill in a root object for them. No screen is built
 * here: a builder runs when its template is made into an object.
 */
#include "game/frontend/FrontendTemplates.h"

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiGallery.h"

void registerFrontendTemplates() {
    engine::Templates::Register("PrefabsCache",
                                [](engine::GameObject& go) { go.AddComponent<PrefabsCache>(); });
    engine::Templates::Register("MessageDialog", MessageDialog::buildTemplate);
    engine::Templates::Register("ActivityIndicator", ActivityIndicator::buildTemplate);
    UiGallery::registerScene();
}
