// Pickups and power-ups: what each is worth, how power-ups start and end,
// the spawner's draw, the flight's coin trail, the word-of-the-day letters
// and the characters' voice-line pickers.

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/platform/Random.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/CoinScript.h"
#include "game/run/Letter.h"
#include "game/run/PlayerScript.h"
#include "game/run/PowerUp.h"
#include "game/track/RunConstants.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

// With the multiplier at 3, a coin worth 2 adds 6 to the score and a big coin worth 20 adds 60,
// while the run's coins and the wallet both grow by the plain value.
TEST(Pickups, CoinAndBigCoinValues) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript& p = run.player();
    RunState::current().multiplier = 3;
    struct Case {
        bool big;
        int value;
    };
    for (const Case c : {Case{false, 2}, Case{true, 20}}) {
        // The baselines are read again in both passes, so the big coin's gain is measured without
        // the coin before it.
        const int coins = RunState::current().coins, wallet = Common::coins();
        const float score = RunState::current().score;
        c.big ? p.AddBigCoin(nullptr) : p.AddCoin(nullptr);
        EXPECT_EQ(RunState::current().coins - coins, c.value);
        EXPECT_EQ(Common::coins() - wallet, c.value);
        EXPECT_FLOAT_EQ(RunState::current().score - score, 3.0f * c.value);
        // scoreAtLastCoin holds the score as it stood before the coin's own points went in.
        EXPECT_FLOAT_EQ(p.scoreAtLastCoin, score);
    }
}

// The magnet missions count coin value, not pickups, and only from coins taken while the magnet
// runs: the coin before it leaves them at 0, the one after brings them to 2, and the plain coin
// mission reaches 4 from both.
TEST(Pickups, MagnetCountsCoinsAndRestartsItsTime) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript& p = run.player();
    p.AddCoin(nullptr);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::coinWithMagnetOneRun], 0);
    p.StartMagnetPowerUp();
    const float full = p.magnetEndTime;
    EXPECT_FLOAT_EQ(full, 10.0f);
    EXPECT_FLOAT_EQ(p.coinPullDistance, 6.0f);
    p.AddCoin(nullptr);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::coinWithMagnetOneRun], 2);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::coinWithMagnetTotal], 2);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::coinOneRun], 4);
    // An akbil has its own balance and leaves the coin mission where it was, even with the magnet
    // on.
    const int akbils = Common::akbils();
    p.AddAkbil();
    EXPECT_EQ(Common::akbils(), akbils + 1);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::coinOneRun], 4);

    // A second magnet sets the time back to the full 10 rather than adding to it: with 3 left, the
    // result is 10, not 13. It still counts as another magnet for the mission.
    p.magnetEndTime = 3.0f;
    p.StartMagnetPowerUp();
    EXPECT_FLOAT_EQ(p.magnetEndTime, full);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::magnetPUOneRun], 2);
    // Runs out: the pull shrinks back and the accessory goes.
    p.magnetEndTime = 0.01f;
    run.frames(5);
    EXPECT_FLOAT_EQ(p.coinPullDistance, 0.8f);
    EXPECT_FALSE(p.magnet->activeSelf());
}

namespace {
// One spawner set-up with the odds it should give. The rows below fill it by position, so the
// field order must match them. letterPlaceable is no spawner flag: it goes to choose() as an
// argument.
struct SpawnerCase {
    const char* name;
    bool empty, magnet, score, shield, letter, akbil;
    bool letterPlaceable;
    // Expected share of: nothing, magnet, score, shield, letter, akbil.
    double nothing, mag, sco, shi, let, akb;
};
}  // namespace

// A placeable letter takes half of the draws, and the other half splits unevenly: 3/8 magnet, 1/16
// score, 1/16 shield, which adds up to 1. When the letter can't be placed its share is not lost;
// the remaining three go back to even thirds.
TEST(Pickups, SpawnerDrawMatchesItsOdds) {
    const SpawnerCase cases[] = {
        {"thirds", false, true, true, true, false, false, false, 0, 1 / 3.0, 1 / 3.0, 1 / 3.0, 0,
         0},
        {"letter", false, true, true, true, true, false, true, 0, 3 / 8.0, 1 / 16.0, 1 / 16.0, 0.5,
         0},
        {"letter not placeable", false, true, true, true, true, false, false, 0, 1 / 3.0, 1 / 3.0,
         1 / 3.0, 0, 0},
        {"empty akbil", true, false, false, false, false, true, false, 1 - 0.005, 0, 0, 0, 0,
         0.005},
    };
    for (const SpawnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        PowerUp s;
        s.empty = c.empty;
        s.magnet = c.magnet;
        s.score = c.score;
        s.shield = c.shield;
        s.letter = c.letter;
        s.akbil = c.akbil;
        s.superJump = s.fly = true;  // not allowed below: never drawn
        // A fixed seed makes the counts repeatable, and a new generator per case keeps one row's
        // result independent of the rows before it.
        engine::Random rng(7);
        constexpr int kDraws = 200000;
        // One slot for each of the seven types checked below. A negative result means nothing was
        // drawn and must not be used as an index.
        int counts[7] = {};
        int nothing = 0;
        for (int i = 0; i < kDraws; ++i) {
            const int r = s.choose(c.letterPlaceable, false, false, rng);
            if (r < 0)
                ++nothing;
            else
                ++counts[r];
        }
        auto share = [&](int n) { return static_cast<double>(n) / kDraws; };
        // At 200000 draws a share near one half has a standard error of about 0.0011, so 0.006
        // leaves more than five of them as margin.
        EXPECT_NEAR(share(nothing), c.nothing, 0.006);
        EXPECT_NEAR(share(counts[PowerUp::MagnetT]), c.mag, 0.006);
        EXPECT_NEAR(share(counts[PowerUp::ScoreT]), c.sco, 0.006);
        EXPECT_NEAR(share(counts[PowerUp::ShieldT]), c.shi, 0.006);
        EXPECT_NEAR(share(counts[PowerUp::LetterT]), c.let, 0.006);
        // The akbil's expected share is only 0.005, so the 0.006 used above would pass even if
        // none were drawn. Its own standard error is about 0.00016, which allows the tighter
        // bound.
        EXPECT_NEAR(share(counts[PowerUp::AkbilT]), c.akb, 0.0012);
        EXPECT_EQ(counts[PowerUp::SuperJumpT] + counts[PowerUp::FlyT], 0);
    }
}

TEST(Pickups, NoLongPowerUpsInStagesOneToThree) {
    GameSceneFixture run;
    run.startRun();
    for (int stage : {1, 2, 3}) {
        run.game().activeStageId = stage;
        EXPECT_FALSE(PowerUp::longPowerUpsAllowed(0)) << stage;
    }
    run.game().activeStageId = 4;
    EXPECT_TRUE(PowerUp::longPowerUpsAllowed(0));
    // Stage 0 only far enough from the next stage.
    run.game().activeStageId = 0;
    // Stage 0 is judged by where the next stage starts, so the list needs a second entry whose
    // startDistance can be set.
    run.game().stages = {{"a", 0}, {"b", 0}};
    const float z = run.playerPos().z;
    // The cast drops the fraction, so the next stage starts between 120 and 121 units past the
    // player's z plus the spawn distance. That is just enough for an argument of 0 and too little
    // for 1.
    run.game().stages[1].startDistance = static_cast<int>(z + run.game().spawnDistance + 121.0f);
    EXPECT_TRUE(PowerUp::longPowerUpsAllowed(0));
    EXPECT_FALSE(PowerUp::longPowerUpsAllowed(1));
}

// The trail grows by 16 coins per cloak level: 48 at level 0 and 80 at level 2. One coin more is
// accepted, and four seeds are tried at both levels.
TEST(Pickups, FlightCoinTrailLength) {
    for (const int level : {0, 2}) {
        SCOPED_TRACE(level);
        const int n = 48 + 16 * level;
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            GameSceneFixture run({.seed = seed});
            // The upgrade is stored before the run starts and the trail is built. Level 0 relies
            // on the new fixture having no cloak upgrade.
            if (level > 0) UserManager::setGameData("upgrades", "cloak", level);
            run.startRun();
            run.player().CreateFlyingCoins();
            const auto count = run.player().coinHolder->children().size();
            EXPECT_TRUE(count == static_cast<std::size_t>(n) ||
                        count == static_cast<std::size_t>(n + 1))
                << count;
            // The trail begins no nearer than 10 units ahead of the runner, at height 10 and
            // within the outer lanes. The small slack on z absorbs float rounding.
            const float z0 = run.playerPos().z + 10.0f;
            for (const auto& c : run.player().coinHolder->children()) {
                const glm::vec3 pos = c->transform().position();
                EXPECT_FLOAT_EQ(pos.y, 10.0f);
                EXPECT_GE(pos.z, z0 - 1e-3f);
                EXPECT_LE(std::fabs(pos.x), RunConstants::laneWidth);
            }
        }
    }
}

TEST(Pickups, FlightEndsIntoGodModeWithHelmet) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript& p = run.player();
    p.StartFlyPowerUp();
    EXPECT_TRUE(p.cloak->activeSelf());
    EXPECT_FALSE(p.pursuer->activeSelf());
    // Cutting the timer short ends the flight through the normal per-frame path, so the cloak, the
    // pursuer, the coin holder and the god mode are all switched by the run itself.
    p.flyEndTime = 0.01f;
    run.frames(5);
    EXPECT_FALSE(p.cloak->activeSelf());
    EXPECT_TRUE(p.pursuer->activeSelf());
    EXPECT_FALSE(p.coinHolder);
    EXPECT_TRUE(p.godMode);
    EXPECT_TRUE(p.helmet->activeSelf());
    EXPECT_FALSE(p.hair->activeSelf());
    run.gameSeconds(2.2);
    EXPECT_FALSE(p.godMode);
    // The helmet and hair are checked a couple of frames after the god mode has ended, not at the
    // same moment.
    run.frames(2);
    EXPECT_FALSE(p.helmet->activeSelf());
    EXPECT_TRUE(p.hair->activeSelf());

    // With a shield still running the helmet outlasts the god mode.
    p.StartFlyPowerUp();
    p.StartShieldPowerUp();
    p.flyEndTime = 0.01f;
    // Long enough for the rest of the flight and the god mode after it, yet shorter than the
    // shield, whose timer must still be above 0 at the end.
    run.gameSeconds(2.5);
    EXPECT_FALSE(p.godMode);
    EXPECT_TRUE(p.helmet->activeSelf());
    EXPECT_GT(p.shieldEndTime, 0.0f);
}

TEST(Pickups, LettersOfTheWord) {
    GameSceneFixture run;
    run.startRun();
    // Letters are counted by character, not by byte: in UTF-8 this word takes four bytes but has
    // three letters.
    EXPECT_EQ(letterChars("AŞK").size(), 3u);
    EXPECT_EQ(letterChildName("Ş"), "SH");
    EXPECT_EQ(letterChildName("K"), "K");

    Profile::current().wordOfTheDay = "AŞ";
    Profile::current().wordSucceed = false;
    SecuredPlayerPrefs::SetInt("collectedLetterCount", 0);
    EXPECT_TRUE(letterCanBePlaced());
    // Placing the letter shows the letter at the next index, by character.
    auto* spot = engine::GameObject::Create("Spot");
    engine::GameObject::Create("Placeholder", &spot->transform());
    auto* spawner = spot->AddComponent<PowerUp>();
    spawner->powerUpTemplates = pickupTemplateNames();
    run.frames(1);  // a spawner with no flags only clears its placeholder
    run.frames(1);
    ASSERT_TRUE(spot->children().empty());
    // One letter collected means index 1 is next, which is Ş. Indexing by byte would give half of
    // that character instead.
    SecuredPlayerPrefs::SetInt("collectedLetterCount", 1);
    spawner->CreatePowerUp(PowerUp::LetterT);
    ASSERT_EQ(spot->children().size(), 1u);
    EXPECT_EQ(spot->children().front()->name(), "Letter(Clone)");
    EXPECT_EQ(spot->children().front()->GetComponent<PowerUpLetter>()->type, "Ş");
    EXPECT_TRUE(run.game().letterIsInScene);
    // The word still lacks a letter, but one already standing in the scene blocks another.
    EXPECT_FALSE(letterCanBePlaced());
    run.frames(1);
    int shown = 0;
    for (const auto& c : spot->children().front()->children())
        if (c->activeSelf()) {
            ++shown;
            EXPECT_EQ(c->name(), "SH");
        }
    EXPECT_EQ(shown, 1);

    // The last letter: the word is done; the prize shows in the run's coins
    // and is kept in the wallet.
    const int coins = RunState::current().coins, wallet = Common::coins();
    // Takes the count from 1 to 2, the length of the word, which triggers the 500 coin prize and
    // the daily challenge mission.
    run.player().GotLetter();
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("collectedLetterCount"), 2);
    EXPECT_TRUE(Profile::current().wordSucceed);
    EXPECT_EQ(RunState::current().coins, coins + 500);
    EXPECT_EQ(Common::coins(), wallet + 500);
    // Reading the wallet after the preferences restart shows that the prize was stored and not
    // just held in memory.
    velimo_test::FreshPrefs::restart();
    EXPECT_EQ(Common::coins(), wallet + 500);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::dailyChallenge], 1);
    // With the scene flag cleared, the refusal that follows can only come from the word being
    // done.
    run.game().letterIsInScene = false;
    EXPECT_FALSE(letterCanBePlaced());
    // The profile is shared by the whole process, so the word is put back for the tests that run
    // later.
    Profile::current().wordOfTheDay = "notConnected";
    Profile::current().wordSucceed = false;
}

TEST(Pickups, VoicePickersNeverRepeat) {
    GameSceneFixture run;
    PlayerScript& p = run.player();
    for (int round = 0; round < 200; ++round) {
        p.lastRandIntro = 0;
        p.PlayRandomAkbil();
        EXPECT_NE(p.randIntro, 0);  // never line 1 first
        int last = p.randIntro;
        for (int i = 0; i < 5; ++i) {
            p.PlayRandomAkbil();
            EXPECT_NE(p.randIntro, last);
            EXPECT_GE(p.randIntro, 0);
            EXPECT_LT(p.randIntro, 6);  // six lines: line 5 is not among them
            last = p.randIntro;
        }
        const int bastim = p.lastRandBastim;
        p.PlayBastim();
        EXPECT_NE(p.randBastim, bastim);
        const int bassana = p.lastRandBassana;
        p.PlayBassana();
        EXPECT_NE(p.randBassana, bassana);
    }
    // PlayDedeKeko flips the turn on every call, so starting from true the first call must leave
    // false. The turn before the call decides which picker's last line changes: Bastim's six when
    // true, Bassana's eight when false.
    p.velimosTurn = true;
    bool expected = false;
    for (int i = 0; i < 4; ++i) {
        const int lastDede = p.lastRandBastim, lastKeko = p.lastRandBassana;
        const bool dede = p.velimosTurn;
        p.PlayDedeKeko();
        EXPECT_EQ(p.velimosTurn, expected);
        if (dede) {
            EXPECT_NE(p.lastRandBastim, lastDede);
            EXPECT_LT(p.lastRandBastim, 6);
        } else {
            EXPECT_NE(p.lastRandBassana, lastKeko);
            EXPECT_LT(p.lastRandBassana, 8);
        }
        expected = !expected;
    }
}

TEST(Pickups, TakenByTouchInARun) {
    GameSceneFixture run;
    run.startRun();
    const float z = run.playerPos().z;
    // A coin, a big coin and a shield ahead in the runner's lane.
    engine::Templates::Instantiate("Coin", {0, 1, z + 8}, glm::quat(1, 0, 0, 0));
    engine::Templates::Instantiate("BigCoin", {0, 1, z + 12}, glm::quat(1, 0, 0, 0));
    // The shield hangs under a parent of its own, so its removal can be seen as an empty child
    // list.
    auto* spot = engine::GameObject::Create("Spot");
    spot->transform().setPosition({0, 1, z + 16});
    engine::Templates::Instantiate("Shield", &spot->transform());
    const int wallet = Common::coins();
    // The shield lies farthest ahead, so by the time its timer starts both coins have been passed
    // and taken: 2 + 20 = 22.
    ASSERT_TRUE(run.until([&] { return run.player().shieldEndTime > 0.0f; }, 300));
    EXPECT_EQ(RunState::current().coins, 22);
    EXPECT_EQ(Common::coins(), wallet + 22);
    EXPECT_TRUE(run.player().helmet->activeSelf());
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::shieldPUOneRun], 1);
    run.frames(1);
    EXPECT_TRUE(spot->children().empty());
}

TEST(Pickups, SuperJumpWidensTheCoinsReach) {
    GameSceneFixture run;
    run.startRun();
    const float z = run.playerPos().z;
    // One lane over: out of reach of the coin's own trigger.
    engine::GameObject* coin =
        engine::Templates::Instantiate("Coin", {1.2f, 1, z + 30}, glm::quat(1, 0, 0, 0));
    // The coin gets a couple of frames before its wider collider is looked at; that collider
    // exists from then on but stays off until the super jump.
    run.frames(2);
    auto* script = coin->GetComponent<CoinScript>();
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->superJumpCollider);
    EXPECT_FALSE(script->superJumpCollider->activeSelf());
    run.player().StartSuperJumpPowerUp();
    EXPECT_FLOAT_EQ(run.player().jumpUp, 1.3f);
    run.frames(2);
    EXPECT_TRUE(script->superJumpCollider->activeSelf());
    // The runner has not changed lanes, so the 2 coins show that the wider collider reached the
    // one at x 1.2.
    ASSERT_TRUE(run.until([&] { return RunState::current().coins == 2; }, 300));
}

TEST(Pickups, PulledCoinsWaitWhileTheRunIsStopped) {
    GameSceneFixture run;
    run.startRun();
    // Running first builds up a score above 10, so the comparisons at the end are not between
    // zeros.
    run.frames(120);
    run.player().StartMagnetPowerUp();
    const glm::vec3 at = run.playerPos();
    engine::Ref<engine::GameObject> coin(
        engine::Templates::Instantiate("Coin", {at.x + 2.0f, 1, at.z + 4}, glm::quat(1, 0, 0, 0)));
    run.frames(1);
    ASSERT_EQ(run.player().coinsBeingPulled.size(), 1u);
    // The run stops while the coin is still on its way to the player. For the next 90 frames it
    // must neither pay out nor disappear, or the score would drift from the one submitted here.
    run.game().ShowReviveMenu1(false);
    const float submitted = RunState::current().score;
    const int coins = RunState::current().coins;
    run.frames(90);  // the death, up to the revive screen
    EXPECT_EQ(RunState::current().coins, coins);
    EXPECT_FLOAT_EQ(RunState::current().score, submitted);
    // The submitted score is kept as a whole number, with the fraction cut off rather than
    // rounded.
    EXPECT_EQ(Common::score(), static_cast<std::int32_t>(submitted));
    EXPECT_GT(submitted, 10.0f);
    EXPECT_TRUE(coin);
}
