// The mission counter on the game's hot path: addToMissionData(scoreTotal, ...)
// runs on every physics step in which the score grew, and each call writes
// the whole game-data document (serialised, enciphered) to the store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"

namespace {

// A game scene with a run controller and a player well into the ladder: the
// document holds "currentId", every mission counter and the upgrades.
struct GameScene {
    bench::ScratchDir data;
    engine::HeadlessApp app;
    GameScene() {
        engine::Log::setQuiet(true);
        SecuredPlayerPrefs::ResetCachesForTests();
        UserManager::ResetGameDataForTests();
        PlayerInfo::ResetForTests();
        engine::GameObject::Create("Game")->AddComponent<Game>()->isGameRunning = true;
        app.step();
        for (const char* key : {"shield", "super_jump", "double_score", "magnet", "cloak"})
            UserManager::setGameData("upgrades", key, 3);
        UserManager::setGameData("permanentProducts", "grandpa", 1);
        PlayerInfo::MissionsInit();
        PlayerInfo::restartAllMissions();  // writes "currentId" and all 33 counters
        // Level 26 uses scoreTotal (target 500000); its other missions stay
        // unmet, so the level does not change while measuring.
        UserManager::setGameData("missions", "currentId", 25);
        PlayerInfo::syncMissionsData();
        for (MissionType type : AllMissionTypes())
            if (IsTotalKind(type))
                PlayerInfo::addToMissionData(type, 1000 + static_cast<int>(type));
    }
    ~GameScene() {
        PlayerInfo::ResetForTests();
        UserManager::ResetGameDataForTests();
        SecuredPlayerPrefs::ResetCachesForTests();
    }
};

void BM_AddScoreTotal(benchmark::State& state) {
    GameScene scene;
    state.counters["docBytes"] =
        static_cast<double>(SecuredPlayerPrefs::GetString(UserManager::kGameDataKey).size());
    for (auto _ : state) PlayerInfo::addToMissionData(MissionType::scoreTotal, 1);
    benchmark::DoNotOptimize(MissionProgress::current().missionData[MissionType::scoreTotal]);
}
BENCHMARK(BM_AddScoreTotal);

// The same at game pace: 50 physics steps a second and the store's group
// commit at the frame end, so a commit (every 0.2 s) falls on every tenth step.
void BM_AddScoreTotalWithGroupCommits(benchmark::State& state) {
    GameScene scene;
    engine::StoredSettings& store = engine::StoredSettings::instance();
    double now = 0.0;
    for (auto _ : state) {
        PlayerInfo::addToMissionData(MissionType::scoreTotal, 1);
        now += 0.02;
        store.frameEnd(now);
    }
}
BENCHMARK(BM_AddScoreTotalWithGroupCommits)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
