// velimo-sim: the simulation floors without a window, sound or network.
//   velimo-sim play --seed S --seconds N [--mistakes R] [--record FILE] [--user ID]
//   velimo-sim verify FILE [--rules RULES.json]   (the rules as served; default the built-in)
// Both print the headless summary line. verify exits 0 when the run's replay
// reproduces what it claims, 1 when it does not (or was played on other
// rules, content or simulation, or holds an action the game did not allow),
// 2 when the file is unreadable. play records each ended run to FILE.N and
// the best to FILE.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/DataDirectory.h"
#include "engine/platform/Door.h"
#include "engine/platform/Random.h"
#include "game/missions/MissionProgress.h"
#include "game/missions/MissionType.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/online/QuorRules.h"
#include "game/online/ScoreReport.h"
#include "game/profile/Common.h"
#include "game/profile/SceneNames.h"
#include "game/run/AutoplayBot.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunReplay.h"
#include "game/run/RunWorld.h"

namespace {

int usage() {
    std::fputs(
        "usage: velimo-sim play --seed S --seconds N [--mistakes R] [--record FILE] [--user ID]\n"
        "       velimo-sim verify FILE [--rules RULES.json]\n",
        stderr);
    return 2;
}

struct PlayOptions {
    std::uint64_t seed = 1;
    double seconds = 60.0;
    double mistakes = 0.0;
    std::string record, user = "none";
};

// Adds what a counter gained since it was last seen; a counter that went down
// was restarted (a new mission level), so all of its value is new.
void countGain(std::int32_t value, std::int32_t& last, int& sum) {
    sum += value >= last ? value - last : value;
    last = value;
}

// The autoplay director's pace, in frames of 60 a second.
constexpr int kMenuGlance = 30;    // the menu is up this long before the tap
constexpr int kReviveGlance = 90;  // before the akbil button is pressed
constexpr int kOfferFrames = 360;  // the offer runs out (6 s)

// Run after run as the director plays them: the bot runs, a revive is paid
// in akbils when the wallet holds the price, else the offer runs out.
int play(const PlayOptions& p) {
    engine::HeadlessApp::Options o;
    o.seed = p.seed;
    o.frameTime = 1.0 / 60.0;
    engine::HeadlessApp app(o);
    PlayerInfo::MissionsInit();
    QuorRules::instance()->parseJson();
    std::shared_ptr<RunRecorder> recorder;
    if (!p.record.empty()) recorder = RunRecorder::attach(app, p.seed, p.user);
    engine::Random botRandom(p.seed ^ 0x626f74u);
    RunSummary total;
    const auto frames = static_cast<long long>(p.seconds * 60.0 + 0.5);
    long long frame = 0;
    auto step = [&] {
        app.step();
        ++frame;
    };
    std::int32_t lastPowerUps = MissionProgress::current().missionData[MissionType::powerupTotal];
    std::int32_t lastTackles = MissionProgress::current().missionData[MissionType::tackleTotal];
    bool first = true;
    while (frame < frames) {
        // The first scene is built before any frame; the next ones at a
        // frame's end, as the game loads them.
        if (first)
            app.loadScene(scene_name::kGame);
        else {
            engine::SceneManager::LoadScene(scene_name::kGame);
            step();
        }
        first = false;
        Game* game = Game::instance.get();
        if (!game) {
            std::fprintf(stderr, "velimo-sim: the run's world has no run controller\n");
            return 1;
        }
        auto* bot = engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
        bot->mistakes = static_cast<float>(p.mistakes);
        bot->random = &botRandom;
        for (int i = 0; i < kMenuGlance && frame < frames; ++i) step();
        if (frame >= frames) break;
        game->OnStartButtonClicked();
        ++total.runs;
        bool ended = false;
        int downFor = 0;
        float lastZ = 0.0f;
        bool seen = false;
        while (frame < frames && !ended) {
            step();
            countGain(MissionProgress::current().missionData[MissionType::powerupTotal],
                      lastPowerUps, total.powerUps);
            countGain(MissionProgress::current().missionData[MissionType::tackleTotal], lastTackles,
                      total.tackles);
            if (const PlayerScript* player = PlayerScript::instance.get()) {
                const float z = player->transform().position().z;
                if (seen && game->isGameRunning) total.distance += std::max(0.0f, z - lastZ);
                seen = true;
                lastZ = z;
            }
            if (!game->waitingForRevive()) {
                downFor = 0;
                continue;
            }
            ++downFor;
            const std::int32_t deaths = RunState::current().deaths;
            const std::int32_t price = Game::revivePrice(deaths);
            const bool canPay =
                QuorRules::rules().maxReviveAkbil >= deaths && Common::akbils() >= price;
            if (canPay && downFor >= kReviveGlance) {
                game->reviveForAkbils(false);
                ++total.revives;
                total.akbilsSpent += price;
            } else if (!canPay && downFor >= kOfferFrames) {
                // The offer ran out: the revive screen's own call.
                ended = true;
                if (ScoreReport::beatBest()) {
                    ++total.results;
                    game->ShowHighScoreScreen();
                } else {
                    game->ShowEndMenu();
                }
            }
        }
        total.deaths += RunState::current().deaths;
        total.score += static_cast<std::int64_t>(std::max(0.0f, RunState::current().score.get()));
        total.coins += RunState::current().coins;
    }
    total.frames = static_cast<std::uint64_t>(frame);
    total.seconds = static_cast<double>(frame) / 60.0;
    total.gameSeconds = engine::Time::time();
    std::printf("%s\n", summaryLine(p.seed, total).c_str());
    // A run still going at the end has not ended: it is not written.
    if (recorder && !writeRunReplays(p.record, recorder->takeFinished(), "velimo-sim")) return 1;
    return 0;
}

bool parsePlay(int argc, char** argv, PlayOptions& p) {
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--seed") {
            if (!engine::door::parseNumber(v, 0, 1.8e19)) return false;
            p.seed = std::strtoull(v, nullptr, 10);
        } else if (a == "--seconds") {
            const auto n = engine::door::parseNumber(v, 0, 4.0 * 3600.0);
            if (!n) return false;
            p.seconds = *n;
        } else if (a == "--mistakes") {
            const auto n = engine::door::parseNumber(v, 0, 1);
            if (!n) return false;
            p.mistakes = *n;
        } else if (a == "--record") {
            p.record = v;
        } else if (a == "--user") {
            p.user = v;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    // Nothing outside the replay or the seed reaches the run: no network,
    // a scratch profile.
    ::setenv("VELIMO_NETWORK", "off", 1);
    engine::Log::setSink([](engine::Log::Level level, std::string_view line) {
        if (level == engine::Log::Level::Plain || level == engine::Log::Level::Debug) return;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    if (command == "verify" && (argc == 3 || (argc == 5 && std::string_view(argv[3]) == "--rules")))
        return verifyReplayCommand(argv[2], argc == 5 ? argv[4] : "", "velimo-sim");
    if (command != "play") return usage();
    PlayOptions p;
    if (!parsePlay(argc, argv, p)) return usage();
    char scratch[] = "/tmp/velimo-sim-XXXXXX";
    if (!::mkdtemp(scratch)) return 2;
    ::setenv("VELIMO_DATA_DIR", scratch, 1);
    RulesState::current().isInitialized = true;
    int status = 2;
    if (RunWorld::registerTemplates()) {
        engine::SceneManager::RegisterScene(scene_name::kGame, [] {
            engine::BuildScope scope;
            RunWorld::build();
        });
        status = play(p);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
