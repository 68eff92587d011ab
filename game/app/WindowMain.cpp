#include "game/app/WindowMain.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/WindowApp.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Intents.h"
#include "engine/platform/Random.h"
#include "engine/platform/StoredSettings.h"
#include "engine/render/RenderService.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiBuild.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/FeedbackMoment.h"
#include "game/app/HeadlessRun.h"
#include "game/app/RunStats.h"
#include "game/app/RunUploads.h"
#include "game/art/ModelGallery.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/Splash.h"
#include "game/frontend/UiGallery.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/run/RunReplay.h"
#include "game/screens/DailyRewards.h"
#include "game/screens/PowerUpItem.h"
#include "game/store/Store.h"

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

// A data folder of its own for a run that must not touch the player's.
class StagingDataDirectory {
public:
    StagingDataDirectory() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "velimo-capture-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            ::setenv("VELIMO_DATA_DIR", path_.c_str(), 1);
        }
    }
    ~StagingDataDirectory() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    StagingDataDirectory(const StagingDataDirectory&) = delete;
    StagingDataDirectory& operator=(const StagingDataDirectory&) = delete;

private:
    std::string path_;
};

// Real seconds a screen must have been up before its capture: its opening
// tweens (the power-up timer's grow, the uncovering) are over by then.
constexpr double kSteadySeconds = 0.6;

// The elements a state capture reports, so a check can look where they are drawn.
std::vector<const char*> regionsOf(AutoplayDirector::Screen screen) {
    using S = AutoplayDirector::Screen;
    switch (screen) {
        case S::Menu:
            return {"MISSIONS", "TAP_TO_PLAY", "HiScoreText"};
        case S::Hud:
            return {"PowerUpItem"};
        case S::Revive:
            return {"SkipButton", "AkbilButton"};
        case S::Results:
            return {"MENU", "PLAY_AGAIN", "ScoreText"};
        default:
            return {};
    }
}

// One line per element: its rectangle in screenshot pixels (y down).
void printRegions(AutoplayDirector::Screen screen) {
    for (const char* name : regionsOf(screen)) {
        engine::RectTransform* rt = nullptr;
        if (std::string_view(name) == "PowerUpItem") {
            if (!PowerUpItem::items.empty() && PowerUpItem::items.front())
                rt = PowerUpItem::items.front()->rect.get();
        } else if (engine::GameObject* go = engine::GameObject::Find(name)) {
            rt = go->GetComponent<engine::RectTransform>();
        }
        if (!rt) continue;
        const engine::UiRect r = rt->screenBounds();
        std::printf("velimo: region %s %s %d %d %d %d\n", AutoplayDirector::screenName(screen),
                    name, static_cast<int>(r.x),
                    static_cast<int>(engine::Screen::height() - r.yMax()),
                    static_cast<int>(r.width), static_cast<int>(r.height));
    }
}

// The screen a state capture waits for is up, uncovered and settled.
bool readyToCapture(const AutoplayDirector& director, AutoplayDirector::Screen target,
                    const LaunchOptions& options) {
    if (director.screen() != target || director.screenSeconds() < kSteadySeconds) return false;
    using S = AutoplayDirector::Screen;
    if (target == S::Store || target == S::Offers) {
        // The rows are in and have popped up; the offers' answer has arrived.
        const Store* store = Store::m_instance.get();
        if (!store || store->isWaiting || ActivityIndicator::isShown()) return false;
        if (director.screenSeconds() < (target == S::Store ? 1.6 : 1.4)) return false;
    }
    if (target == AutoplayDirector::Screen::Hud && !options.startPowerUp.empty()) {
        // The timer column: the widget is on screen and has grown.
        if (PowerUpItem::items.empty() || !PowerUpItem::items.front()) return false;
        auto* rt = PowerUpItem::items.front()->rect.get();
        if (!rt || rt->transform().localScale().x < 0.99f) return false;
    }
    return true;
}

// The --stats line over the window, top left, above every other canvas; made
// again in each scene, as loading one drops the last.
void showStats(const std::string& line) {
    engine::GameObject* go = engine::GameObject::Find("StatsText");
    if (!go) {
        engine::GameObject* canvas = engine::ui::makeCanvas("StatsCanvas", 1000);
        engine::Text* t = engine::ui::makeText(
            canvas, "StatsText", engine::UiPlace::at({0.0f, 1.0f}, {12.0f, -12.0f}, {1000, 90}), "",
            24, engine::TextAnchor::UpperLeft, {1.0f, 1.0f, 0.3f, 1.0f});
        t->raycastTarget = false;
        go = &t->gameObject();
    }
    if (auto* t = go->GetComponent<engine::Text>()) t->setText(line);
}

}  // namespace

namespace {

// A run's replay is verified on the simulation floors; watching it in a
// window is not built yet, so the window checks it as --headless does.
int runWindowReplay(const LaunchOptions& options) {
    protocol::Replay replay;
    std::string why;
    if (!protocol::readReplayFile(options.replay, replay, why)) {
        std::fprintf(stderr, "velimo: unreadable replay: %s\n", why.c_str());
        return 2;
    }
    // A throwaway profile: the run's start state goes there, never into the player's.
    StagingDataDirectory staging;
    ::setenv("VELIMO_NETWORK", "off", 1);
    RulesState::current().isInitialized = true;
    if (!registerGameContent()) {
        std::fprintf(stderr, "velimo: cannot start: no playable track is left (see above)\n");
        return 1;
    }
    if (why = RunReplayer::check(replay); !why.empty()) {
        std::fprintf(stderr, "velimo: replay refused: %s\n", why.c_str());
        return 1;
    }
    auto window = std::make_unique<engine::WindowApp>();
    engine::WindowApp::Options wo;
    const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    wo.multisample = soft && *soft && std::string(soft) != "0" ? 0 : 4;
    if (options.windowWidth > 0) wo.width = options.windowWidth;
    if (options.windowHeight > 0) wo.height = options.windowHeight;
    if (!window->open(wo)) {
        std::fprintf(stderr, "velimo: cannot open a window: %s\n", window->error().c_str());
        return 1;
    }
    engine::WindowApp& app = *window;
    // Each frame at its recorded time, focused or not.
    app.pauseWhenUnfocused = false;
    AutoplayDirector::stageOpeningDialogs(false, false);
    // Today counted already: no daily panel over the run being watched.
    DailyRewards::countDay();
    RunReplayer::prepare(replay);
    app.loadScene(scene_name::kGame);
    RunReplayer replayer(replay);
    replayer.attach(app);
    bool captureOk = false;
    double played = 0.0;
    app.beforePresent = [&] {
        if (!options.screenshot.empty() && !captureOk && played >= options.screenshotAfter) {
            captureOk = app.saveScreenshot(options.screenshot);
            std::printf("velimo: screenshot %s after %.2f s of the replay\n",
                        captureOk ? options.screenshot.c_str() : "failed", played);
        }
    };
    for (double dt = 0.0; replayer.beforeStep(dt);) {
        // A paused frame (no time) cannot be a fixed step: the shortest one stands for it.
        app.fixedFrameTime = dt > 0.0 ? dt : 1e-9;
        played += dt;
        if (!app.frame()) break;
        replayer.afterStep();
    }
    const RunVerdict v = replayer.verdict();
    std::printf("%s\n", summaryLine(replay.seed, v.summary).c_str());
    std::fflush(stdout);
    if (v.kind != RunVerdict::Kind::Reproduced) {
        std::fprintf(stderr, "velimo: replay %s%s\n",
                     v.kind == RunVerdict::Kind::Differs ? "" : "refused: ", v.why.c_str());
        return 1;
    }
    if (!options.screenshot.empty() && !captureOk) return 1;
    return 0;
}

}  // namespace

int runWindow(const LaunchOptions& options) {
    if (!haveDisplay())
        return headlessInstead(options, "no display (DISPLAY and WAYLAND_DISPLAY unset)");
    if (!options.replay.empty()) return runWindowReplay(options);

    // The screens still to capture, in the loop's order; the director holds on the next one.
    std::vector<AutoplayDirector::Screen> captureOn;
    for (const std::string& name : options.screenshotOn) {
        AutoplayDirector::Screen screen{};
        if (AutoplayDirector::parseScreen(name, screen)) captureOn.push_back(screen);
    }
    const auto capturing = [&](AutoplayDirector::Screen s) {
        return std::find(captureOn.begin(), captureOn.end(), s) != captureOn.end();
    };
    // A staged level reset credits coins and resets the ladder: never on the
    // player's own data, and with no server to tell another period.
    std::optional<StagingDataDirectory> staging;
    if (capturing(AutoplayDirector::Screen::LevelReset)) {
        staging.emplace();
        ::setenv("VELIMO_NETWORK", "off", 1);
    }

    std::shared_ptr<RunRecorder> recorder;
    // A world of its own: the process's holds only what every simulation shares.
    auto window = std::make_unique<engine::WindowApp>(/*ownWorld=*/true);
    engine::WindowApp::Options wo;
    // Software GL (CI, virtual displays) cannot afford multisampling.
    const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    wo.multisample = soft && *soft && std::string(soft) != "0" ? 0 : 4;
    if (options.windowWidth > 0 && options.windowHeight > 0) {
        wo.width = options.windowWidth;
        wo.height = options.windowHeight;
    }
    if (!window->open(wo)) {
        const std::string why = window->error();
        window.reset();  // one app at a time: the headless one comes next
        return headlessInstead(options, why);
    }
    engine::WindowApp& app = *window;

    engine::Random::global().seed(options.seed);
    // A state capture is played there by the director, so it starts as the demo does.
    const bool driven =
        options.autoplay || !options.screenshotOn.empty() || !options.screenshotMoment.empty();
    if (!registerGameContent() && !options.uiGallery) {
        std::fprintf(stderr, "velimo: cannot start: no playable track is left (see above)\n");
        return 1;
    }
    ModelGallery::View galleryView{};
    const bool modelGallery = ModelGallery::parseView(options.modelGallery, galleryView);
    if (options.uiGallery) {
        // The widget gallery stands alone: no game scene, no autoplay.
        app.loadScene(UiGallery::kSceneName);
    } else if (modelGallery) {
        ModelGallery::registerScene(galleryView);
        app.loadScene(ModelGallery::kSceneName);
    } else {
        // What the boot scene does before the game scene: the mission ladder
        // and, for the captures that skip it, the language.
        PlayerInfo::MissionsInit();
        if (options.skin >= 0) SecuredPlayerPrefs::SetInt(stored_key::kSelectedSkin, options.skin);
        if (driven) {
            // The demo goes straight to the street, past the sign-in: a given
            // demo identity lets the server keep its scores.
            if (options.userGiven) {
                UserManager::setUserId(options.user);
                UserManager::setUsername(options.user);
            }
            Splash::chooseLanguage();
            AutoplayDirector::stageOpeningDialogs(capturing(AutoplayDirector::Screen::LevelInfo),
                                                  capturing(AutoplayDirector::Screen::LevelReset));
        }
        // Each run is recorded from its scene's build, for the game server.
        recorder = RunRecorder::attach(app, options.seed, "");
        // A player starts at the first scene (boot, logos, then the game);
        // the autoplay demo and the state captures go straight to the street.
        app.loadScene(driven ? scene_name::kGame : scene_name::kFirst);
    }

    size_t nextCapture = 0;
    // One director plays the loop for the autoplay demo and the state captures;
    // otherwise it only watches (the start power-up still applies to a player's run).
    AutoplayDirector::Options d = HeadlessRun::directorOptions(options);
    d.drive = driven && !options.uiGallery && !modelGallery;
    d.bot = d.drive;
    d.holdAt = captureOn.empty() ? AutoplayDirector::Screen::None : captureOn.front();
    std::optional<FeedbackMoment> moment;
    if (!options.screenshotMoment.empty()) {
        moment.emplace(options.screenshotMoment);
        d.holdAt = AutoplayDirector::Screen::Hud;
    }
    AutoplayDirector director(d);

    const bool capture = !options.screenshot.empty();
    // An unattended capture keeps going without focus (virtual displays may never give it).
    if (capture) app.pauseWhenUnfocused = false;
    bool captured = false, captureOk = false;
    auto report = [&](const std::string& what) {
        const auto& st = engine::RenderService::get().lastFrame();
        std::printf("velimo: screenshot %s after %.2f s (%llu frames, %d draw calls, screen %s)\n",
                    what.c_str(), engine::Time::realtimeSinceStartup(),
                    static_cast<unsigned long long>(engine::Time::frameCount()), st.drawCalls,
                    AutoplayDirector::screenName(director.screen()));
    };
    app.beforePresent = [&] {
        if (!capture || captured) return;
        const double t = engine::Time::realtimeSinceStartup();
        if (moment) {
            const bool due = moment->ready(director, t);
            if (!due && t < options.screenshotTimeout) return;
            captured = true;
            captureOk = due && app.saveScreenshot(options.screenshot);
            if (!due)
                std::printf("velimo: screenshot failed: no %s within %.1f s\n",
                            options.screenshotMoment.c_str(), options.screenshotTimeout);
            report(captureOk ? options.screenshot : std::string("failed"));
            std::fflush(stdout);
            app.requestQuit();
            return;
        }
        if (!captureOn.empty()) {
            const AutoplayDirector::Screen target = captureOn[nextCapture];
            if (!readyToCapture(director, target, options)) {
                if (t < options.screenshotTimeout) return;
                captured = true;
                captureOk = false;
                std::printf("velimo: screenshot failed: no %s screen within %.1f s\n",
                            AutoplayDirector::screenName(target), options.screenshotTimeout);
                report("failed");
                std::fflush(stdout);
                app.requestQuit();
                return;
            }
            const std::string file = screenshotFile(options, nextCapture);
            const bool ok = app.saveScreenshot(file);
            report(ok ? file : std::string("failed"));
            if (ok) printRegions(target);
            std::fflush(stdout);
            if (ok && ++nextCapture < captureOn.size()) {
                director.setHoldAt(captureOn[nextCapture]);
                return;
            }
            captured = true;
            captureOk = ok;
            app.requestQuit();
            return;
        }
        if (!options.screenshotTimes.empty()) {
            if (t < options.screenshotTimes[nextCapture]) return;
            const std::string file = screenshotTimeFile(options, nextCapture);
            const bool ok = app.saveScreenshot(file);
            report(ok ? file : std::string("failed"));
            std::fflush(stdout);
            if (ok && ++nextCapture < options.screenshotTimes.size()) return;
            captured = true;
            captureOk = ok;
            app.requestQuit();
            return;
        }
        if (t < options.screenshotAfter) return;
        captured = true;
        captureOk = app.saveScreenshot(options.screenshot);
        report(captureOk ? options.screenshot : std::string("failed"));
        std::fflush(stdout);
        app.requestQuit();
    };

    RunStats stats;
    RunUploads uploads;
    std::vector<protocol::Replay> ended;  // for --record
    while (app.frame()) {
        director.afterFrame();
        // An ended run that holds the best goes to the server after its score.
        if (recorder)
            for (protocol::Replay& r : recorder->takeFinished()) {
                uploads.offer(r);
                if (!options.record.empty()) ended.push_back(std::move(r));
            }
        if (options.stats &&
            stats.frame(engine::Time::realtimeSinceStartup(), engine::Time::unscaledDeltaTime(),
                        AutoplayDirector::screenName(director.screen()))) {
            showStats(stats.line());
            // The wallet too, and whether everything so far is on disk: what a
            // soak compares with the store after a kill.
            const engine::StoredSettings& store = engine::StoredSettings::instance();
            const bool onDisk =
                store.pendingCount() == 0 && store.groupsOnDisk() == store.groupsHandedOver();
            std::printf("velimo stats: t=%.0f %s coins=%d best=%d on_disk=%d\n",
                        engine::Time::realtimeSinceStartup(), stats.line().c_str(), Common::coins(),
                        Common::score(), onDisk && store.isPersistent() ? 1 : 0);
            std::fflush(stdout);
        }
    }
    if (!options.record.empty() && !writeRunReplays(options.record, ended, "velimo")) return 1;
    if (capture) return captureOk ? 0 : 1;
    return 0;
}
