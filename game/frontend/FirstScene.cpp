#include "game/frontend/FirstScene.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace {
// Stand-in for the analytics bootstrap (clear-once, services, reminders,
// sign-in): until it lands the first scene goes straight on to "Splash".
class FirstSceneBoot : public engine::Component {
public:
    void Start() override { engine::SceneManager::LoadScene("Splash"); }
};
}  // namespace

void buildFirstScene() {
    engine::BuildScope scope;
    engine::GameObject* go = engine::GameObject::Create("AnalyticsUtils");
    go->AddComponent<FirstSceneBoot>();
}
