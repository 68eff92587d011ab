#include "game/missions/MissionSets.h"
#include "game/missions/RunState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MissionsFixture.h"

using velimo_test::MissionsFixture;

namespace {

constexpr int kLevels = 30;

// The ladder loaded at `level` (1-based) through the stored "currentId".
void startAt(int level) {
    UserManager::setGameData("missions", "currentId", level - 1);
    PlayerInfo::MissionsInit();
    ASSERT_EQ(MissionsFixture::level(), level);
}

std::string name(MissionType type) {
    return std::string(MissionTypeName(type));
}

}  // namespace

// Meeting the last mission of a level during a run: the level rises by one,
// every counter (totals too, and kinds the new level does not use) starts
// from 0 in memory and in storage, the banner and the HUD show the new level.
TEST(MissionSets, EveryLevelAdvancesAndResetsEveryCounter) {
    MissionsFixture fx;
    fx.withRunController();
    for (int level = 1; level < kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        fx.freshInstall();
        startAt(level);
        for (MissionType type : AllMissionTypes()) {
            MissionProgress::current().missionData[type] = 1;
            UserManager::setGameData("missions", name(type), 1);
        }
        const auto missions = MissionsFixture::current().items;
        MissionProgress::current().missionData[missions[0].type] = missions[0].targetValue;
        MissionProgress::current().missionData[missions[1].type] = missions[1].targetValue;
        const int last =
            missions[2].targetValue - MissionProgress::current().missionData[missions[2].type];
        PlayerInfo::addToMissionData(missions[2].type, last);

        EXPECT_EQ(MissionsFixture::level(), level + 1);
        EXPECT_EQ(RunState::current().multiplier, level + 1);
        EXPECT_EQ(fx.hud()->multiplierText, "LEVEL " + std::to_string(level + 1));
        EXPECT_EQ(fx.levelBanners, std::vector<int>{level + 1});
        EXPECT_EQ(fx.missionBanners.size(), 3u);
        EXPECT_EQ(MissionsFixture::storedMission("currentId"), level);
        for (MissionType type : AllMissionTypes()) {
            EXPECT_EQ(MissionsFixture::counter(type), 0) << name(type);
            EXPECT_EQ(MissionsFixture::storedMission(name(type)), 0) << name(type);
        }
    }
}

TEST(MissionSets, TheLastLevelNeverAdvances) {
    MissionsFixture fx;
    fx.withRunController();
    startAt(kLevels);
    MissionProgress::current().missionData[MissionType::jumpTotal] = 9;
    for (const Mission& m : MissionsFixture::current().items)
        PlayerInfo::addToMissionData(m.type, m.targetValue);
    ASSERT_TRUE(MissionsFixture::current().Check());
    MissionProgress::current().missions->nextSet();

    EXPECT_EQ(MissionsFixture::level(), kLevels);
    EXPECT_EQ(RunState::current().multiplier, kLevels);
    EXPECT_TRUE(fx.levelBanners.empty());
    EXPECT_EQ(fx.missionBanners.size(), 3u);
    EXPECT_EQ(MissionsFixture::counter(MissionType::jumpTotal), 9);  // nothing reset
    EXPECT_EQ(MissionsFixture::counter(MissionType::coinOneRun), 2000);
}

// Outside a run the multiplier rises all the same, so the next run starts at
// the new level; the HUD's level follows it (a revive continues the run at
// the level the crash reached).
TEST(MissionSets, AdvanceOutsideARunRaisesTheMultiplierAndTheHudFollows) {
    struct Case {
        bool controller, running;
    };
    for (const Case c : {Case{false, false}, Case{true, false}}) {
        MissionsFixture fx;
        if (c.controller) fx.withRunController(c.running);
        startAt(3);
        if (fx.hud()) {
            EXPECT_EQ(fx.hud()->multiplierText, "LEVEL 3");
        }
        MissionSet& set = MissionsFixture::current();
        MissionProgress::current().missionData[set.items[0].type] = set.items[0].targetValue;
        MissionProgress::current().missionData[set.items[1].type] = set.items[1].targetValue;
        set.buy(2);  // the skip from the missions menu
        EXPECT_EQ(MissionsFixture::level(), 4) << c.controller;
        EXPECT_EQ(RunState::current().multiplier, 4);
        if (fx.hud()) {
            EXPECT_EQ(fx.hud()->multiplierText, "LEVEL 4");
        }
    }
}

// A skip completes its mission at once; with the other two met, the level.
TEST(MissionSets, SkipOverTheLadder) {
    MissionsFixture fx;
    for (int level = 1; level <= kLevels; ++level) {
        for (int skipped = 0; skipped < 3; ++skipped) {
            SCOPED_TRACE("level " + std::to_string(level) + " skip #" + std::to_string(skipped));
            fx.freshInstall();
            startAt(level);
            MissionSet& set = MissionsFixture::current();
            const Mission m = set.items[static_cast<std::size_t>(skipped)];
            for (int i = 0; i < 3; ++i)
                if (i != skipped)
                    MissionProgress::current().missionData[set.items[i].type] =
                        set.items[i].targetValue;
            set.buy(skipped);
            const int expected = level < kLevels ? level + 1 : kLevels;
            EXPECT_EQ(MissionsFixture::level(), expected);
            EXPECT_EQ(RunState::current().multiplier, expected);
            EXPECT_EQ(fx.missionBanners.back(), m.text());
            if (level == kLevels) {
                EXPECT_EQ(MissionsFixture::counter(m.type), m.targetValue);
            }
        }
    }
}

TEST(MissionSets, SkipAloneCompletesOneMissionStoredAtItsTarget) {
    MissionsFixture fx;
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        fx.freshInstall();
        startAt(level);
        MissionSet& set = MissionsFixture::current();
        set.buy(1);
        const Mission& m = set.items[1];
        EXPECT_EQ(MissionsFixture::level(), level);
        EXPECT_TRUE(m.success);
        EXPECT_EQ(MissionsFixture::counter(m.type), m.targetValue);
        EXPECT_EQ(MissionsFixture::storedMission(name(m.type)), m.targetValue);
        EXPECT_EQ(fx.missionBanners, std::vector<std::string>{m.text()});
        set.buy(3);  // no such mission
        set.buy(-1);
        EXPECT_EQ(MissionsFixture::level(), level);
    }
}

// Before each run: a one-run mission already met keeps its counter until the
// level changes; an unmet one starts again from 0; totals keep counting.
TEST(MissionSets, ResetOneMissionsOverTheLadder) {
    MissionsFixture fx;
    for (int level = 1; level <= kLevels; ++level) {
        for (int met = 0; met < 3; ++met) {
            SCOPED_TRACE("level " + std::to_string(level) + " met #" + std::to_string(met));
            fx.freshInstall();
            startAt(level);
            const auto items = MissionsFixture::current().items;
            for (int i = 0; i < 3; ++i)
                MissionProgress::current().missionData[items[i].type] =
                    i == met ? items[i].targetValue : items[i].targetValue - 1;
            UserManager::setGameData("missions", "currentId", 99);
            MissionProgress::current().missions->resetOneMissions();
            for (int i = 0; i < 3; ++i) {
                const Mission& m = items[static_cast<std::size_t>(i)];
                const int want = i == met ? m.targetValue : m.isTotal ? m.targetValue - 1 : 0;
                EXPECT_EQ(MissionsFixture::counter(m.type), want) << name(m.type);
            }
            EXPECT_EQ(MissionsFixture::storedMission("currentId"), level - 1);
        }
    }
}

// Met during one run, still met in the next ones, then gone at the level change.
TEST(MissionSets, MetOneRunMissionStaysMetAcrossRuns) {
    MissionsFixture fx;
    fx.withRunController();
    startAt(2);  // coinOneRun 200, jumpTotal 25, bootsPUTotal 2
    PlayerInfo::addToMissionData(MissionType::coinOneRun, 250);
    EXPECT_EQ(MissionsFixture::storedMission("coinOneRun"), 200);  // the target, not 250
    for (int run = 0; run < 3; ++run) {
        MissionProgress::current().missions->resetOneMissions();
        EXPECT_TRUE(MissionsFixture::current().items[0].Check()) << run;
    }
    PlayerInfo::addToMissionData(MissionType::jumpTotal, 25);
    PlayerInfo::addToMissionData(MissionType::bootsPUTotal, 2);
    EXPECT_EQ(MissionsFixture::level(), 3);
    EXPECT_EQ(MissionsFixture::counter(MissionType::coinOneRun), 0);
}
