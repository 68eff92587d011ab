// The first scene's start-up: the one-time clearing, the analytics check,
// the two reminders, the sign-in, then the boot scene.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/AnalyticsSink.h"
#include "engine/platform/Clock.h"
#include "engine/platform/GamesServices.h"
#include "engine/platform/LocalNotifications.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Lang.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;
using Clock = std::chrono::system_clock;

namespace {

// The platform hooks and the notification schedule are process-wide, so both are reset before and
// after a test. A test replaces hooks after construction, which resets them, and before boot(),
// which calls them.
struct FirstScene : GameSceneFixture {
    FirstScene() {
        AnalyticsUtils::resetPlatformForTests();
        engine::LocalNotifications::instance().resetForTests();
    }
    ~FirstScene() {
        AnalyticsUtils::resetPlatformForTests();
        engine::LocalNotifications::instance().resetForTests();
        // Clock::set() would otherwise go on holding the pretended time for later tests.
        engine::Clock::useSystemClock();
    }
    // Loads the first scene and plays until the boot scene is up (the
    // analytics check answers from a worker thread).
    bool boot() {
        app->loadScene("");
        // Waits by real time rather than by a number of frames, since the worker thread needs its
        // time however fast the frames run. False means that the boot scene did not come up.
        return untilWall([] { return engine::SceneManager::ActiveSceneName() == "Splash"; });
    }
};

}  // namespace

TEST(AnalyticsUtils, ClearsEarlierSettingsOnceOnly) {
    FirstScene s;
    SecuredPlayerPrefs::SetInt("leftByAnOldBuild", 7);
    ASSERT_TRUE(s.boot());
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("leftByAnOldBuild"));
    // The marker has to be written after the clearing, or it would be erased with the rest and the
    // next start would clear again.
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("deletePlayerPrefs_1"), 1);

    // The coins are set once the marker exists, so they survive the second start; a repeated
    // clearing would bring them back to the default 0.
    Common::setCoins(40);
    ASSERT_TRUE(s.boot());
    EXPECT_EQ(Common::coins(), 40);
}

TEST(AnalyticsUtils, TwoStartsLeaveTwoRemindersFromTheLaterStart) {
    FirstScene s;
    // A set time makes the fire times exact. With the second start one hour after the first, the
    // day's reminder is due at first + 25 hours and the week's at first + 169 hours.
    const Clock::time_point first = Clock::time_point{} + std::chrono::hours(24 * 20000);
    const Clock::time_point second = first + std::chrono::hours(1);
    engine::Clock::set(first);
    ASSERT_TRUE(s.boot());
    // The second start is a new process: the schedule comes back from the data folder.
    engine::LocalNotifications::instance().resetForTests();
    engine::Clock::set(second);
    ASSERT_TRUE(s.boot());

    auto& n = engine::LocalNotifications::instance();
    // Two and not four: the second start replaces what the first one had left in the data folder.
    ASSERT_EQ(n.scheduled().size(), 2u);
    EXPECT_EQ(n.scheduled()[0].channelId, "channel_one_day");
    EXPECT_EQ(n.scheduled()[0].fireTime, second + std::chrono::hours(24));
    EXPECT_EQ(n.scheduled()[1].channelId, "channel_one_week");
    EXPECT_EQ(n.scheduled()[1].fireTime, second + std::chrono::hours(24 * 7));
    for (const auto& r : n.scheduled()) EXPECT_EQ(r.title, "Velimo");
    EXPECT_EQ(n.scheduled()[0].text, Lang::getText("NOTIF_AFTER_ONE_DAY"));
    EXPECT_EQ(n.scheduled()[1].text, Lang::getText("NOTIF_AFTER_ONE_WEEK"));
    ASSERT_EQ(n.channels().size(), 2u);
    EXPECT_EQ(n.channels()[0].name, "Day Channel");
    EXPECT_EQ(n.channels()[1].name, "Week Channel");
    for (const auto& c : n.channels()) {
        EXPECT_EQ(c.description, "Generic notifications");
        EXPECT_EQ(c.importance, 4);
    }
    // What a desktop scheduler sees later: nothing due yet, then the day's reminder.
    n.resetForTests();
    // After the reset takeDue() has to work from the saved schedule. At 23 hours neither reminder
    // is due; at 25 the one set for 24 hours is handed out, and the one set for 168 stays.
    EXPECT_EQ(n.takeDue(second + std::chrono::hours(23)).size(), 0u);
    const auto due = n.takeDue(second + std::chrono::hours(25));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].channelId, "channel_one_day");
    // Reading the saved schedule once more shows that takeDue() stored the removal and did not
    // merely change its list in memory.
    n.resetForTests();
    ASSERT_EQ(n.scheduled().size(), 1u);  // taken off the kept schedule
    EXPECT_EQ(n.scheduled()[0].channelId, "channel_one_week");
}

TEST(AnalyticsUtils, SignInOutcomes) {
    // Declined: the boot goes on and the identity stays "none".
    {
        FirstScene s;
        // The refusal is set at the games service, with the platform hooks left at their defaults,
        // so the usual sign-in path runs.
        engine::GamesServices::instance().setDeclined(true);
        ASSERT_TRUE(s.boot());
        EXPECT_FALSE(AnalyticsUtils::IsGameCenterAuthenticated);
        EXPECT_EQ(UserManager::userId(), "none");
        EXPECT_EQ(UserManager::username(), "none");
    }
    // Accepted: the account becomes the identity; a sign-out leaves the flag set.
    {
        FirstScene s;
        auto& p = AnalyticsUtils::platform();
        // Answers inside the call itself, so the sign-in has to cope with a result that arrives
        // before authenticate returns.
        p.authenticate = [](AnalyticsUtils::ResultAction done) { done(true); };
        p.localUserName = [] { return std::string("Ayse"); };
        p.localUserId = [] { return std::string("G:1234"); };
        bool signedOut = false;
        p.signOut = [&signedOut] { signedOut = true; };
        ASSERT_TRUE(s.boot());
        EXPECT_TRUE(AnalyticsUtils::IsGameCenterAuthenticated);
        EXPECT_EQ(UserManager::username(), "Ayse");
        EXPECT_EQ(UserManager::userId(), "G:1234");
        AnalyticsUtils::LogOut();
        EXPECT_TRUE(signedOut);
        EXPECT_TRUE(AnalyticsUtils::IsGameCenterAuthenticated);
    }
}

TEST(AnalyticsUtils, UnavailableServicesAndTheOpeningNotification) {
    FirstScene s;
    std::vector<std::string> events;
    bool subscribed = false;
    auto& p = AnalyticsUtils::platform();
    // A negative answer must not hold up the start: the scene still changes to "Splash", isReady
    // stays 0, no message subscription is made and the reason ends up in the log.
    p.checkDependencies = [](std::function<void(bool, std::string)> done) {
        done(false, "missing play services");
    };
    p.logEvent = [&events](const std::string& name, const AnalyticsUtils::Params&) {
        events.push_back(name);
    };
    p.subscribeMessages = [&subscribed](auto) { subscribed = true; };
    // Has to be in place before boot(), which reports the text of the notification that opened the
    // app as an event. That event comes first, although the dependency check failed.
    engine::LocalNotifications::instance().setOpenedFrom(
        engine::LocalNotifications::Notification{"channel_one_day", "Velimo", "Come back!", {}});

    engine::LogCapture log;
    ASSERT_TRUE(s.boot());
    EXPECT_EQ(AnalyticsUtils::isReady.load(), 0);
    EXPECT_FALSE(subscribed);
    EXPECT_EQ(log.count("analytics dependencies unresolved: missing play services"), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "Come back!");
}

TEST(AnalyticsUtils, BootWaitsForTheCheckAnsweredOnAWorkerThread) {
    FirstScene s;
    std::function<void(bool, std::string)> pending;
    // Keeps the callback instead of answering, which leaves the check open for as long as the test
    // wants.
    AnalyticsUtils::platform().checkDependencies = [&pending](auto done) { pending = done; };
    s.app->loadScene("");
    // With the check open for 30 frames the start neither changes the scene nor schedules a
    // reminder, so both steps depend on the answer.
    s.frames(30);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "");
    EXPECT_TRUE(engine::LocalNotifications::instance().scheduled().empty());
    ASSERT_TRUE(pending);
    // join() ends the worker before the test goes on, so no frame runs during the callback. The
    // answer must be kept until the following frames act on it.
    std::thread([&pending] { pending(true, "available"); }).join();
    EXPECT_TRUE(s.untilWall([] { return engine::SceneManager::ActiveSceneName() == "Splash"; }));
    EXPECT_EQ(AnalyticsUtils::isReady.load(), 1);
    EXPECT_EQ(engine::LocalNotifications::instance().scheduled().size(), 2u);
}

TEST(AnalyticsUtils, EventsCarryTheirParametersInOrder) {
    // There is no FirstScene here, so the hooks are reset by hand. The closing reset matters
    // because the logEvent hook refers to the local vector seen, which is gone once the test
    // returns.
    AnalyticsUtils::resetPlatformForTests();
    struct Seen {
        std::string name;
        AnalyticsUtils::Params params;
    };
    std::vector<Seen> seen;
    AnalyticsUtils::platform().logEvent = [&seen](const std::string& n,
                                                  const AnalyticsUtils::Params& p) {
        seen.push_back({n, p});
    };
    AnalyticsUtils::logSendScoreEvent(1200, 3, 41);
    AnalyticsUtils::logCoin(-150);
    AnalyticsUtils::logAkbil(2);
    AnalyticsUtils::logDailyRewardEvent(4);
    AnalyticsUtils::logSimpleEvent("startGame");
    ASSERT_EQ(seen.size(), 5u);
    const AnalyticsUtils::Params score{{"score", 1200}, {"multiplier", 3}, {"jumps", 41}};
    EXPECT_EQ(seen[0].name, "score");
    EXPECT_EQ(seen[0].params, score);
    // The amount keeps its sign, so coins spent are told apart from coins earned.
    EXPECT_EQ(seen[1].params, (AnalyticsUtils::Params{{"amount", -150}}));
    EXPECT_EQ(seen[2].name, "akbil");
    EXPECT_EQ(seen[3].params, (AnalyticsUtils::Params{{"rewardState", 4}}));
    EXPECT_TRUE(seen[4].params.empty());
    AnalyticsUtils::resetPlatformForTests();
}

TEST(AnalyticsUtils, TheLocalAccountIsStableAndOutsideTheGameSettings) {
    FirstScene s;
    // Set before boot(), because the sign-in during the start takes the local account's name from
    // it.
    velimo_test::ScopedEnv name("VELIMO_PLAYER_NAME", std::string("Deniz"));
    ASSERT_TRUE(s.boot());
    EXPECT_TRUE(AnalyticsUtils::IsGameCenterAuthenticated);
    EXPECT_EQ(UserManager::username(), "Deniz");
    const std::string id = UserManager::userId();
    // rfind() with position 0 matches at the very start or not at all, which makes it a prefix
    // test.
    EXPECT_EQ(id.rfind("local-", 0), 0u) << id;
    // Clearing every game setting leaves the platform's identity alone.
    SecuredPlayerPrefs::DeleteAll();
    UserManager::ResetAccountForTests();
    ASSERT_TRUE(s.boot());
    EXPECT_EQ(UserManager::userId(), id);
}

TEST(AnalyticsUtils, EventsAreJsonLinesRotatedAtOneMebibyte) {
    FirstScene s;  // a fresh data folder
    auto& sink = engine::AnalyticsSink::instance();
    AnalyticsUtils::logSendScoreEvent(1200, 3, 41);
    // The byte 0xFF cannot occur in UTF-8, and JSON text has to be valid UTF-8, so it must be
    // replaced before the line is written.
    AnalyticsUtils::logSimpleEvent("bad \xff name");
    {
        std::ifstream in(sink.file());
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        // ordered_json keeps the members as they stand in the file. The default json type would
        // sort them, and the text comparison below would then begin with jumps.
        const auto doc = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(doc["name"], "score");
        EXPECT_EQ(doc["params"].dump(), R"({"score":1200,"multiplier":3,"jumps":41})");
        EXPECT_TRUE(doc["time"].is_string());
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_TRUE(nlohmann::ordered_json::accept(line));  // the bad byte was replaced
    }
    const std::string big(2000, 'x');
    // 700 names of 2000 bytes make 1,400,000 bytes, more than the 1,048,576 of one mebibyte, so a
    // rotation must happen. Both files have to stay within the limit, and the rotated one must be
    // over half full, so that a rotation made too early is noticed.
    for (int i = 0; i < 700; ++i) AnalyticsUtils::logSimpleEvent(big);
    EXPECT_TRUE(std::filesystem::exists(sink.rotatedFile()));
    EXPECT_LE(std::filesystem::file_size(sink.file()), engine::AnalyticsSink::kMaxBytes);
    EXPECT_LE(std::filesystem::file_size(sink.rotatedFile()), engine::AnalyticsSink::kMaxBytes);
    EXPECT_GT(std::filesystem::file_size(sink.rotatedFile()), engine::AnalyticsSink::kMaxBytes / 2);
}

// The reminders speak the stored language from the first scene on (before
// the boot scene applies it), follow a change of it, and stop while the
// notifications switch is off.
TEST(AnalyticsUtils, RemindersFollowTheLanguageAndTheSwitch) {
    FirstScene s;
    // Looks a label up in a given language by switching the global Lang::suffix for the call and
    // putting the previous one back, so the language in use is not disturbed.
    const auto textIn = [](const char* lang, const char* label) {
        const std::string inUse = Lang::suffix;
        Lang::suffix = lang;
        std::string t = Lang::getText(label);
        Lang::suffix = inUse;
        return t;
    };
    // Equal texts in both languages would make the comparisons below prove nothing.
    ASSERT_NE(textIn("en", "NOTIF_AFTER_ONE_DAY"), textIn("tr", "NOTIF_AFTER_ONE_DAY"));
    auto& n = engine::LocalNotifications::instance();
    // Without this marker the start would clear the settings, and the language stored next would
    // be lost before the reminders read it.
    SecuredPlayerPrefs::SetInt(stored_key::kStoreWiped, 1);        // not a first start
    SecuredPlayerPrefs::SetInt(stored_key::kSettingsLanguage, 0);  // English
    Lang::suffix = "tr";                                           // as a fresh process has it
    ASSERT_TRUE(s.boot());
    ASSERT_EQ(n.scheduled().size(), 2u);
    EXPECT_EQ(n.scheduled()[0].text, textIn("en", "NOTIF_AFTER_ONE_DAY"));
    EXPECT_EQ(n.scheduled()[1].text, textIn("en", "NOTIF_AFTER_ONE_WEEK"));

    SecuredPlayerPrefs::SetInt(stored_key::kSettingsLanguage, 1);
    // Called outside a start, it reads the stored language again and replaces the two reminders,
    // so the count stays at two.
    AnalyticsUtils::scheduleReminders();
    ASSERT_EQ(n.scheduled().size(), 2u);
    EXPECT_EQ(n.scheduled()[0].text, textIn("tr", "NOTIF_AFTER_ONE_DAY"));

    SecuredPlayerPrefs::SetInt(stored_key::kNotifSound, 1);  // off
    AnalyticsUtils::scheduleReminders();
    EXPECT_TRUE(n.scheduled().empty());
    // Memory is dropped first, so that the empty list checked last belongs to the second start and
    // not to the call above.
    n.resetForTests();
    ASSERT_TRUE(s.boot());
    EXPECT_TRUE(n.scheduled().empty()) << "a start with the switch off schedules nothing";
}
