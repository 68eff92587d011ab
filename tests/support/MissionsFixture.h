#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "game/missions/Mission.h"
#include "game/missions/MissionEvents.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/screens/GameMenu.h"
#include "support/PrefsTestSupport.h"

namespace velimo_test {

// A fresh install for the mission ladder, in a world of its own: empty data
// directory, PlayerInfo, the game-data document and the run's state as in a
// new process, and the banners recorded instead of shown.
class MissionsFixture {
public:
    MissionsFixture() {
        forgetProcessHooks();
        hookBanners();
        newWorld();
    }
    ~MissionsFixture() {
        game_ = nullptr;
        hud_ = nullptr;
        app_.reset();
        forgetProcessHooks();
    }
    MissionsFixture(const MissionsFixture&) = delete;
    MissionsFixture& operator=(const MissionsFixture&) = delete;

    // A process restart: a new world, whose store reopens from disk and
    // whose statics start again; banners keep being recorded, a run
    // controller stays.
    void restart() {
        newWorld();
        missionBanners.clear();
        levelBanners.clear();
    }

    // A fresh install again within one test: a new world on the same data
    // directory, emptied (cheaper than a new one for tables over the whole
    // ladder). A run controller stays.
    void freshInstall() {
        newWorld();
        SecuredPlayerPrefs::DeleteAll();
        missionBanners.clear();
        levelBanners.clear();
    }

    // A scene with a run controller (and optionally the HUD), for the play
    // events that are counted only during a game. Awake registers the
    // instances; no frame is run, so the controller's scene start (track,
    // server requests) stays out of these tests.
    void withRunController(bool running = true, bool withHud = true) {
        controller_ = Controller{true, running, withHud};
        game_ = engine::GameObject::Create("Game")->AddComponent<Game>();
        game_->isGameRunning = running;
        hud_ = withHud ? engine::GameObject::Create("GameMenu")->AddComponent<GameMenu>() : nullptr;
    }
    Game* game() const { return game_; }
    GameMenu* hud() const { return hud_; }

    std::vector<std::string> missionBanners;
    std::vector<int> levelBanners;

    // The stored document, parsed from what is under "gameData".
    static nlohmann::ordered_json stored() {
        const std::string text = SecuredPlayerPrefs::GetString(UserManager::kGameDataKey);
        return text.empty() ? nlohmann::ordered_json::object()
                            : nlohmann::ordered_json::parse(text);
    }
    static int storedMission(const std::string& key) {
        const auto doc = stored();
        if (!doc.contains("missions") || !doc["missions"].contains(key)) return -1;
        return doc["missions"][key].get<int>();
    }
    static int counter(MissionType type) {
        const auto it = MissionProgress::current().missionData.find(type);
        return it == MissionProgress::current().missionData.end() ? -1 : it->second;
    }
    static int level() { return MissionProgress::current().missions->currentMissionSet + 1; }
    static MissionSet& current() { return MissionProgress::current().missions->currentSet(); }

private:
    void hookBanners() {
        MissionEvents::showMissionComplete = [this](const std::string& t) {
            missionBanners.push_back(t);
        };
        MissionEvents::showMissionSetComplete = [this](int l) { levelBanners.push_back(l); };
    }
    // The hook tables and the text table stay the process's, whichever world runs.
    static void forgetProcessHooks() {
        MissionEvents::showMissionComplete = nullptr;
        MissionEvents::showMissionSetComplete = nullptr;
        Lang::resetTable();
        Lang::suffix = "tr";
    }
    // The world goes (its stored settings committed) and a fresh one comes,
    // with the run controller it had.
    void newWorld() {
        game_ = nullptr;
        hud_ = nullptr;
        app_.reset();  // one app at a time
        engine::HeadlessApp::Options o;
        o.ownWorld = true;
        app_ = std::make_unique<engine::HeadlessApp>(o);
        if (controller_.made) withRunController(controller_.running, controller_.withHud);
    }

    struct Controller {
        bool made = false, running = false, withHud = false;
    };

    FreshPrefs prefs_;
    std::unique_ptr<engine::HeadlessApp> app_;
    Controller controller_;
    Game* game_ = nullptr;
    GameMenu* hud_ = nullptr;
};

}  // namespace velimo_test
