// The monthly prizes panel and the gift panel against a scripted server, and
// the defensive reading of what the server authors for them.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "engine/platform/StoredSettings.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Network.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"
#include "game/online/NetChecker.h"
#include "game/online/QuorRules.h"
#include "game/online/ServerTexts.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/screens/PrizePanels.h"
#include "support/GameSceneFixture.h"
#include "support/OnlineFixture.h"
#include "support/ScriptedServer.h"

using Json = nlohmann::ordered_json;
using velimo_test::FakeHttpServer;
using velimo_test::OnlineClient;
using velimo_test::PanelsFixture;
using velimo_test::ScriptedServer;

namespace {}  // namespace

// The show counter is kept in the protected store, so it outlives an app run, while the
// once-per-run rule starts afresh with each startRun().
TEST(MonthlyRewards, ShowLimitCountsAcrossAppRunsUntilANewPeriod) {
    PanelsFixture f;
    f.server.setLeaderboard({{"meetVelimo", 1}, {"prizes", Json::array({f.server.prize()})}});
    struct Run {
        int limit;
        bool shows;
        // A running total, not a figure for the one run: no row resets it, so it goes 0, 1, 2 and
        // stays 2 when the limit of 2 refuses the last run.
        int countAfter;
    };
    // Limit 0 never shows; limit 2 shows on two runs, not the third.
    const Run runs[] = {{0, false, 0}, {2, true, 1}, {2, true, 2}, {2, false, 2}};
    int index = 0;
    for (const Run& r : runs) {
        // Without a new app run the second row with limit 2 would be refused for having shown
        // already, not judged by its count.
        f.startRun();
        Profile::current().showMonthlyRewards = r.limit;
        int continued = 0;
        MonthlyRewards::show([&] { ++continued; });
        if (!r.shows) {
            // No frame is pumped since show(), so a refused panel has to call the continuation
            // from within show() itself.
            EXPECT_EQ(continued, 1) << "run " << index;
            EXPECT_FALSE(PrefabsCache::isLive(MonthlyRewards::m_instance));
        } else {
            // The panel waits for the server's answer before it counts, so the counter is what
            // tells that it is really up.
            ASSERT_TRUE(f.until([&] { return f.shownCount() == r.countAfter; })) << "run " << index;
            EXPECT_EQ(continued, 0);
            // Once per app run, whatever the count.
            int again = 0;
            MonthlyRewards::show([&] { ++again; });
            // The count is still within the limit on the first showing (1 of 2), so this refusal
            // comes from the once-per-run rule alone. The caller's flow must go on even so.
            EXPECT_EQ(again, 1);
            ASSERT_TRUE(f.until([&] {
                return !MonthlyRewards::m_instance->itemsRoot->gameObject()
                            .GetComponentsInChildren<PrizeImageItem>()
                            .empty();
            }));
            f.frames(30);
            f.tap(f.buttonIn(&MonthlyRewards::m_instance->gameObject(), "CLOSEButton"));
            // The continuation was held back while the panel was open; closing may take some time
            // before it runs, hence the three seconds.
            ASSERT_TRUE(f.until([&] { return continued == 1; }, 3.0));
        }
        // Checked for both outcomes: neither a refused show nor the repeated call in the same run
        // may raise the counter.
        EXPECT_EQ(f.shownCount(), r.countAfter) << "run " << index;
        ++index;
    }
    // A new score period deletes the counter: shown again.
    SecuredPlayerPrefs::DeleteKey(stored_key::kMonthlyRewardsShownCount);
    // Deleting the key is not enough by itself, since the run before may have used up its one
    // showing.
    f.startRun();
    Profile::current().showMonthlyRewards = 2;
    MonthlyRewards::show(nullptr);
    // Counting starts again at 1, not at 3.
    EXPECT_TRUE(f.until([&] { return f.shownCount() == 1; }));
}

// With nothing to show, the panel must still hand control on exactly once and leave the player's
// remaining showings untouched.
TEST(MonthlyRewards, NoContestOrAFailedRequestClosesAtOnceWithoutCounting) {
    PanelsFixture f;
    Profile::current().showMonthlyRewards = 5;
    struct Case {
        Json doc;
        int status;
    };
    // Each row has a single reason to close: the first has a prize but meetVelimo 0, the second
    // has no prizes, and the third is a good document under status 500.
    const Case cases[] = {
        {{{"meetVelimo", 0}, {"prizes", Json::array({f.server.prize()})}}, 200},
        {{{"meetVelimo", 1}, {"prizes", Json::array()}}, 200},
        {{{"meetVelimo", 1}, {"prizes", Json::array({f.server.prize()})}}, 500},
    };
    for (const Case& c : cases) {
        // Each case needs its own run; otherwise the once-per-run rule could call the continuation
        // without the answer being looked at.
        f.startRun();
        // The counter stays at 0 here, so a limit of 5 cannot be what closes the panel.
        Profile::current().showMonthlyRewards = 5;
        f.server.setLeaderboard(c.doc, c.status);
        int continued = 0;
        MonthlyRewards::show([&] { ++continued; });
        ASSERT_TRUE(f.until([&] { return continued == 1; })) << c.doc.dump();
        // Gives the closed panel two frames to be gone before its liveness is read.
        f.frames(2);
        EXPECT_FALSE(PrefabsCache::isLive(MonthlyRewards::m_instance));
        EXPECT_EQ(f.shownCount(), 0);
    }
}

// The gift check is chained through the continuation, so the two panels do not compete for the
// screen.
TEST(MonthlyRewards, ClosingStartsTheGiftCheck) {
    PanelsFixture f;
    Profile::current().showMonthlyRewards = 1;
    f.server.setLeaderboard({{"meetVelimo", 1}, {"prizes", Json::array({f.server.prize()})}});
    MonthlyRewards::show([] { SpecialReward::checkAndShow(); });
    ASSERT_TRUE(f.until([&] { return f.shownCount() == 1; }));
    f.frames(30);
    // The gift request may not go out while the prizes are still open, even after thirty frames.
    EXPECT_EQ(f.server.giftCalls, 0);
    MonthlyRewards::m_instance->onCloseClicked();
    EXPECT_TRUE(f.until([&] { return f.server.giftCalls == 1; }));
}

// Four checks are made in turn: the server's gift, a refusal because the wait is not over, the
// advertisement-paid gift, and a refusal because no advertisement is ready. giftCalls goes from 1
// to 4 alongside.
TEST(SpecialReward, ServerGiftIsTakenOnceAndThenOnlyTheAdGiftWaits) {
    PanelsFixture f;
    auto rules = QuorRules::builtIn();
    // Three seconds keep the test short while leaving room to see a check refused before they are
    // over.
    rules["Ads"]["specialRewarded"]["waitForNextAdTime"] = 3;
    QuorRules::UseDocumentForTests(rules);
    bool adReady = true;
    std::vector<std::string> shown;
    // Reads adReady by reference, so changing the variable later changes the answer without
    // setting the hook again.
    GiftAds::isSpecialRewardedReady = [&] { return adReady; };
    // Reports the reward before returning, which is why the balance can be checked right after the
    // click.
    GiftAds::showRewarded = [&](std::function<void(bool)> done) {
        shown.push_back("rewarded");
        done(true);
    };
    GiftAds::showSpecialRewarded = [&](std::function<void(bool)> done) {
        shown.push_back("special");
        done(true);
    };
    // One answer carries both gifts: 100 of type 0, which go to the coins, and 2 of type 1, which
    // go to the akbils. The second has no id of its own.
    f.server.setGift({{"rewardId", 12},
                      {"amount", 100},
                      {"type", 0},
                      {"image", f.server.image("prize.png")},
                      {"fromAdAmount", 2},
                      {"fromAdType", 1},
                      {"fromAdImage", f.server.image("prize.png")}});
    // The checks below compare differences, so the starting balances do not matter.
    const int coins = Common::coins(), akbils = Common::akbils();

    SpecialReward::checkAndShow();
    ASSERT_TRUE(f.until([] { return SpecialReward::find() != nullptr; }));
    SpecialReward* gift = SpecialReward::find();
    EXPECT_EQ(gift->rewardId, 12);
    // The panel slides in from negative x; within one unit of its place counts as arrived.
    ASSERT_TRUE(f.until([&] { return gift->selfRect->anchoredPosition().x > -1.0f; }, 3.0));
    EXPECT_EQ(gift->specialImage->picture->width, 40);
    gift->onTakeRewardClick();
    EXPECT_EQ(Common::coins(), coins + 100);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt(stored_key::specialRewardTaken("12")), 1);
    EXPECT_TRUE(engine::StoredSettings::instance().isSecured())
        << "the gift is committed at once, not left to the next group";
    // The old panel must be gone first, or find() would return it for the next check.
    ASSERT_TRUE(f.until([] { return SpecialReward::find() == nullptr; }, 3.0));

    // Taken: the next check offers only the advertisement-paid gift, and not
    // before "waitForNextAdTime" seconds after the last gift.
    const double takenAt = engine::Time::realtimeSinceStartup();
    SpecialReward::checkAndShow();
    // find() is null even before the answer arrives, so waiting for that would prove nothing. The
    // call count shows that the server was asked, and the frames after it leave time for a panel
    // to appear.
    ASSERT_TRUE(f.until([&] { return f.server.giftCalls == 2; }));
    f.frames(10);
    EXPECT_EQ(SpecialReward::find(), nullptr);
    // takenAt is read just after the gift was taken, so 3.1 seconds from it are surely past the
    // wait of 3.
    f.until([&] { return engine::Time::realtimeSinceStartup() > takenAt + 3.1; }, 20.0);
    SpecialReward::checkAndShow();
    ASSERT_TRUE(f.until([] { return SpecialReward::find() != nullptr; }));
    // The advertisement-paid gift has no server id and carries -1 instead.
    EXPECT_EQ(SpecialReward::find()->rewardId, -1);
    SpecialReward::find()->onTakeRewardClick();
    EXPECT_EQ(Common::akbils(), akbils + 2);
    // The two gifts use different advertisements: the server's gift the ordinary rewarded one, the
    // other the special one.
    EXPECT_EQ(shown, (std::vector<std::string>{"rewarded", "special"}));

    // Not ready: no advertisement-paid gift.
    adReady = false;
    ASSERT_TRUE(f.until([] { return SpecialReward::find() == nullptr; }, 3.0));
    // The second gift was taken shortly after 3.1 seconds, so its own wait ends at about 6.1. At
    // 7.0 only the missing advertisement can hold the gift back.
    f.until([&] { return engine::Time::realtimeSinceStartup() > takenAt + 7.0; }, 20.0);
    SpecialReward::checkAndShow();
    ASSERT_TRUE(f.until([&] { return f.server.giftCalls == 4; }));
    f.frames(10);
    EXPECT_EQ(SpecialReward::find(), nullptr);
}

// A user's own gift and the gift for everyone, one at a time: once the first
// is taken the next check offers the second, then nothing (no ad gift here).
TEST(SpecialReward, EachGiftOfTheListIsOfferedUntilItIsTaken) {
    PanelsFixture f;
    GiftAds::showRewarded = [](std::function<void(bool)> done) { done(true); };
    const Json own{
        {"rewardId", 40}, {"amount", 300}, {"type", 1}, {"image", f.server.image("prize.png")}};
    const Json everyone{
        {"rewardId", 12}, {"amount", 100}, {"type", 0}, {"image", f.server.image("prize.png")}};
    // The top level repeats the user's own gift, which the list holds as well. Once 40 is taken,
    // neither copy may bring it back, and the entry that is not an object must be passed over.
    Json doc = own;
    doc["gifts"] = Json::array({own, everyone, Json("not a gift")});
    f.server.setGift(doc);
    const int coins = Common::coins(), akbils = Common::akbils();
    // The gifts come in the order of the list.
    for (const int expected : {40, 12}) {
        SpecialReward::checkAndShow();
        ASSERT_TRUE(f.until([] { return SpecialReward::find() != nullptr; })) << expected;
        EXPECT_EQ(SpecialReward::find()->rewardId, expected);
        SpecialReward::find()->onTakeRewardClick();
        ASSERT_TRUE(f.until([] { return SpecialReward::find() == nullptr; }, 3.0));
    }
    EXPECT_EQ(Common::akbils(), akbils + 300);
    EXPECT_EQ(Common::coins(), coins + 100);
    // Nothing is left to offer, so the proof is one more request followed by no panel.
    const int calls = f.server.giftCalls;
    SpecialReward::checkAndShow();
    ASSERT_TRUE(f.until([&] { return f.server.giftCalls == calls + 1; }));
    f.frames(10);
    EXPECT_EQ(SpecialReward::find(), nullptr);
}

// Id 0 leaves no taken mark, so the same gift is offered on every check. The three passes grant 0,
// 50 and 50.
TEST(SpecialReward, GiftZeroIsNeverMarkedAndAnUnwatchedAdGrantsNothing) {
    PanelsFixture f;
    bool earn = false;
    // Passes on the current value of earn, so each pass decides whether its advertisement counts
    // as watched.
    GiftAds::showRewarded = [&](std::function<void(bool)> done) { done(earn); };
    f.server.setGift(
        {{"rewardId", 0}, {"amount", 50}, {"type", 1}, {"image", f.server.image("prize.png")}});
    const int akbils = Common::akbils();
    for (bool watched : {false, true, true}) {
        earn = watched;
        SpecialReward::checkAndShow();
        ASSERT_TRUE(f.until([] { return SpecialReward::find() != nullptr; }));
        SpecialReward::find()->onTakeRewardClick();
        // The panel closes after an unwatched advertisement too, and the next check can offer the
        // gift again.
        ASSERT_TRUE(f.until([] { return SpecialReward::find() == nullptr; }, 3.0));
    }
    EXPECT_EQ(Common::akbils(), akbils + 100);
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey(stored_key::specialRewardTaken("0")));
}

TEST(SpecialReward, NoAdSetUpOrABadPictureShowsNothing) {
    PanelsFixture f;
    struct Case {
        std::string image;
        bool adsSetUp;
    };
    // The first row has a good picture and no advertisements; the other three have advertisements
    // and a picture that cannot be used.
    const Case cases[] = {{f.server.image("prize.png"), false},
                          {f.server.image("huge.png"), true},  // wider than 1024
                          {"file:///etc/passwd", true},
                          {f.server.image("missing.png"), true}};
    for (const Case& c : cases) {
        GiftAds::available = [&] { return c.adsSetUp; };
        f.server.setGift({{"rewardId", 3}, {"amount", 10}, {"type", 0}, {"image", c.image}});
        // The call count grows over the cases, so each one is measured from its own start.
        const int before = f.server.giftCalls;
        SpecialReward::checkAndShow();
        if (c.adsSetUp) {
            ASSERT_TRUE(f.until([&] { return f.server.giftCalls == before + 1; }));
        }
        EXPECT_TRUE(f.until([] { return SpecialReward::find() == nullptr; }, 5.0)) << c.image;
        if (!c.adsSetUp) {
            // Without advertisements the check ends before it asks the server.
            EXPECT_EQ(f.server.giftCalls, before);
        }
    }
}

// Both ways of closing start from the same open panel, each in a fresh scene so that the first
// cannot affect the second.
TEST(SpecialReward, RunStartAndNetworkLossCloseTheGiftPanel) {
    for (bool byRun : {true, false}) {
        velimo_test::GameSceneFixture g;
        ScriptedServer server;
        RulesState::current().siteRoot = server.base();
        // Forces the network state, so that the result does not depend on the machine's own
        // connection.
        engine::Network::setReachableForTests(true);
        GiftAds::available = [] { return true; };
        server.setGift(
            {{"rewardId", 5}, {"amount", 10}, {"type", 0}, {"image", server.image("prize.png")}});
        SpecialReward::checkAndShow();
        ASSERT_TRUE(
            velimo_test::pumpUntil(*g.app, [] { return SpecialReward::find() != nullptr; }));
        if (byRun) {
            g.startRun();
        } else {
            auto rules = QuorRules::builtIn();
            rules["rules"]["internetRequiredRemovedAds"] = true;
            // The rules are in place before the checker starts, and the checker before the network
            // goes, so the loss happens under its watch.
            QuorRules::UseDocumentForTests(rules);
            NetChecker::init();
            engine::Network::setReachableForTests(false);
        }
        EXPECT_TRUE(g.until([] { return SpecialReward::find() == nullptr; }, 60 * 7)) << byRun;
        // The override is shared by the whole process; left in place it would reach the next pass
        // and later tests.
        engine::Network::setReachableForTests(std::nullopt);
    }
}

// Every unusable value gives the fallback and does not throw: an empty text with one log line, or
// the caller's colour.
TEST(ServerText, SingleQuoteTextsAndColoursFallBackField_byField) {
    std::vector<std::string> lines;
    engine::Log::setSink([&](engine::Log::Level, std::string_view l) { lines.emplace_back(l); });
    struct Case {
        Json row;
        std::string en;
        std::size_t logLines;
    };
    const Case cases[] = {
        {{{"title", "{'tr':'Ödül','en':'Prize'}"}}, "Prize", 0},
        {{{"title", "{'tr':'Ödül'}"}}, "", 1},   // no English
        {{{"title", "{'en':'Pri"}}, "", 1},      // does not parse
        {{{"title", "['en','Prize']"}}, "", 1},  // not an object
        {{{"title", 7}}, "", 1},                 // not a text
        {Json::object(), "", 1},                 // missing
        {{{"title", "{'en':{'x':1}}"}}, "", 1},  // not a text inside
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that logLines counts that row's messages alone.
        lines.clear();
        EXPECT_EQ(serverText::localized(c.row, "title", "en"), c.en) << c.row.dump();
        EXPECT_EQ(lines.size(), c.logLines) << c.row.dump();
    }
    // Differs from the expected red in the blue channel, so a parsed colour and the fallback
    // cannot be confused.
    const glm::vec4 fallback{1, 0, 1, 1};
    // Six hex digits give the three channels, FF as 1 and 00 as 0; alpha is filled in as 1.
    EXPECT_EQ(serverText::color({{"c", "FF0000"}}, "c", fallback), glm::vec4(1, 0, 0, 1));
    // In turn: digits that are not hex, too few digits, a number in place of a text, and a missing
    // key.
    for (const Json& bad :
         {Json{{"c", "zz0000"}}, Json{{"c", "F00"}}, Json{{"c", 3}}, Json::object()})
        EXPECT_EQ(serverText::color(bad, "c", fallback), fallback) << bad.dump();
    // The sink refers to the local vector, so it has to be removed before the test returns.
    engine::Log::setSink(nullptr);
}
