// A seeded run on the simulation floors alone (velimo_sim): the run's world
// with the bot at the controls; no screen, no window, no network. Prints one
// line when the runner first falls or the time is up, the same for one seed
// on every machine: trace= digests the runner's exact position on every
// frame, so a difference anywhere in the run shows, not only in the totals.
//
//   velimo_sim_probe [seconds] [seed] [mistakes]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/online/QuorRules.h"
#include "game/profile/SceneNames.h"
#include "game/run/AutoplayBot.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunWorld.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const float mistakes = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.0f;

    // A scratch data folder and the built-in rules: nothing outside the seed
    // reaches the run.
    char scratch[] = "/tmp/velimo-sim-XXXXXX";
    if (!::mkdtemp(scratch)) return 2;
    ::setenv("VELIMO_DATA_DIR", scratch, 1);
    ::setenv("VELIMO_NETWORK", "off", 1);
    RulesState::current().isInitialized = true;

    int status = 0;
    // Unreadable content ends the probe with the scratch folder removed.
    if (RunWorld::registerTemplates()) {
        engine::SceneManager::RegisterScene(scene_name::kGame, [] {
            engine::BuildScope scope;
            RunWorld::build();
        });
        engine::HeadlessApp::Options o;
        o.seed = seed;
        o.frameTime = 1.0 / 60.0;
        engine::HeadlessApp app(o);
        PlayerInfo::MissionsInit();
        QuorRules::instance()->parseJson();
        app.loadScene(scene_name::kGame);
        app.step();

        Game* game = Game::instance.get();
        if (!game) {
            std::fprintf(stderr, "velimo_sim_probe: the run's world has no run controller\n");
            status = 1;
        } else {
            engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>()->mistakes =
                mistakes;
            game->OnStartButtonClicked();
            const auto frames = static_cast<long long>(seconds / o.frameTime + 0.5);
            bool ran = false;
            double distance = 0.0;
            float lastZ = 0.0f;
            long long frame = 0;
            std::uint64_t trace = 14695981039346656037ull;  // FNV-1a
            for (; frame < frames; ++frame) {
                app.step();
                PlayerScript* player = PlayerScript::instance.get();
                if (!player) break;
                const auto p = player->transform().position();
                for (const float c : {p.x, p.y, p.z}) {
                    std::uint32_t bits = 0;  // no std::bit_cast in the browser's library
                    std::memcpy(&bits, &c, sizeof bits);
                    trace = (trace ^ bits) * 1099511628211ull;
                }
                const float z = p.z;
                if (game->isGameRunning) {
                    if (ran) distance += std::max(0.0f, z - lastZ);
                    ran = true;
                } else if (ran) {
                    break;  // fallen: with no revive screen the run ends here
                }
                lastZ = z;
            }
            std::printf(
                "velimo sim: seed=%llu frames=%lld game_seconds=%.1f distance=%.1f score=%d "
                "coins=%d trace=%016llx\n",
                static_cast<unsigned long long>(seed), frame, engine::Time::time(), distance,
                static_cast<int>(RunState::current().score), RunState::current().coins.get(),
                static_cast<unsigned long long>(trace));
        }
    } else {
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
