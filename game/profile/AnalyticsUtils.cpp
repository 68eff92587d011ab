/*
 * Boots the platform services and passes the game's events on to them. Start() launches Boot(),
 * which clears old stored data once, waits for the dependency check, sets up the reminders, then
 * signs in and loads the splash scene. Events, sign-in and messages go through the functions in
 * platform(), which can be swapped as a set, while notifications and the clock are called
 * directly. The check's answer reaches Boot() through isReady: -1 is unanswered, 0 unavailable, 1
 * available.
 */
#include "game/profile/AnalyticsUtils.h"

#include <chrono>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/AnalyticsSink.h"
#include "engine/platform/Clock.h"
#include "engine/platform/GamesServices.h"
#include "engine/platform/LocalNotifications.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"

namespace {

constexpr const char* kClearedKey = stored_key::kStoreWiped;
constexpr int kImportanceHigh = 4;

AnalyticsUtils::Platform desktopPlatform() {
    AnalyticsUtils::Platform p;
    p.checkDependencies = [](std::function<void(bool, std::string)> done) {
        engine::AnalyticsSink::instance().checkDependencies(std::move(done));
    };
    p.logEvent = [](const std::string& name, const AnalyticsUtils::Params& params) {
        engine::AnalyticsSink::instance().log(name, params);
    };
    // The desktop has no push messaging: nothing ever arrives.
    p.subscribeMessages = [](std::function<void(const std::string&)>) {};
    p.authenticate = [](AnalyticsUtils::ResultAction done) {
        engine::GamesServices::instance().authenticate(std::move(done));
    };
    p.localUserName = [] { return engine::GamesServices::instance().userName(); };
    p.localUserId = [] { return engine::GamesServices::instance().userId(); };
    p.signOut = [] { engine::GamesServices::instance().signOut(); };
    return p;
}

}  // namespace

// Made on first use and returned by reference, so assigning to the result changes what later calls
// run.
AnalyticsUtils::Platform& AnalyticsUtils::platform() {
    static Platform p = desktopPlatform();
    return p;
}

void AnalyticsUtils::resetPlatformForTests() {
    platform() = desktopPlatform();
    engine::AnalyticsSink::instance().resetForTests();
    engine::GamesServices::instance().resetForTests();
    IsGameCenterAuthenticated = false;
    isReady = -1;
}

void AnalyticsUtils::logSimpleEvent(const std::string& _event) {
    platform().logEvent(_event, {});
}

void AnalyticsUtils::logSendScoreEvent(std::int32_t _score, std::int32_t multiplier,
                                       std::int32_t _jumps) {
    platform().logEvent("score",
                        {{"score", _score}, {"multiplier", multiplier}, {"jumps", _jumps}});
}

void AnalyticsUtils::logCoin(std::int32_t _coin) {
    platform().logEvent("coin", {{"amount", _coin}});
}

void AnalyticsUtils::logAkbil(std::int32_t _akbil) {
    platform().logEvent("akbil", {{"amount", _akbil}});
}

void AnalyticsUtils::logDailyRewardEvent(std::int32_t _rewardState) {
    platform().logEvent("dailyReward", {{"rewardState", _rewardState}});
}

void AnalyticsUtils::AuthGamecenter(ResultAction _action) {
    // The action moves into the callback because the answer may come after this function has
    // returned.
    platform().authenticate([action = std::move(_action)](bool ok) {
        if (ok) {
            // Name, id and flag are set before the action runs, so the action already sees the
            // signed-in user. It also runs after a failed sign-in, with false.
            UserManager::setUsername(platform().localUserName());
            UserManager::setUserId(platform().localUserId());
            IsGameCenterAuthenticated = true;
            engine::Log::info("games services: signed in");
        } else {
            engine::Log::info("games services: sign-in failed");
        }
        if (action) action(ok);
    });
}

void AnalyticsUtils::LogOut() {
    platform().signOut();
}

void AnalyticsUtils::Awake() {
    // Boot() runs on this component and ends by loading another scene, so its object has to
    // outlive the scene change.
    engine::DontDestroyOnLoad(&gameObject());
}

void AnalyticsUtils::Start() {
    startSequence(Boot());
}

void AnalyticsUtils::clearOnce() {
    if (SecuredPlayerPrefs::HasKey(kClearedKey)) return;
    // Whatever an earlier build stored goes, once.
    SecuredPlayerPrefs::DeleteAll();
    // Written after DeleteAll(), which would otherwise remove the mark as well and cause another
    // wipe at the next start.
    SecuredPlayerPrefs::SetInt(kClearedKey, 1);
}

void AnalyticsUtils::setUpNotifications() {
    auto& n = engine::LocalNotifications::instance();
    // When a notification opened the app, its text becomes the name of the logged event.
    if (auto opened = n.openedFrom()) logSimpleEvent(opened->text);
    scheduleReminders();
}

void AnalyticsUtils::scheduleReminders() {
    auto& n = engine::LocalNotifications::instance();
    // Cancelling first keeps repeated calls from piling up reminders, and it means the early
    // return below leaves none scheduled. Each call therefore moves the two reminders to one day
    // and one week from now.
    n.cancelAll();
    // Here, not only in the first scene: the autoplay demo starts past it.
    n.registerChannel({"channel_one_day", "Day Channel", "Generic notifications", kImportanceHigh});
    n.registerChannel(
        {"channel_one_week", "Week Channel", "Generic notifications", kImportanceHigh});
    // A stored 1 means off; an absent key or another value leaves the reminders on. HasKey comes
    // first because reading an absent key would mark it present for the process.
    if (SecuredPlayerPrefs::HasKey(stored_key::kNotifSound) &&
        SecuredPlayerPrefs::GetInt(stored_key::kNotifSound) == 1)
        return;  // switched off in the settings
    // In the player's language: the first scene runs before the boot scene
    // applies it, so the stored choice is read here.
    const std::string inUse = Lang::suffix;
    // Lang::suffix is shared, so it is changed only while the two texts are fetched and put back
    // at the end. A stored 1 gives "tr", another stored value "en", and without the key the suffix
    // in use stays.
    if (SecuredPlayerPrefs::HasKey(stored_key::kSettingsLanguage))
        Lang::suffix = SecuredPlayerPrefs::GetInt(stored_key::kSettingsLanguage) == 1 ? "tr" : "en";
    // Taken once, so both reminders count from the same moment, 24 and 168 hours on.
    const auto start = engine::Clock::now();
    using std::chrono::hours;
    n.schedule(
        {"channel_one_day", "Velimo", Lang::getText("NOTIF_AFTER_ONE_DAY"), start + hours(24)});
    n.schedule({"channel_one_week", "Velimo", Lang::getText("NOTIF_AFTER_ONE_WEEK"),
                start + hours(24 * 7)});
    Lang::suffix = inUse;
}

engine::Sequence AnalyticsUtils::Boot() {
    // Comes before the reminders, which read their sound and language settings from the store this
    // may wipe.
    clearOnce();

    // A platform's check may answer on a worker thread; the answer only writes the flag.
    isReady = -1;
    platform().checkDependencies([](bool available, std::string status) {
        checkStatus_ = std::move(status);  // published by the flag's store below
        isReady = available ? 1 : 0;
    });
    // Either answer ends the wait, so unavailable analytics do not stop the boot. checkStatus_ is
    // read only after the flag has been seen to change.
    auto known = engine::WaitUntil([] { return isReady.load() >= 0; });
    co_await known;
    if (isReady == 0) engine::Log::debug("analytics dependencies unresolved: " + checkStatus_);
    if (isReady == 1)
        platform().subscribeMessages([](const std::string& sender) {
            engine::Log::debug("Received a new message from: " + sender);
        });

    setUpNotifications();
    // The result is ignored on purpose of flow: the splash scene loads whether or not the sign-in
    // worked.
    AuthGamecenter([](bool) { engine::SceneManager::LoadScene(scene_name::kSplash); });
}
