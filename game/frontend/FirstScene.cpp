/*
 * Builds the opening scene inside a BuildScope, with one object that carries AnalyticsUtils.
 */
#include "game/frontend/FirstScene.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "game/profile/AnalyticsUtils.h"

void buildFirstScene() {
    engine::BuildScope scope;
    engine::GameObject* go = engine::GameObject::Create("AnalyticsUtils");
    go->AddComponent<AnalyticsUtils>();
}
