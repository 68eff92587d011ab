#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Scene.h"
#include "engine/core/Sequence.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

// Every scene change: cover the screen, load the next scene behind a hint and
// a progress bar, and uncover once the new scene's closer asks for it.
class SceneTransition : public engine::Component {
public:
    static inline engine::WorldRef<SceneTransition> instance;

    engine::Ref<engine::RectTransform> EffectMaskRect;
    float tweenDuration = 0.75f;
    std::string sceneToLoad;
    bool showProgress = false;
    engine::Ref<engine::Image> loadingProgress;
    engine::Ref<engine::Text> loadingText;
    std::vector<std::string> loadingSprites{"LoadingHint0", "LoadingHint1", "LoadingHint2"};
    engine::Ref<engine::Image> loadingImage;
    float executeDuration = 0.0f;

    // The load of the moment; kept for tests and progress logs.
    std::shared_ptr<engine::AsyncOperation> operation;

    static void LoadScene(const std::string& sceneName, bool showProgress);
    static void close();
    static void execute(std::function<void()> action, float duration);

    // The live instance, made (kept across scene changes) when there is none.
    static SceneTransition* get();

    void LateUpdate() override;

private:
    void cover();
    engine::Sequence Loading();
    void resize(glm::vec2 to, float seconds, bool easeIn, std::function<void()> done);
    void finish();

    void setBlocking(bool on);

    engine::Ref<engine::CanvasGroup> loadingGroup_;
    engine::Ref<engine::CanvasGroup> blocker_;
};

// Placed in each scene reached through a transition: uncovers the screen.
class SceneTransitionCloser : public engine::Component {
public:
    void Awake() override;
};
