#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/ui/Graphic.h"

// The boot scene: frame rate, the rules fetch, the language, two logos, then
// the game scene through the transition.
class Splash : public engine::Component {
public:
    engine::Ref<engine::Image> quorLogo, secondLogo;

    void Start() override;

    // "tr" or "en": a stored choice wins; else the system language decides
    // and the choice is stored (1 Turkish, 0 English).
    static std::string chooseLanguage();
    // The device's language code ("tr", "en", ...); from LANG on the desktop.
    static inline std::function<std::string()> systemLanguage;

private:
    engine::Sequence Boot();
};

void buildSplashScene();
// Registers the first scene, "Splash", "SkinsMenu" and "HighScoreMenu" builders.
void registerFrontScenes();
