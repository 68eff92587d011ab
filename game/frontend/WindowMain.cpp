#include "game/frontend/WindowMain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/app/WindowApp.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/render/RenderService.h"
#include "engine/ui/UiSystem.h"
#include "game/frontend/UiGallery.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/AutoplayBot.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/scenes/SceneDressing.h"

namespace {

bool haveDisplay() {
#if defined(__ANDROID__) || defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
#endif
}

int headlessInstead(const LaunchOptions& options, const std::string& why) {
    std::printf("velimo: %s; running the headless autoplay demo instead\n", why.c_str());
    std::fflush(stdout);
    LaunchOptions o = options;
    o.autoplay = true;
    o.headless = true;
    return runHeadless(o);
}

// Seam until the main menu lands: a tap on the game scene while its menu is
// up starts the run. Taps on the UI are left to it, and the seam waits a
// frame so a run the tap already started is not started twice.
class MenuTapSeam {
public:
    void tapped(glm::vec2 pixels) {
        // A tap the UI takes (the menu's play area, a dialog's button) is the UI's.
        if (engine::UiSystem* ui = engine::UiSystem::existing(); ui && ui->raycast(pixels).object)
            return;
        pending_ = 2;
    }
    void afterFrame() {
        if (pending_ == 0 || --pending_ > 0) return;
        Game* game = Game::instance.get();
        if (game && game->isMenuActive) game->OnStartButtonClicked();
    }

private:
    int pending_ = 0;
};

// The autoplay bot in the window, driven as the headless run drives it: it
// joins every fresh game scene, the menu is tapped after a glance, and a run
// that reaches the revive screen ends without a revive.
class WindowAutoplay {
public:
    explicit WindowAutoplay(double mistakes) : mistakes_(mistakes) {}
    void afterFrame() {
        Game* game = Game::instance.get();
        if (!game || !PlayerScript::instance) return;
        if (game->isMenuActive) {
            if (!engine::GameObject::Find("AutoplayBot")) {
                auto* bot = engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
                bot->mistakes = static_cast<float>(std::clamp(mistakes_, 0.0, 1.0));
            }
            if (++menuFrames_ >= kMenuFrames) {
                menuFrames_ = 0;
                game->OnStartButtonClicked();
            }
            ended_ = false;
            return;
        }
        if (!ended_ && game->reviveMenu && game->reviveMenu->activeSelf()) {
            ended_ = true;
            game->ShowEndMenu();
        }
    }

private:
    static constexpr int kMenuFrames = 30;
    double mistakes_;
    int menuFrames_ = 0;
    bool ended_ = false;
};

}  // namespace

int runWindow(const LaunchOptions& options) {
    if (!haveDisplay())
        return headlessInstead(options, "no display (DISPLAY and WAYLAND_DISPLAY unset)");

    auto window = std::make_unique<engine::WindowApp>();
    engine::WindowApp::Options wo;
    // Software GL (CI, virtual displays) cannot afford multisampling.
    const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    wo.multisample = soft && *soft && std::string(soft) != "0" ? 0 : 4;
    if (!window->open(wo)) {
        const std::string why = window->error();
        window.reset();  // one app at a time: the headless one comes next
        return headlessInstead(options, why);
    }
    engine::WindowApp& app = *window;

    engine::Random::global().seed(options.seed);
    registerGameContent();
    if (options.uiGallery) {
        // The widget gallery stands alone: no game scene, no autoplay.
        app.loadScene(UiGallery::kSceneName);
    } else {
        installSceneDressing();
        // What the boot scene does before the game scene: the mission ladder.
        PlayerInfo::MissionsInit();
        // A player starts at the first scene (boot, logos, then the game);
        // the autoplay demo goes straight to the street.
        app.loadScene(options.autoplay ? "Game" : "");
    }

    MenuTapSeam menuSeam;
    app.onTap = [&menuSeam](glm::vec2 pixels) { menuSeam.tapped(pixels); };
    WindowAutoplay autoplay(options.mistakes);

    const bool capture = !options.screenshot.empty();
    // An unattended capture keeps going without focus (virtual displays may never give it).
    if (capture) app.pauseWhenUnfocused = false;
    bool captured = false, captureOk = false;
    app.beforePresent = [&] {
        if (!capture || captured) return;
        if (engine::Time::realtimeSinceStartup() < options.screenshotAfter) return;
        captured = true;
        captureOk = app.saveScreenshot(options.screenshot);
        const auto& st = engine::RenderService::get().lastFrame();
        std::printf("velimo: screenshot %s after %.2f s (%llu frames, %d draw calls)\n",
                    captureOk ? options.screenshot.c_str() : "failed",
                    engine::Time::realtimeSinceStartup(),
                    static_cast<unsigned long long>(engine::Time::frameCount()), st.drawCalls);
        std::fflush(stdout);
        app.requestQuit();
    };

    while (app.frame()) {
        menuSeam.afterFrame();
        if (options.autoplay && !options.uiGallery) autoplay.afterFrame();
    }
    if (capture) return captureOk ? 0 : 1;
    return 0;
}
