#pragma once

#include <string>

#include "engine/core/Scene.h"

// Scene changes. Until the covering effect lands it loads the scene directly.
class SceneTransition {
public:
    SceneTransition() = delete;
    static void LoadScene(const std::string& sceneName, bool showProgress) {
        (void)showProgress;
        engine::SceneManager::LoadScene(sceneName);
    }
};
