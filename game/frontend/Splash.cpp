/*
 * Runs the boot screen and wires the front scenes into the scene manager. The scene builder
 * creates the canvas and both logos and hands them to the component; its start then launches one
 * coroutine that does the setup in a single go, cross-fades the logos and leaves for the game
 * scene. The language choice is written both to the stored settings and to the shared
 * Lang::suffix, and this happens before the first wait.
 */
#include "game/frontend/Splash.h"

#include <cstdlib>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/FirstScene.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/UiArt.h"
#include "game/online/QuorRules.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"

using engine::GameObject;

namespace {

// Takes the first variable that is set and not empty, in the POSIX order of precedence, and keeps
// two characters: "tr_TR.UTF-8" gives "tr". A value such as "C" comes back as it is and ends up as
// English in chooseLanguage.
std::string languageFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return std::string(v).substr(0, 2);
    }
    return "en";
}

// The tween goes on after this call returns, so both lambdas hold a checked Ref instead of the raw
// pointer.
void fade(engine::Image* img, float to, float seconds) {
    if (!img) return;
    engine::Ref<engine::Image> ref(img);
    engine::Tween::custom<float>(
        img, [ref] { return ref ? ref->alpha() : 0.0f; },
        [ref](const float& a) {
            if (ref) ref->setAlpha(a);
        },
        to, seconds);
}

}  // namespace

std::string Splash::chooseLanguage() {
    std::string code;
    if (SecuredPlayerPrefs::HasKey(stored_key::kSettingsLanguage)) {
        // Any stored value other than 1 reads as English.
        code = SecuredPlayerPrefs::GetInt(stored_key::kSettingsLanguage) == 1 ? "tr" : "en";
    } else {
        const std::string system = systemLanguage ? systemLanguage() : languageFromEnvironment();
        const bool turkish = system == "tr";
        code = turkish ? "tr" : "en";
        SecuredPlayerPrefs::SetInt(stored_key::kSettingsLanguage, turkish ? 1 : 0);
    }
    Lang::suffix = code;
    AnalyticsUtils::scheduleReminders();
    return code;
}

void Splash::Start() {
    startSequence(Boot());
}

engine::Sequence Splash::Boot() {
    engine::Screen::setTargetFrameRate(60);
    QuorRules::init();  // not waited for: the logos cover the fetch
    chooseLanguage();
    AnalyticsUtils::logSimpleEvent("splash");
    co_await engine::Wait(1.5);
    // The wait below equals this fade, so the second logo starts to appear only once the first has
    // gone. The waits add up to 4 seconds: 1.5, 0.5 and 2.0.
    fade(quorLogo.get(), 0.0f, 0.5f);
    co_await engine::Wait(0.5);
    fade(secondLogo.get(), 1.0f, 0.5f);
    co_await engine::Wait(2.0);
    SceneTransition::LoadScene(scene_name::kGame, true);
}

void buildSplashScene() {
    using engine::UiPlace;
    namespace ui = engine::ui;
    engine::BuildScope scope;
    art::ensure();
    GameObject* canvas = ui::makeCanvas("Canvas");
    ui::makeImage(canvas, "Background", UiPlace::stretch(), {1, 1, 1, 1});
    // A soft warm glow behind the logos keeps the white from looking empty.
    art::sprite(canvas, "LogoGlow", UiPlace::center({0, 0}, {1500, 1500}), "Glow",
                {1.0f, 0.78f, 0.45f, 0.35f});
    auto* splash = canvas->AddComponent<Splash>();
    splash->quorLogo =
        art::icon(canvas, "QuorLogo", UiPlace::center({0, 0}, {700, 700}), "QuorLogo");
    splash->secondLogo =
        art::icon(canvas, "SecondLogo", UiPlace::center({0, 0}, {700, 700}), "SecondLogo");
    // Both logos fill the same centred square, so the second must start transparent. Its fade
    // reads this alpha as the starting value.
    splash->secondLogo->setAlpha(0.0f);
}

void registerFrontScenes() {
    engine::SceneManager::RegisterScene(scene_name::kFirst, buildFirstScene);
    engine::SceneManager::RegisterScene(scene_name::kSplash, buildSplashScene);
}
