// The autoplay bot's deliberate side hits, and a long bot run over the
// authored track meeting every kind of pickup.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/physics/Collider.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/AutoplayBot.h"
#include "game/run/PlayerScript.h"
#include "game/track/TrackPiece.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;
using HitState = PlayerScript::HitState;

namespace {

// A bus standing in a lane of the current block, so the bot sees it.
engine::GameObject* busInLane(GameSceneFixture& run, int lane, float z, float length) {
    engine::Transform* block = run.game().activeStage->transform().child(
        run.game().activeStage->transform().childCount() - 1);
    auto* go = engine::GameObject::Create("Bus", block);
    go->setTag("Obstacle");
    go->transform().setPosition({2.0f * lane, 0.0f, z});
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = {1.8f, 3.5f, length};
    box->center = {0.0f, 1.75f, 0.5f * length};
    auto* piece = go->AddComponent<TrackPiece>();
    piece->kind = TrackItemKind::Tall;
    piece->lane = lane;
    piece->length = length;
    return go;
}

AutoplayBot* attachBot(float mistakes) {
    auto* bot = engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
    bot->mistakes = mistakes;
    return bot;
}

}  // namespace

// Beside a bus the bot that always errs steers into it: a stumble and a
// bounce back; the next bus beside it within the stumble is the catch.
TEST(Autoplay, SideMistakesStumbleThenCatch) {
    GameSceneFixture run;
    run.startRun();
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Normal; }));
    AutoplayBot* bot = attachBot(1.0f);
    busInLane(run, 1, run.playerPos().z - 2.0f, 40.0f);
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Tackled; }, 60));
    EXPECT_EQ(bot->sideMistakes, 1);
    EXPECT_EQ(bot->lastMove, AutoplayBot::Move::Right);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::tackleTotal], 1);
    EXPECT_EQ(run.player().lane, 0);
    EXPECT_TRUE(run.game().isGameRunning);

    // The same bus gets one draw only: running on beside it changes nothing.
    run.frames(30);
    EXPECT_EQ(bot->sideMistakes, 1);
    EXPECT_TRUE(run.game().isGameRunning);

    busInLane(run, -1, run.playerPos().z - 2.0f, 40.0f);
    ASSERT_TRUE(run.until([&] { return !run.game().isGameRunning; }, 60));
    EXPECT_EQ(bot->sideMistakes, 2);
    EXPECT_EQ(run.player().hitState, HitState::Hit);
    EXPECT_EQ(RunState::current().deaths, 1);
}

TEST(Autoplay, NoMistakesNoSideHits) {
    GameSceneFixture run;
    run.startRun();
    ASSERT_TRUE(run.until([&] { return run.player().hitState == HitState::Normal; }));
    AutoplayBot* bot = attachBot(0.0f);
    busInLane(run, 1, run.playerPos().z - 2.0f, 40.0f);
    busInLane(run, -1, run.playerPos().z - 2.0f, 40.0f);
    run.frames(120);
    EXPECT_EQ(bot->swipes, 0);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::tackleTotal], 0);
    EXPECT_TRUE(run.game().isGameRunning);
}

namespace {
// Pickups placed while counting, by template name (the listener stays for
// the process; it counts only while a test points it at its map).
std::map<std::string, int>* g_placed = nullptr;
struct CountPlacements {
    explicit CountPlacements(std::map<std::string, int>& into) {
        static const bool hooked = [] {
            engine::Templates::AddInstantiateListener(
                [](const std::string& name, engine::GameObject&) {
                    if (g_placed) ++(*g_placed)[name];
                });
            return true;
        }();
        (void)hooked;
        g_placed = &into;
    }
    ~CountPlacements() { g_placed = nullptr; }
};
}  // namespace

// Five minutes of a careful bot on the authored track, with a word of the
// day known: the spawners place coins, big coins, akbils, every power-up and
// letters, and the runner takes its share. (Taken power-ups are seen by their
// timers, as a level-up resets the mission counters.)
TEST(Autoplay, AuthoredTrackMeetsEveryPickup) {
    GameSceneFixture run(GameSceneFixture::Options{GameSceneFixture::Track::Authored});
    // Longer than five minutes of letters: a finished word would add 500 coins.
    Profile::current().wordOfTheDay = "GUNUNKELIMESIBUGUNUZUNDUR";
    std::map<std::string, int> placed;
    const CountPlacements counting(placed);
    run.startRun();
    attachBot(0.0f);
    PlayerScript& p = run.player();
    float* timers[] = {&p.magnetEndTime, &p.doubleScoreEndTime, &p.superJumpEndTime, &p.flyEndTime,
                       &p.shieldEndTime};
    float last[5] = {};
    int taken[5] = {};
    int bigCoins = 0;
    int lastCoins = RunState::current().coins;
    for (int frame = 0; frame < 300 * 60 && run.game().isGameRunning; ++frame) {
        run.frames(1);
        // A frame takes a handful of coins at most, so twenty at once is a big coin.
        bigCoins += (RunState::current().coins - lastCoins) / 20;
        lastCoins = RunState::current().coins;
        for (int i = 0; i < 5; ++i) {
            if (*timers[i] > last[i] + 0.5f) ++taken[i];
            last[i] = *timers[i];
        }
    }
    EXPECT_TRUE(run.game().isGameRunning) << "a careful bot survives the five minutes";
    for (const char* name : {"Coin", "BigCoin", "Akbil", "Letter", "Magnet", "DoubleScore",
                             "SuperJump", "Fly", "Shield"})
        EXPECT_GE(placed[name], 1) << name;
    EXPECT_GE(placed["BigCoin"], 10);
    EXPECT_GT(RunState::current().coins, 200);
    EXPECT_GE(bigCoins, 3);
    EXPECT_GE(SecuredPlayerPrefs::GetInt("collectedLetterCount"), 1);
    int kinds = 0;
    for (int n : taken) kinds += n > 0 ? 1 : 0;
    EXPECT_GE(kinds, 3) << "the runner takes most kinds of power-up on the way";
}
