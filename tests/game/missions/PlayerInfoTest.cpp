/*
 * Exercises the PlayerInfo functions that load, count, store and reset mission progress, plus the
 * power-up durations and the skin choice. Counters live in memory in MissionProgress::current(),
 * the level is mirrored in RunState::current().multiplier, and UserManager holds the stored copy
 * under "missions". MissionsInit() must run before counting, as it loads the stored level and
 * counters. The tests read memory and storage separately, because the two differ on purpose: a
 * stored value of -1 means the key was not written. Between cases freshInstall() clears the
 * progress, while restart() drops memory and keeps storage.
 */
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "game/profile/Lang.h"
#include "support/MissionsFixture.h"

using velimo_test::MissionsFixture;

namespace {

std::string name(MissionType type) {
    return std::string(MissionTypeName(type));
}

// The stored id counts from 0, so level 4 is written as 3. It has to be written before
// MissionsInit(), which reads it.
void startAt(int level) {
    UserManager::setGameData("missions", "currentId", level - 1);
    PlayerInfo::MissionsInit();
}

}  // namespace

// Play and spending outside the game scene are not counted, in memory or stored.
TEST(PlayerInfo, NoCountingWithoutARunController) {
    MissionsFixture fx;
    PlayerInfo::MissionsInit();
    PlayerInfo::IncrementMissionData(MissionType::jumpTotal);
    PlayerInfo::addToMissionData(MissionType::spendCoins, 500);
    PlayerInfo::addToMissionData(MissionType::coinTotal, 100);
    EXPECT_EQ(MissionsFixture::counter(MissionType::jumpTotal), 0);
    EXPECT_EQ(MissionsFixture::counter(MissionType::spendCoins), 0);
    EXPECT_EQ(MissionsFixture::counter(MissionType::coinTotal), 0);
    // The -1 shows that no key was written at all, which a stored 0 would not tell apart from a
    // reset.
    EXPECT_EQ(MissionsFixture::storedMission("jumpTotal"), -1);
    EXPECT_EQ(MissionsFixture::storedMission("spendCoins"), -1);
    EXPECT_TRUE(fx.missionBanners.empty());
}

// With a run controller: totals and spendCoins are stored on every change,
// other one-run counters stay in memory.
TEST(PlayerInfo, CountingWithARunController) {
    MissionsFixture fx;
    // The run is not running, so the presence of the controller is what lets counting happen.
    fx.withRunController(/*running=*/false);
    PlayerInfo::MissionsInit();
    // Level 1 asks for coins, score and power-ups. Jumps are counted and stored all the same, so
    // counting is not limited to the missions of the current level.
    PlayerInfo::IncrementMissionData(MissionType::jumpTotal);
    PlayerInfo::IncrementMissionData(MissionType::jumpTotal);
    PlayerInfo::IncrementMissionData(MissionType::jumpOneRun);
    PlayerInfo::addToMissionData(MissionType::spendCoins, 500);
    // Adding 0 changes nothing, so no key may appear in storage for it.
    PlayerInfo::addToMissionData(MissionType::dailyChallenge, 0);
    PlayerInfo::IncrementMissionData(MissionType::headstart);  // no entry yet: made at 0
    EXPECT_EQ(MissionsFixture::counter(MissionType::jumpTotal), 2);
    EXPECT_EQ(MissionsFixture::counter(MissionType::jumpOneRun), 1);
    EXPECT_EQ(MissionsFixture::counter(MissionType::headstart), 1);
    EXPECT_EQ(MissionsFixture::storedMission("jumpTotal"), 2);
    EXPECT_EQ(MissionsFixture::storedMission("spendCoins"), 500);
    EXPECT_EQ(MissionsFixture::storedMission("jumpOneRun"), -1);
    EXPECT_EQ(MissionsFixture::storedMission("dailyChallenge"), -1);
}

// Completion stores the target, not the larger counter reached; the banner
// shows the mission's text.
TEST(PlayerInfo, CompletedMissionIsStoredWithItsTarget) {
    struct Case {
        int level;
        MissionType type;
        int added, target;
    };
    // Each kind is taken from a level that asks for it, and each amount overshoots the target.
    // Adding 150 coins on level 1 leaves 150 in memory and 100 in storage.
    const Case cases[] = {
        {1, MissionType::coinTotal, 150, 100},
        {2, MissionType::coinOneRun, 250, 200},
        {3, MissionType::spendCoins, 2500, 2000},
    };
    MissionsFixture fx;
    fx.withRunController();
    for (const Case& c : cases) {
        // One banner is expected per case, so the list must start empty each time.
        fx.freshInstall();
        startAt(c.level);
        PlayerInfo::addToMissionData(c.type, c.added);
        // The level's other two missions are unmet, so the level does not change and the counter
        // is not reset before it is read.
        EXPECT_EQ(MissionsFixture::counter(c.type), c.added) << name(c.type);
        EXPECT_EQ(MissionsFixture::storedMission(name(c.type)), c.target) << name(c.type);
        EXPECT_EQ(fx.missionBanners,
                  std::vector<std::string>{Lang::getText(name(c.type), {c.target})});
    }
}

// The per-step setters leave a counter alone once its mission of the
// current level is met.
TEST(PlayerInfo, SetAndResetLeaveAMetCounterAlone) {
    // No run controller is set up: unlike addToMissionData() and IncrementMissionData(), the
    // setters work without one.
    MissionsFixture fx;
    startAt(4);  // scoreOneRun 3000
    PlayerInfo::SetMissionData(MissionType::scoreOneRun, 2000);
    EXPECT_EQ(MissionsFixture::counter(MissionType::scoreOneRun), 2000);
    PlayerInfo::ResetMissionData(MissionType::scoreOneRun);
    EXPECT_EQ(MissionsFixture::counter(MissionType::scoreOneRun), 0);
    // Reaching the target exactly completes the mission and stores it. From then on neither the
    // 5000 nor the reset changes the counter, which stays at 3000.
    PlayerInfo::SetMissionData(MissionType::scoreOneRun, 3000);
    EXPECT_EQ(MissionsFixture::storedMission("scoreOneRun"), 3000);  // completed
    PlayerInfo::SetMissionData(MissionType::scoreOneRun, 5000);
    PlayerInfo::ResetMissionData(MissionType::scoreOneRun);
    EXPECT_EQ(MissionsFixture::counter(MissionType::scoreOneRun), 3000);

    // A kind the level does not use is always set; a total is stored.
    PlayerInfo::SetMissionData(MissionType::scoreTotal, 700);
    PlayerInfo::SetMissionData(MissionType::scoreWithoutCoinsOneRun, 600);
    EXPECT_EQ(MissionsFixture::storedMission("scoreTotal"), 700);
    EXPECT_EQ(MissionsFixture::storedMission("scoreWithoutCoinsOneRun"), -1);
    PlayerInfo::ResetMissionData(MissionType::scoreWithoutCoinsOneRun);
    EXPECT_EQ(MissionsFixture::counter(MissionType::scoreWithoutCoinsOneRun), 0);
}

// Calls the reset directly, with no coin involved. The count of 520 is past the target of 500, so
// the reset is ignored, and memory keeps the 520 rather than the target.
TEST(PlayerInfo, CoinPickupKeepsAMetScoreWithoutCoins) {
    MissionsFixture fx;
    startAt(3);  // scoreWithoutCoinsOneRun 500
    PlayerInfo::SetMissionData(MissionType::scoreWithoutCoinsOneRun, 520);
    PlayerInfo::ResetMissionData(MissionType::scoreWithoutCoinsOneRun);
    EXPECT_EQ(MissionsFixture::counter(MissionType::scoreWithoutCoinsOneRun), 520);
}

TEST(PlayerInfo, StoredLevelIsClampedIntoTheLadder) {
    struct Case {
        int stored;  // -1: no key
        int level;
    };
    // Stored ids count from 0 and levels from 1, so 4 gives level 5 and 29 the last level, 30. An
    // id of 45 is pulled down to level 30 and -7 up to level 1, and no key means level 1.
    const Case cases[] = {{-1, 1}, {0, 1}, {4, 5}, {29, 30}, {45, 30}, {-7, 1}};
    MissionsFixture fx;
    fx.withRunController(false);
    for (const Case& c : cases) {
        fx.freshInstall();
        if (c.stored != -1) UserManager::setGameData("missions", "currentId", c.stored);
        PlayerInfo::MissionsInit();
        EXPECT_EQ(MissionsFixture::level(), c.level) << c.stored;
        // The multiplier and the HUD text must follow the clamped level, not the stored number.
        EXPECT_EQ(RunState::current().multiplier, c.level) << c.stored;
        EXPECT_EQ(fx.hud()->multiplierText, "LEVEL " + std::to_string(c.level));
        EXPECT_TRUE(MissionProgress::current().showMissionsMenu);
    }
}

// Progress found met while loading completes silently, then banners show.
TEST(PlayerInfo, InitLoadsMetProgressWithoutBanners) {
    MissionsFixture fx;
    // 5000 passes all three targets of level 1 (100, 1000 and 2), so loading alone finishes the
    // level and stores the id of level 2.
    for (const char* key : {"coinTotal", "scoreTotal", "powerupTotal"})
        UserManager::setGameData("missions", key, 5000);
    PlayerInfo::MissionsInit();
    EXPECT_EQ(MissionsFixture::level(), 2);
    EXPECT_EQ(MissionsFixture::storedMission("currentId"), 1);
    EXPECT_TRUE(fx.missionBanners.empty());
    EXPECT_TRUE(fx.levelBanners.empty());

    // A second init must keep the same ladder object, or references to its sets and missions would
    // be left dangling.
    MissionSets* ladder = MissionProgress::current().missions.get();
    PlayerInfo::MissionsInit();  // built once
    EXPECT_EQ(MissionProgress::current().missions.get(), ladder);
    // Buying one mission after loading gives one banner, which shows that the silence ended with
    // the init.
    MissionsFixture::current().buy(0);
    EXPECT_EQ(fx.missionBanners.size(), 1u);
}

TEST(PlayerInfo, RestartAllMissionsGoesBackToLevelOne) {
    MissionsFixture fx;
    fx.withRunController(false);
    startAt(10);
    // Every kind gets a count in memory and in storage, including those that level 1 does not use,
    // so a reset limited to the current missions would show up here.
    for (MissionType type : AllMissionTypes()) {
        MissionProgress::current().missionData[type] = 3;
        UserManager::setGameData("missions", name(type), 3);
    }
    PlayerInfo::restartAllMissions();
    EXPECT_EQ(MissionsFixture::level(), 1);
    EXPECT_EQ(RunState::current().multiplier, 1);
    EXPECT_EQ(fx.hud()->multiplierText, "LEVEL 1");
    EXPECT_EQ(MissionsFixture::storedMission("currentId"), 0);
    for (MissionType type : AllMissionTypes()) {
        EXPECT_EQ(MissionsFixture::counter(type), 0) << name(type);
        EXPECT_EQ(MissionsFixture::storedMission(name(type)), 0) << name(type);
    }
    // Loading again from storage shows that the return to level 1 was saved and not just applied
    // in memory.
    fx.restart();
    PlayerInfo::MissionsInit();
    EXPECT_EQ(MissionsFixture::level(), 1);
}

// A duration is 10 seconds plus 3 for each upgrade level, so level 2 gives 16 and level 6 gives
// 28. An absent key, 0 and a negative level all give the base 10.
TEST(PlayerInfo, PowerUpDurations) {
    struct Op {
        const char* key;
        std::function<int()> duration;
    };
    // Pairs each storage key with its getter. Some names differ: "cloak" sets the time of
    // GetTimeFly and "super_jump" that of GetTimeJump.
    const Op ops[] = {
        {"magnet", PlayerInfo::GetTimeMagnet}, {"double_score", PlayerInfo::GetTimeScore},
        {"shield", PlayerInfo::GetTimeShield}, {"super_jump", PlayerInfo::GetTimeJump},
        {"cloak", PlayerInfo::GetTimeFly},
    };
    struct Case {
        int stored;  // -2: no key
        int seconds;
    };
    const Case cases[] = {{-2, 10}, {-1, 10}, {0, 10}, {1, 13}, {2, 16}, {6, 28}};
    MissionsFixture fx;
    for (const Op& op : ops) {
        for (const Case& c : cases) {
            fx.freshInstall();
            // An unrelated upgrade is stored first, so the case without a key still finds other
            // data under "upgrades" and must not pick up its 5.
            UserManager::setGameData("upgrades", "other", 5);
            if (c.stored != -2) UserManager::setGameData("upgrades", op.key, c.stored);
            EXPECT_EQ(op.duration(), c.seconds) << op.key << " " << c.stored;
        }
    }
    fx.freshInstall();
    // Three seconds per level would overflow here, so the result must stop at the largest 32-bit
    // value instead of wrapping to a negative time.
    UserManager::setGameData("upgrades", "magnet", std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(PlayerInfo::GetTimeMagnet(), std::numeric_limits<std::int32_t>::max());
}

// What was counted survives a process restart: the level, the totals and a
// met one-run mission; an unmet one-run counter does not.
TEST(PlayerInfo, ProgressSurvivesARestart) {
    MissionsFixture fx;
    fx.withRunController();
    startAt(8);  // tackleOneRun 5, coinWithMagnetTotal 100, shieldPUOneRun 2
    // Six tackles pass the target of 5. Storage keeps the target, so the counter comes back as 5
    // and not 6.
    PlayerInfo::addToMissionData(MissionType::tackleOneRun, 6);
    PlayerInfo::addToMissionData(MissionType::coinWithMagnetTotal, 40);
    // One of two shields leaves the mission unmet, so this count exists in memory alone and is 0
    // after the restart.
    PlayerInfo::IncrementMissionData(MissionType::shieldPUOneRun);
    PlayerInfo::IncrementMissionData(MissionType::jumpTotal);
    UserManager::setGameData("upgrades", "shield", 3);

    fx.restart();
    PlayerInfo::MissionsInit();
    EXPECT_EQ(MissionsFixture::level(), 8);
    EXPECT_EQ(MissionsFixture::counter(MissionType::tackleOneRun), 5);
    EXPECT_EQ(MissionsFixture::counter(MissionType::coinWithMagnetTotal), 40);
    EXPECT_EQ(MissionsFixture::counter(MissionType::jumpTotal), 1);
    EXPECT_EQ(MissionsFixture::counter(MissionType::shieldPUOneRun), 0);
    // Upgrade level 3 gives 10 + 3 * 3 = 19 seconds.
    EXPECT_EQ(PlayerInfo::GetTimeShield(), 19);
    // The success flag is worked out again while loading, from the stored 5 against the target of
    // 5, and without showing a banner.
    EXPECT_TRUE(MissionsFixture::current().items[0].success);
    EXPECT_TRUE(fx.missionBanners.empty());
}

// Totals grow without end at the last level: they stop at the largest count.
TEST(PlayerInfo, CountersSaturate) {
    MissionsFixture fx;
    fx.withRunController();
    // Level 30 has no scoreTotal mission, so nothing completes and no level change resets the
    // counter in between.
    startAt(30);
    PlayerInfo::addToMissionData(MissionType::scoreTotal, std::numeric_limits<std::int32_t>::max());
    // Adding 10 to the largest 32-bit value would overflow. The counter must stay at that value
    // both in memory and in storage.
    PlayerInfo::addToMissionData(MissionType::scoreTotal, 10);
    EXPECT_EQ(MissionsFixture::counter(MissionType::scoreTotal),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(MissionsFixture::storedMission("scoreTotal"),
              std::numeric_limits<std::int32_t>::max());
}

// The index left in memory is replaced on each call: 4 becomes 0 while no skin is stored, then 1
// once that is stored.
TEST(PlayerInfo, SkinInit) {
    MissionsFixture fx;
    MissionProgress::current().selectedSkinIndex = 4;
    PlayerInfo::SkinInit();
    EXPECT_EQ(MissionProgress::current().selectedSkinIndex, 0);
    SecuredPlayerPrefs::SetInt("selectedSkin", 1);
    PlayerInfo::SkinInit();
    EXPECT_EQ(MissionProgress::current().selectedSkinIndex, 1);
}
