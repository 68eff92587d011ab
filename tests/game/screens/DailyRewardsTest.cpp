// The daily reward panel: day counting on the local calendar, the table's
// rules, the ticks, doubling by advertisement, the word texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/platform/Clock.h"
#include "engine/platform/LocalAdNetworks.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/frontend/PrefabsCache.h"
#include "game/online/QuorRules.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/screens/AdClip.h"
#include "game/screens/DailyRewards.h"
#include "support/FrontendFixture.h"
#include "support/PrefsTestSupport.h"
#include "support/ScreenLayout.h"

using engine::Clock;
using Json = nlohmann::ordered_json;

namespace {

// Builds the built-in rules with only the DailyRewards part replaced. Entry i gives 100 * (i + 1)
// gold, except that entry 1 gives none, and one akbil when i is odd: day 1 is 100 gold and 0
// akbil, day 2 is 0 and 1, day 7 is 700 and 0. The differing amounts let a test tell from the sum
// which entry was granted.
Json table(int entries, bool continueAfterEnd) {
    Json rewards = Json::array();
    for (int i = 0; i < entries; ++i)
        rewards.push_back({{"title", "DAY_" + std::to_string(i + 1)},
                           {"gold", i == 1 ? 0 : 100 * (i + 1)},
                           {"akbil", i % 2}});
    Json doc = QuorRules::builtIn();
    doc["DailyRewards"] = {{"rewards", rewards}, {"continueAfterEndOfDays", continueAfterEnd}};
    return doc;
}

// Sets up one player's start: fresh preferences, a headless front end, a seven-day table and a
// clock held at 1 March 2026. Tests move the day with onDay(), open the panel with open(), and
// read `continued` to see how often the chain behind the panel went on.
struct Daily {
    velimo_test::FreshPrefs prefs;
    FrontendFixture ui;
    std::vector<std::pair<std::string, AnalyticsUtils::Params>> events;
    int continued = 0;
    Clock::Date day{2026, 3, 1};

    Daily() {
        AnalyticsUtils::resetPlatformForTests();
        // The hook captures this fixture, so the destructor has to reset the platform while
        // `events` still exists.
        AnalyticsUtils::platform().logEvent = [this](const std::string& n,
                                                     const AnalyticsUtils::Params& p) {
            events.emplace_back(n, p);
        };
        QuorRules::useDocumentForTests(table(7, true));
        Profile::current().wordOfTheDay = "notConnected";
        Profile::current().wordSucceed = false;
        Clock::set(Clock::localTime(day));
    }
    // The clock, rules, advertisement state, analytics and profile set here are process-wide; left
    // as they are, they would leak into the next test or the next round of a loop.
    ~Daily() {
        Clock::useSystemClock();
        QuorRules::ResetForTests();
        AdsManager::instance.reset();
        AdsManager::rewardedResultAction = nullptr;
        engine::LocalAdNetworks::resetControls();
        AnalyticsUtils::resetPlatformForTests();
        Profile::current().wordOfTheDay = "notConnected";
        Profile::current().wordSucceed = false;
    }
    void onDay(int offset) {
        // Counts in steps of 24 hours from noon. A clock change of an hour moves the time to 11:00
        // or 13:00 but not the date, which it could do if the count started near midnight.
        Clock::set(Clock::localTime(day, 12) + std::chrono::hours(24 * offset));
    }
    // Opens the day's panel (if due) and returns it.
    DailyRewards* open() {
        // The callback only counts. The half second that follows gives a panel with nothing to
        // grant the time to close itself, in which case the result is null.
        DailyRewards::show([this] { ++continued; });
        ui.app.runFor(0.5);
        return PrefabsCache::isLive(DailyRewards::m_instance) ? DailyRewards::m_instance.get()
                                                              : nullptr;
    }
    void closePanel() {
        if (DailyRewards* p = DailyRewards::m_instance.get()) p->onCloseClicked();
        ui.app.runFor(0.5);
    }
};

}  // namespace

// countDay() returns the index of the reward due, or -1 when none is, and stores the number of
// consecutive days. When a reward is due, the stored count is the index plus one.
TEST(DailyRewards, DayCountingOnTheLocalCalendar) {
    Daily d;
    struct Step {
        int day;  // days after the first start
        int index;
        int storedCount;
        const char* what;
    };
    // The steps build on one another and cannot be reordered. Day 2 repeated gives -1 and leaves
    // the count at 3; day 4 after day 2 has a gap and starts over at index 0. Going back from day
    // 5 to day 4 gives -1 and clears the count, so day 5 then begins again at index 0 and not at
    // 2.
    const Step steps[] = {
        {0, 0, 1, "first start"},     {1, 1, 2, "next day"},
        {2, 2, 3, "the day after"},   {2, -1, 3, "again the same day"},
        {4, 0, 1, "a day skipped"},   {5, 1, 2, "the next day"},
        {4, -1, 0, "clock set back"}, {5, 0, 1, "the following day"},
    };
    for (const Step& s : steps) {
        d.onDay(s.day);
        EXPECT_EQ(DailyRewards::countDay(), s.index) << s.what;
        EXPECT_EQ(SecuredPlayerPrefs::GetInt(DailyRewards::kCountKey), s.storedCount) << s.what;
    }
    // The last step is five days after 1 March; the date is stored as month, day, year.
    EXPECT_EQ(SecuredPlayerPrefs::GetString(DailyRewards::kDayKey), "03/06/2026");
    // Late at night and early in the morning are different days, whatever the hours between.
    d.onDay(0);
    // Only two hours lie between the two starts, yet the second must count as the next day. The
    // first comes weeks after the last stored day, so it restarts the count at 1.
    Clock::set(Clock::localTime({2026, 4, 1}, 23));
    DailyRewards::countDay();
    Clock::set(Clock::localTime({2026, 4, 2}, 1));
    EXPECT_EQ(SecuredPlayerPrefs::GetInt(DailyRewards::kCountKey), 1);
    EXPECT_EQ(DailyRewards::countDay(), 1);
    // Across a year's end, and a stored date this build did not write.
    Clock::set(Clock::localTime({2026, 12, 31}));
    DailyRewards::countDay();
    Clock::set(Clock::localTime({2027, 1, 1}));
    EXPECT_EQ(DailyRewards::countDay(), 1);
    // Read as 2 January, this date would lie after the clock's 1 January and give -1 like a clock
    // set back. The expected 0 shows that an unknown format counts as a first start.
    SecuredPlayerPrefs::SetString(DailyRewards::kDayKey, "2027-01-02");
    EXPECT_EQ(DailyRewards::countDay(), 0);
}

// Follows a first start from the grant to the close. The reward is already in the balance while
// the panel is still open; closing it only lets the chain go on.
TEST(DailyRewards, FirstStartGrantsTodayTicksAndGoesOnAfterClosing) {
    Daily d;
    const int coins = Common::coins(), akbils = Common::akbils();
    DailyRewards* p = d.open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Common::coins(), coins + 100);
    EXPECT_EQ(Common::akbils(), akbils);
    ASSERT_FALSE(d.events.empty());
    EXPECT_EQ(d.events.front().first, "dailyReward");
    EXPECT_EQ(d.events.front().second, (AnalyticsUtils::Params{{"rewardState", 0}}));
    // The slot of the current day shows TODAY in place of its title from the table, while the next
    // one keeps its own.
    EXPECT_EQ(p->dailyRewardItems[0]->dayText->text(), Lang::getText("TODAY"));
    EXPECT_EQ(p->dailyRewardItems[1]->dayText->text(), Lang::getText("DAY_2"));
    EXPECT_TRUE(p->dailyRewardItems[0]->doneIcon->activeSelf());
    EXPECT_FALSE(p->dailyRewardItems[1]->doneIcon->activeSelf());
    // Day 2 of this table has no gold: only its akbil shows.
    EXPECT_FALSE(p->dailyRewardItems[1]->goldGroup->activeSelf());
    EXPECT_TRUE(p->dailyRewardItems[1]->akbilGroup->activeSelf());
    // The chain waits for the close and then goes on exactly once; a second call would start
    // whatever follows the panel twice.
    EXPECT_EQ(d.continued, 0);
    d.closePanel();
    EXPECT_EQ(d.continued, 1);
    EXPECT_FALSE(PrefabsCache::isLive(DailyRewards::m_instance));
    // A second start the same day: no panel, the chain goes on at once.
    DailyRewards::show([&d] { ++d.continued; });
    EXPECT_EQ(d.continued, 2);
    EXPECT_FALSE(PrefabsCache::isLive(DailyRewards::m_instance));
}

TEST(DailyRewards, TicksAppearOneAfterAnother) {
    Daily d;
    // The first two days are only counted, without a panel, so the panel on the third has three
    // ticks to show.
    for (int day = 0; day < 3; ++day) {
        d.onDay(day);
        if (day < 2) {
            DailyRewards::countDay();
            continue;
        }
        DailyRewards::show(nullptr);
    }
    DailyRewards* p = DailyRewards::m_instance.get();
    ASSERT_NE(p, nullptr);
    d.ui.app.step();
    auto scale = [p](int i) {
        return p->dailyRewardItems[i]->doneIcon->transform().localScale().x;
    };
    // At 0.31 s the first tick is nearly full size and the third has hardly begun; 0.6 s later the
    // third has grown too. Ticks that all started together would fail the middle check.
    d.ui.app.runFor(0.31);
    EXPECT_GT(scale(0), 0.9f);
    EXPECT_LT(scale(2), 0.05f);
    d.ui.app.runFor(0.6);
    EXPECT_GT(scale(2), 0.9f);
    // The fourth day has not been reached, so its tick stays switched off and is not merely scaled
    // to nothing.
    EXPECT_FALSE(p->dailyRewardItems[3]->doneIcon->activeSelf());
}

TEST(DailyRewards, AfterTheLastDayAndAnEmptyTable) {
    struct Case {
        int entries;
        bool continueAfterEnd;
        int day;          // 1-based day of consecutive play
        int grantedGold;  // -1: no panel stays open
    };
    // With continueAfterEndOfDays the last entry repeats, so days 8 and 9 both give 700. Without
    // it the table starts over: day 8 gives day 1's 100 gold and day 9 gives day 2's 0, where the
    // panel still opens.
    const Case cases[] = {
        {7, true, 8, 700}, {7, true, 9, 700}, {7, false, 8, 100},
        {7, false, 9, 0},  {0, true, 1, -1},  {-1, true, 1, -1},  // no "DailyRewards" object at all
    };
    for (const Case& c : cases) {
        Daily d;
        // An entry count of -1 stands for a missing object: the table is first built empty, then
        // the whole key is removed.
        Json doc = table(std::max(0, c.entries), c.continueAfterEnd);
        if (c.entries < 0) doc.erase("DailyRewards");
        QuorRules::useDocumentForTests(doc);
        // Counts the days before the tested one and leaves that one to open(). For day 8 these are
        // offsets 0 to 6, and the panel opens at offset 7; for day 1 the loop does not run.
        for (int day = 0; day < c.day - 1; ++day) {
            d.onDay(day);
            DailyRewards::countDay();
        }
        d.onDay(c.day - 1);
        // Read after the earlier days were counted, so the difference below belongs to the opened
        // panel alone.
        const int coins = Common::coins(), akbils = Common::akbils();
        DailyRewards* p = d.open();
        if (c.grantedGold < 0) {
            // Nothing to grant: the panel closes by itself and the chain goes on.
            EXPECT_EQ(p, nullptr) << c.entries;
            EXPECT_EQ(d.continued, 1);
            EXPECT_EQ(Common::coins(), coins);
            EXPECT_EQ(Common::akbils(), akbils);
            continue;
        }
        ASSERT_NE(p, nullptr) << c.day;
        EXPECT_EQ(Common::coins() - coins, c.grantedGold) << c.day << " " << c.continueAfterEnd;
    }
}

// Plays the same second day twice, once with an advertisement watched to its end and once with one
// skipped. The plain reward must stand in both; only the watched one adds it a second time.
TEST(DailyRewards, WatchingDoublesAndASkippedAdvertisementAddsNothing) {
    for (const engine::AdFill fill : {engine::AdFill::Fill, engine::AdFill::Skip}) {
        Daily d;
        engine::LocalAdNetworks::setFill(fill, engine::AdFill::NoFill);
        AdClip::install();
        AdsManager::attach(*engine::GameObject::Create("QuorRules"), QuorRules::builtIn()["Ads"]);
        d.onDay(0);
        DailyRewards::countDay();
        d.onDay(1);  // entry 1: 200 gold... of the built-in-like table: 0 gold, 1 akbil
        QuorRules::useDocumentForTests(table(7, true));
        // Day 2 carries no gold, so the doubling can be seen only in the akbils: one from opening
        // the panel, one more from the advertisement. The coins must not move in either round.
        const int coins = Common::coins(), akbils = Common::akbils();
        DailyRewards* p = d.open();
        ASSERT_NE(p, nullptr);
        // open() has run for half a second, which is too short for the load; the button must not
        // take a tap until there is something to play.
        EXPECT_FALSE(p->watchVideoButton->interactable);  // the advertisement is still loading
        d.ui.app.runFor(1.0);
        ASSERT_TRUE(p->watchVideoButton->interactable);
        EXPECT_EQ(Common::akbils(), akbils + 1);
        p->onWatchVideoClicked();
        // Long enough for the clip to run and its result to reach the panel in both rounds.
        d.ui.app.runFor(8.0);
        const bool doubled = fill == engine::AdFill::Fill;
        EXPECT_EQ(Common::akbils(), akbils + (doubled ? 2 : 1)) << engine::adFillName(fill);
        EXPECT_EQ(Common::coins(), coins);
        bool logged = false;
        // Searches the whole log because the grant on opening has already put its own event there.
        for (const auto& e : d.events) logged = logged || e.first == "dailyRewardMulitply";
        EXPECT_EQ(logged, doubled);
        // Doubled: the panel closed and the chain went on; skipped: it stays open.
        EXPECT_EQ(PrefabsCache::isLive(DailyRewards::m_instance), !doubled);
        EXPECT_EQ(d.continued, doubled ? 1 : 0);
    }
}

// The heading's text and its visibility are checked apart: with "notConnected" the label is still
// set, but its object is switched off and the word is left empty.
TEST(DailyRewards, WordOfTheDayTexts) {
    struct Case {
        const char* word;
        bool succeed;
        const char* label;
        const char* shown;
        bool headed;  // the heading shows
    };
    const Case cases[] = {
        {"notConnected", false, "WORD_OF_THE_DAY", "", false},
        {"SİMİT", false, "WORD_OF_THE_DAY", "SİMİT", true},
        {"SİMİT", true, "WORD_OF_THE_DAY_COMPLETED", "SİMİT", true},
    };
    for (const Case& c : cases) {
        Daily d;
        // The profile is filled in before open(), replacing the values from the fixture's
        // constructor, so the panel already finds them when it is built.
        Profile::current().wordOfTheDay = c.word;
        Profile::current().wordSucceed = c.succeed;
        DailyRewards* p = d.open();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->wordOfTheDayResultText->text(), Lang::getText(c.label)) << c.word;
        EXPECT_EQ(p->wordOfTheDayText->text(), c.shown) << c.word;
        EXPECT_EQ(p->wordOfTheDayResultText->gameObject().activeSelf(), c.headed) << c.word;
    }
}

// On each screen the title, the seven days, the word and the buttons are on
// screen, apart and inside the panel, each day's coin and amount inside its
// slot; lying, CLOSE takes a tap.
TEST(DailyRewards, LaysOutOnEachScreenAndTakesATapLying) {
    using velimo_test::boundsOf;
    using velimo_test::inkOf;
    using velimo_test::within;
    Daily d;
    Profile::current().wordOfTheDay = "BAGEL";
    // The panel is opened upright and then kept open through the sizes below, so the layout has to
    // follow a change of screen and not only be right when it is built.
    engine::Screen::setSize(540, 960);
    d.ui.app.runFor(0.1);
    DailyRewards* p = d.open();
    ASSERT_NE(p, nullptr);
    // A box, or a left-aligned amount's drawn extent.
    auto rectOf = [](engine::GameObject& go) {
        const auto* rt = go.GetComponent<engine::RectTransform>();
        engine::UiRect r = rt->screenBounds();
        // Shrinks the box to the share the text really fills: text 50 wide in a rect of 200 keeps
        // a quarter of the screen width. The ratio needs no conversion from rect units to pixels.
        // The cap at 1 never widens the box, and the width test avoids dividing by zero.
        if (const auto* text = go.GetComponent<engine::Text>(); text && rt->rect().width > 0.0f)
            r.width *= std::min(text->preferredWidth() / rt->rect().width, 1.0f);
        return r;
    };
    for (const glm::ivec2 size : {glm::ivec2{540, 960}, glm::ivec2{960, 540},
                                  glm::ivec2{2400, 1080}, glm::ivec2{1024, 768}}) {
        engine::Screen::setSize(size.x, size.y);
        // Gives the layout a few frames to settle at the new size before anything is measured.
        d.ui.app.runFor(0.05);
        std::vector<velimo_test::ScreenPart> parts = {
            {"DAILY_REWARDS", inkOf("DAILY_REWARDS")},
            {"DAILY_REWARDS_INFO", inkOf("DAILY_REWARDS_INFO")},
            {"WordOfTheDayResultText", inkOf("WordOfTheDayResultText")},
            {"WordOfTheDayText", inkOf("WordOfTheDayText")},
            {"WatchVideoButton", boundsOf("WatchVideoButton")},
            {DailyRewards::kCloseButton, boundsOf(DailyRewards::kCloseButton)},
        };
        // The day slots join the same list as the title and the buttons, so the check for overlaps
        // covers slot against slot as well as slot against text.
        for (const auto& item : p->dailyRewardItems) {
            engine::GameObject& slot = item->gameObject();
            const engine::UiRect r = rectOf(slot);
            parts.push_back({slot.name(), r});
            // Both groups are measured on each slot, whether or not that day's table entry has an
            // amount for them.
            for (engine::GameObject* g : {item->goldGroup.get(), item->akbilGroup.get()})
                for (const auto& child : g->children())
                    EXPECT_TRUE(within(rectOf(*child), r))
                        << child->name() << " of " << slot.name() << " at " << size.x;
        }
        velimo_test::expectOnScreenAndApart(parts, size);
        const engine::UiRect panel = boundsOf("Inside");
        for (const auto& part : parts)
            EXPECT_TRUE(within(part.r, panel)) << part.name << " at " << size.x;
    }
    // The loop ended at 1024 x 768, so the lying size is set again and the button measured only
    // after the layout has followed; an older position could miss it.
    engine::Screen::setSize(960, 540);
    d.ui.app.runFor(0.05);
    // Goes through the input path instead of calling onCloseClicked(), so a button that is covered
    // or misplaced fails here.
    d.ui.app.tap(boundsOf(DailyRewards::kCloseButton).center());
    d.ui.app.runFor(0.5);
    EXPECT_EQ(d.continued, 1);
    EXPECT_FALSE(PrefabsCache::isLive(DailyRewards::m_instance));
    // The screen size outlives the fixture, so it is put back for the tests that follow.
    engine::Screen::setSize(720, 1280);
}

// A rules document granting more than the server may (or a number that is
// no 32-bit integer, which would wrap) grants nothing of that amount.
TEST(DailyRewards, AnAmountPastTheGrantBoundGrantsNothing) {
    // The first value is the largest 32-bit integer. The second is 2^32 + 100 and would look like
    // a plausible 100 if it were cut to 32 bits. The third would take coins away.
    for (const Json& gold : {Json(2147483647), Json(4294967396ll), Json(-100)}) {
        Daily d;
        Json doc = table(7, true);
        doc["DailyRewards"]["rewards"][0]["gold"] = gold;
        // Entry 0 normally has no akbil; the 2 shows that refusing the gold does not cancel the
        // rest of the day's reward.
        doc["DailyRewards"]["rewards"][0]["akbil"] = 2;
        QuorRules::useDocumentForTests(doc);
        const int coins = Common::coins(), akbils = Common::akbils();
        ASSERT_NE(d.open(), nullptr) << gold;
        EXPECT_EQ(Common::coins(), coins) << gold;
        EXPECT_EQ(Common::akbils(), akbils + 2) << gold;  // the day's other amount stands
        d.closePanel();
    }
}
