#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <glm/glm.hpp>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Clock.h"
#include "engine/platform/LocalAdNetworks.h"
#include "game/app/GameLaunch.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/NetChecker.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/screens/DailyRewards.h"
#include "game/screens/LevelInfoDialog.h"
#include "game/screens/NetCheckerDialog.h"
#include "game/screens/PrizePanels.h"
#include "game/track/Pattern.h"
#include "game/track/Stage.h"
#include "support/PrefsTestSupport.h"
#include "support/TempDataDir.h"

namespace velimo_test {

// The real "Game" scene in a headless app, on a fresh install with no
// network. By default the authored track is swapped for a flat street (one
// stage of empty 50-unit blocks on the scene's floor) so movement tests meet
// no obstacle; the authored track is there on request.
class GameSceneFixture {
public:
    enum class Track { Flat, Authored };
    struct Options {
        Track track = Track::Flat;
        int skin = 0;
        std::uint64_t seed = 1;
        // The look steps run, as in the window (models, street sides, batches).
        bool looks = false;
        // Today's daily reward still due, so the panel opens at the scene's start.
        bool dailyReward = false;
    };

    static constexpr const char* kFlatBlock = "Test_FlatBlock";
    static constexpr const char* kFlatStage = "Test_FlatStage";
    static constexpr float kFlatLength = 50.0f;

    GameSceneFixture() : GameSceneFixture(Options{}) {}
    explicit GameSceneFixture(Options options) : network_("VELIMO_NETWORK", std::string("off")) {
        forgetProcessHooks();
        // A world of its own: the run's and the profile's state, the
        // singletons and the stored settings start as in a fresh process.
        engine::HeadlessApp::Options o;
        o.seed = options.seed;
        o.ownWorld = true;
        app = std::make_unique<engine::HeadlessApp>(o);
        // The rules document is the built-in one from the start: no fetch.
        RulesState::current().isInitialized = true;
        engine::World::get().looks = options.looks;
        registerGameContent();
        registerFlatTrack();
        if (options.skin != 0) SecuredPlayerPrefs::SetInt(stored_key::kSelectedSkin, options.skin);
        if (!options.dailyReward)
            SecuredPlayerPrefs::SetString(DailyRewards::kDayKey,
                                          DailyRewards::formatDate(engine::Clock::today()));
        // Mid-month: the month-end level information would cover the scene.
        LevelInfoDialog::localDate = [] {
            std::tm mid{};
            mid.tm_year = 2026 - 1900;
            mid.tm_mday = 15;
            return mid;
        };
        PlayerInfo::MissionsInit();
        app->loadScene(scene_name::kGame);
        if (options.track == Track::Flat) game().stages = {{kFlatStage, 0}};
    }
    ~GameSceneFixture() {
        app.reset();
        forgetProcessHooks();
        engine::Time::setTimeScale(1.0f);
    }
    GameSceneFixture(const GameSceneFixture&) = delete;
    GameSceneFixture& operator=(const GameSceneFixture&) = delete;

    Game& game() const { return *Game::instance; }
    PlayerScript& player() const { return *PlayerScript::instance; }
    glm::vec3 playerPos() const { return player().transform().position(); }

    void frames(int n = 1) { app->step(n); }
    // Frames until `pred` holds; false when it did not within `maxFrames`.
    bool until(const std::function<bool()>& pred, int maxFrames = 60 * 60) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            app->step();
        }
        return pred();
    }
    // Frames, paced by the wall clock, until `pred` holds: for answers from
    // another thread, which headless frames do not wait for.
    bool untilWall(const std::function<bool()>& pred, double wallSeconds = 10.0) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Frames until at least `seconds` of game time have passed.
    void gameSeconds(double seconds) {
        const double end = engine::Time::time() + seconds;
        while (engine::Time::time() < end - 1e-9) app->step();
    }
    // The tap on the menu's play area, then frames until the runner has control.
    void startRun() {
        frames(1);
        game().OnStartButtonClicked();
        until([&] { return game().isGameRunning; }, 60 * 10);
    }
    // A finger down, moved in `steps` frames, lifted.
    void drag(glm::vec2 from, glm::vec2 to, int steps = 1) {
        auto& in = engine::Input::get();
        in.pushTouchDown(0, from);
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            in.pushTouchMove(0, from + (to - from) * (static_cast<float>(i) / steps));
            frames(1);
        }
        in.pushTouchUp(0, to);
        frames(1);
    }
    void pressKey(engine::Key key) {
        engine::Input::get().pushKey(key, true);
        frames(1);
        engine::Input::get().pushKey(key, false);
    }

    std::unique_ptr<engine::HeadlessApp> app;

private:
    // What stays the process's, whichever world runs: the fakes of the
    // platform and the hooks tests install.
    static void forgetProcessHooks() {
        engine::LocalAdNetworks::resetControls();
        engine::Clock::useSystemClock();
        LevelInfoDialog::localDate = nullptr;
        GiftAds::useDefaults();
    }

    static void registerFlatTrack() {
        engine::Templates::Register(kFlatBlock, [](engine::GameObject& root) {
            root.AddComponent<Pattern>()->maxZ = kFlatLength;
        });
        engine::Templates::Register(kFlatStage, [](engine::GameObject& root) {
            auto* s = root.AddComponent<Stage>();
            s->startPattern = {kFlatBlock, kFlatLength};
            s->patterns = {{kFlatBlock, kFlatLength}, {kFlatBlock, kFlatLength}};
            s->startPatternCount = 1;
        });
    }

    FreshPrefs prefs_;
    ScopedEnv network_;
};

}  // namespace velimo_test
