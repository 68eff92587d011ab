// The two level dialogs of the opening chain: the level information at the
// end of the month and the level reset at a new score period, the latter
// against the reference server.

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuild.h"
#include "game/app/GameLaunch.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/screens/DailyRewards.h"
#include "game/screens/LevelInfoDialog.h"
#include "game/screens/LevelResetDialog.h"
#include "support/GameSceneFixture.h"
#include "support/OnlineFixture.h"

using velimo_test::GameSceneFixture;
using velimo_test::LoopbackGameServer;
using velimo_test::OnlineClient;

namespace {

std::tm date(int y, int mo, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    return tm;
}

std::int64_t utc(int y, int mo, int d) {
    std::tm tm = date(y, mo, d);
    tm.tm_hour = 12;
    return static_cast<std::int64_t>(timegm(&tm));
}

struct DateScope {
    explicit DateScope(std::tm d) {
        LevelInfoDialog::localDate = [d] { return d; };
        LevelInfoDialog::hasShown = false;
    }
    ~DateScope() {
        LevelInfoDialog::localDate = nullptr;
        LevelInfoDialog::hasShown = false;
    }
};

}  // namespace

TEST(LevelInfoDialog, DaysLeftInTheMonth) {
    struct Case {
        std::tm day;
        int left;
    };
    const Case cases[] = {{date(2026, 1, 28), 3}, {date(2026, 1, 31), 0}, {date(2026, 2, 28), 0},
                          {date(2024, 2, 28), 1}, {date(2026, 4, 1), 29}, {date(2026, 12, 24), 7}};
    for (const Case& c : cases)
        EXPECT_EQ(LevelInfoDialog::daysLeftInMonth(c.day), c.left)
            << c.day.tm_year + 1900 << "-" << c.day.tm_mon + 1 << "-" << c.day.tm_mday;
}

// "daysLeftToShowLevelInfo" is 3 in the built-in rules, "multiplierToGold" 100.
TEST(LevelInfoDialog, ShownFromThreeDaysLeftOncePerRun) {
    GameSceneFixture f;
    struct Case {
        int day;
        bool shows;
    };
    for (const Case c : {Case{27, false}, Case{28, true}}) {
        DateScope on(date(2026, 1, c.day));
        int calls = 0;
        LevelInfoDialog::show([&] { ++calls; });
        f.frames(1);
        LevelInfoDialog* d = LevelInfoDialog::m_instance.get();
        EXPECT_EQ(d != nullptr, c.shows) << c.day;
        EXPECT_EQ(calls, c.shows ? 0 : 1) << c.day;
        if (!d) continue;
        EXPECT_EQ(d->multiplierToGoldText->text(),
                  Lang::suffix == "tr" ? "1 SEVİYE = 100 ALTIN" : "1 LEVEL = 100 COINS");
        f.frames(30);
        EXPECT_NEAR(d->insideRect->anchoredPosition().y, 0.0f, 1e-3f);
        d->onCloseClicked();
        d->onCloseClicked();  // a second press while closing does nothing
        f.frames(30);
        EXPECT_FALSE(LevelInfoDialog::m_instance);
        EXPECT_EQ(calls, 1);

        // Offered once per app run, whatever the date.
        LevelInfoDialog::show([&] { ++calls; });
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(LevelInfoDialog::m_instance);
    }
}

namespace {

// The reference server in this process with a fixed period, a client on a
// fresh install with a "Canvas" for the dialog, and the ladder loaded.
class LevelResetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        engine::ui::makeCanvas("Canvas");
        PlayerInfo::ResetForTests();
        PlayerInfo::MissionsInit();
    }
    void TearDown() override {
        PlayerInfo::ResetForTests();
        UserManager::ResetGameDataForTests();
    }

    // `user` reaches `level` in `period` (the server's period at the time).
    void reach(const std::string& user, int period, int level) {
        server.game().setPeriod(period);
        UserManager::setUserId(user);
        UserManager::setUsername(user);
        bool done = false;
        DBManager::sendScore(100, level, 10, [&](const ServerResult& r) {
            done = true;
            EXPECT_TRUE(r.state) << r.info;
        });
        ASSERT_TRUE(client.pumpUntil([&] { return done; }));
    }
    // Level 5 with a best of 5000, as a player well into a month.
    static void wellIntoTheMonth() {
        MissionProgress::current().missions->currentMissionSet = 4;
        UserManager::setGameData("missions", "currentId", 4);
        Common::setScore(5000);
        SecuredPlayerPrefs::SetInt("monthlyRewardsShownCount", 2);
    }
    // The level reset as the opening chain runs it, once the server's
    // period S is known (from the login); true when the chain went on.
    bool runReset(int s, int* calls) {
        Profile::current().serverPeriod = s;
        server.game().setPeriod(s);
        LevelResetDialog::show([calls] { ++*calls; });
        return client.pumpUntil([&] { return *calls > 0 || LevelResetDialog::m_instance; });
    }
    void closeDialog() {
        ASSERT_TRUE(LevelResetDialog::m_instance);
        LevelResetDialog::m_instance->onCloseClicked();
        client.app().step(30);
    }

    LoopbackGameServer server{utc(2026, 12, 10)};
    OnlineClient client{server.baseUrl()};
};

}  // namespace

TEST_F(LevelResetFixture, NewPeriodsCreditTheLevelAndStartAgain) {
    Common::setCoins(50);
    // The last adoption was 202610; the player reached level 12 in it.
    Common::setScorePeriod(202610);
    SecuredPlayerPrefs::SetInt("202610taken", 1);
    reach("fay", 202610, 12);
    wellIntoTheMonth();

    int calls = 0;
    ASSERT_TRUE(runReset(202611, &calls));
    LevelResetDialog* d = LevelResetDialog::m_instance.get();
    ASSERT_TRUE(d);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(d->multiplierText->text(), "12");
    EXPECT_EQ(d->goldEarnedText->text(), "1200");
    EXPECT_EQ(Common::coins(), 1250);
    EXPECT_EQ(Common::score(), 0);
    EXPECT_EQ(RunState::current().multiplier, 1);
    EXPECT_EQ(UserManager::getGameData("missions", "currentId"), 0);
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("monthlyRewardsShownCount"));
    EXPECT_EQ(Common::scorePeriod(), 202611);
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("202611taken"));
    closeDialog();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(LevelResetDialog::m_instance);

    // The same period again: nothing to do, at once.
    calls = 0;
    LevelResetDialog::show([&] { ++calls; });
    EXPECT_EQ(calls, 1);

    // A month later the flag of the stored period exists (it was set by the
    // adoption above); the new period is credited all the same.
    reach("fay", 202611, 7);
    wellIntoTheMonth();
    calls = 0;
    ASSERT_TRUE(runReset(202612, &calls));
    d = LevelResetDialog::m_instance.get();
    ASSERT_TRUE(d) << "the second period change was not adopted";
    EXPECT_EQ(d->multiplierText->text(), "7");
    EXPECT_EQ(Common::coins(), 1250 + 700);
    EXPECT_EQ(Common::score(), 0);
    EXPECT_EQ(RunState::current().multiplier, 1);
    EXPECT_EQ(Common::scorePeriod(), 202612);
    closeDialog();
    EXPECT_EQ(calls, 1);
}

TEST_F(LevelResetFixture, LevelOneIsAdoptedSilently) {
    Common::setCoins(50);
    Common::setScorePeriod(202611);
    reach("gus", 202611, 1);
    wellIntoTheMonth();
    int calls = 0;
    ASSERT_TRUE(runReset(202612, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(LevelResetDialog::m_instance);
    EXPECT_EQ(Common::scorePeriod(), 202612);
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("202612taken"));
    EXPECT_EQ(Common::coins(), 50);
    EXPECT_EQ(Common::score(), 5000);
    EXPECT_EQ(MissionProgress::current().missions->currentMissionSet, 4);
}

TEST_F(LevelResetFixture, NoLoginOrNoAnswerChangesNothing) {
    Common::setScorePeriod(202611);
    reach("hal", 202611, 9);
    wellIntoTheMonth();
    // The login failed: the server's period is unknown.
    int calls = 0;
    Profile::current().serverPeriod = 0;
    LevelResetDialog::show([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // The period is known but the level check does not get through.
    engine::Network::setReachableForTests(false);
    calls = 0;
    ASSERT_TRUE(runReset(202612, &calls));
    EXPECT_EQ(calls, 1);
    for (int period : {202611, 202612}) {
        EXPECT_FALSE(SecuredPlayerPrefs::HasKey(LevelResetDialog::periodFlag(period))) << period;
    }
    EXPECT_EQ(Common::scorePeriod(), 202611);
    EXPECT_EQ(Common::score(), 5000);
    EXPECT_EQ(MissionProgress::current().missions->currentMissionSet, 4);
    EXPECT_FALSE(LevelResetDialog::m_instance);
}

// A fresh install meets the reference server: the game scene's opening
// chain adopts the server's period by itself (login, level check), with no
// dialog for a player who has no level yet.
TEST(LevelResetEndToEnd, AFreshInstallAdoptsTheServerPeriod) {
    LoopbackGameServer server{utc(2026, 12, 10)};
    ASSERT_TRUE(server.ok()) << server.error();
    server.game().setPeriod(202612);
    OnlineClient client{server.baseUrl()};
    DateScope midMonth(date(2026, 12, 10));
    registerGameContent();
    PlayerInfo::ResetForTests();
    PlayerInfo::MissionsInit();
    ASSERT_EQ(Common::scorePeriod(), 0);
    // Today's reward panel, first in the chain, was already seen.
    SecuredPlayerPrefs::SetString(DailyRewards::kDayKey,
                                  DailyRewards::formatDate(engine::Clock::today()));
    QuorRules::init();
    client.app().loadScene("Game");
    EXPECT_TRUE(client.pumpUntil([] { return Common::scorePeriod() == 202612; }, 20.0))
        << "score period " << Common::scorePeriod() << ", server period "
        << Profile::current().serverPeriod;
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("202612taken"));
    EXPECT_FALSE(LevelResetDialog::m_instance);
    client.app().step(2);
    PlayerInfo::ResetForTests();
    UserManager::ResetGameDataForTests();
}
