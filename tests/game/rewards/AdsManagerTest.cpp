// The ad manager over the two local networks: readiness, which advertisement
// is shown, and one outcome per request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/LocalAdNetworks.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/rewards/AdsManager.h"
#include "game/screens/AdClip.h"
#include "support/PrefsTestSupport.h"
#include "support/UiFixture.h"

using engine::AdFill;
using engine::LocalAdNetworks;
using Json = nlohmann::ordered_json;

namespace {

// The switches are patched into a fixed document. "replace" needs a member that already exists, so
// both "active" flags are written in the text; "add" creates useAsRewarded, which is not there.
Json adsObject(bool rewardedActive = true, bool specialActive = true, bool useAsRewarded = false) {
    return Json::parse(
               R"({"androidMainAppId": "app", "interstitial": {"orvel": {"androidAppId": "game"}},
        "rewarded": {"active": true, "google": {"androidAppId": "unit"}, "orvel": {"placementName": "video"}},
        "specialRewarded": {"active": true, "google": {"androidAppId": "special"}, "retryTimer": 2,
                            "waitForNextAdTime": 600}})")
        .patch(Json::array(
            {{{"op", "replace"}, {"path", "/rewarded/active"}, {"value", rewardedActive}},
             {{"op", "replace"}, {"path", "/specialRewarded/active"}, {"value", specialActive}},
             {{"op", "add"},
              {"path", "/specialRewarded/useAsRewarded"},
              {"value", useAsRewarded}}}));
}

// An app with fresh prefs, chosen fills for the first and second network, and a record of
// analytics events and callback results. The manager, its pending callback and the network
// controls are static, so they are cleared on the way in and on the way out.
struct Ads {
    velimo_test::FreshPrefs prefs;
    UiFixture ui;
    std::vector<std::string> events;
    int calls = 0;
    bool outcome = false;

    // `ads` null: a rules document without "Ads".
    Ads(const Json& ads, AdFill first, AdFill second) {
        AnalyticsUtils::resetPlatformForTests();
        // The hook holds `this`, so the destructor has to reset the platform before `events` goes
        // away.
        AnalyticsUtils::platform().logEvent =
            [this](const std::string& n, const AnalyticsUtils::Params&) { events.push_back(n); };
        LocalAdNetworks::resetControls();
        // Fills and the clip view are set before the manager is attached, because attaching starts
        // the first loads. The second of running time below then lets them finish, so a test
        // begins with their results known.
        LocalAdNetworks::setFill(first, second);
        AdClip::install();
        AdsManager::instance.reset();
        AdsManager::rewardedResultAction = nullptr;
        if (!ads.is_null()) AdsManager::attach(*engine::GameObject::Create("QuorRules"), ads);
        ui.app.runFor(1.0);  // the loads take half a second
    }
    ~Ads() {
        AdsManager::instance.reset();
        AdsManager::rewardedResultAction = nullptr;
        LocalAdNetworks::resetControls();
        AnalyticsUtils::resetPlatformForTests();
    }
    // Counting calls beside the outcome tells "answered false" from "not answered", since both
    // leave `outcome` false. The result points at this fixture and must not outlive it.
    AdsManager::RewardedResultAction callback() {
        return [this](bool r) {
            ++calls;
            outcome = r;
        };
    }
    // Plays the clip out (or until it is gone).
    void watch() { ui.app.runFor(LocalAdNetworks::timing().clipSeconds + 2.0); }
    bool has(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

}  // namespace

// With no manager attached, the static calls must still answer: the rewarded requests with false,
// the interstitial by running its continuation.
TEST(AdsManager, WithoutAnAdsMemberNothingIsOffered) {
    Ads a(Json(), AdFill::Fill, AdFill::Fill);
    EXPECT_FALSE(AdsManager::isRewardedReady());
    EXPECT_FALSE(AdsManager::isSpecialRewardedReady());
    AdsManager::showRewarded(a.callback());
    EXPECT_EQ(a.calls, 1);  // before it returned
    EXPECT_FALSE(a.outcome);
    AdsManager::showSpecialRewarded(a.callback());
    EXPECT_EQ(a.calls, 2);
    bool passed = false;
    AdsManager::showInterstitial([&] { passed = true; });
    EXPECT_TRUE(passed);
}

TEST(AdsManager, InactiveRewardedIsNeverReadyEvenWhenLoaded) {
    Ads a(adsObject(/*rewardedActive=*/false), AdFill::Fill, AdFill::Fill);
    // A direct request loads the advertisement in spite of the switch. The assertion below makes
    // sure of that, so the refusal can only come from the flag. Neither the filled second network
    // nor the special advertisement steps in.
    AdsManager::instance->RequestRewardBasedVideo();
    a.ui.app.runFor(1.0);
    ASSERT_TRUE(AdsManager::instance->rewardedAd->isLoaded());
    EXPECT_FALSE(AdsManager::isRewardedReady());
    AdsManager::showRewarded(a.callback());
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.outcome);
    EXPECT_FALSE(LocalAdNetworks::instance().clipShowing());
}

TEST(AdsManager, RewardThenCloseCallsBackOnceWithTrue) {
    Ads a(adsObject(), AdFill::Fill, AdFill::Fill);
    ASSERT_TRUE(AdsManager::isRewardedReady());
    AdsManager::showRewarded(a.callback());
    a.ui.app.step();
    EXPECT_TRUE(LocalAdNetworks::instance().clipShowing());
    EXPECT_NE(engine::GameObject::Find(AdClip::kObjectName), nullptr);
    // Nothing is reported while the clip plays. Reward and close are two events, yet they must add
    // up to one call.
    EXPECT_EQ(a.calls, 0);
    a.watch();
    EXPECT_FALSE(LocalAdNetworks::instance().clipShowing());
    EXPECT_EQ(a.calls, 1);
    EXPECT_TRUE(a.outcome);
    EXPECT_TRUE(a.has("rewarded_google"));
    // A new advertisement is loaded for the next request.
    a.ui.app.runFor(1.0);
    EXPECT_TRUE(AdsManager::isRewardedReady());
}

TEST(AdsManager, ClosedEarlyFailedToShowAndAReplacedCallbackAllGiveFalse) {
    struct Case {
        const char* what;
        AdFill fill;
    };
    for (const Case c :
         {Case{"skipped", AdFill::Skip}, Case{"fails to show", AdFill::FailToShow}}) {
        // The second network has no fill, so a fallback can't hide the failure. Both fills still
        // count as loaded; they go wrong only when shown.
        Ads a(adsObject(), c.fill, AdFill::NoFill);
        ASSERT_TRUE(AdsManager::isRewardedReady()) << c.what;
        AdsManager::showRewarded(a.callback());
        a.watch();
        EXPECT_EQ(a.calls, 1) << c.what;
        EXPECT_FALSE(a.outcome) << c.what;
        EXPECT_FALSE(a.has("rewarded_google")) << c.what;
    }
    // The player's close button, and a second request replacing the first's callback.
    Ads a(adsObject(), AdFill::Fill, AdFill::NoFill);
    int firstCalls = 0;
    // The replaced callback is dropped without being told anything, so firstCalls stays 0 and only
    // the second request hears the false.
    AdsManager::showRewarded([&](bool) { ++firstCalls; });
    AdsManager::showRewarded(a.callback());
    a.ui.app.runFor(1.0);
    engine::GameObject* close = engine::GameObject::Find(AdClip::kCloseButton);
    ASSERT_NE(close, nullptr);
    a.ui.tap(close);
    a.ui.app.step();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.outcome);
}

TEST(AdsManager, NoFillOnTheFirstNetworkFallsBackToTheSecond) {
    Ads a(adsObject(), AdFill::NoFill, AdFill::Fill);
    // Makes sure that readiness comes from the second network alone.
    ASSERT_FALSE(AdsManager::instance->rewardedAd->isLoaded());
    EXPECT_TRUE(AdsManager::isRewardedReady());
    {
        // The braces end this capture before the next one starts, so each counts only its own
        // video's line.
        engine::LogCapture log;
        AdsManager::showRewarded(a.callback());
        a.watch();
        EXPECT_EQ(a.calls, 1);
        EXPECT_TRUE(a.outcome);
        EXPECT_TRUE(a.has("rewarded_orvel"));
        EXPECT_EQ(log.count("Video completed - Offer a reward to the player"), 1);
    }
    // Skipping the second network's video.
    LocalAdNetworks::setFill(AdFill::NoFill, AdFill::Skip);
    // The video loaded earlier has been used up; this gives the next one, with the new fill, time
    // to load.
    a.ui.app.runFor(1.0);
    engine::LogCapture log;
    AdsManager::showRewarded(a.callback());
    a.watch();
    EXPECT_EQ(a.calls, 2);
    EXPECT_FALSE(a.outcome);
    EXPECT_EQ(log.count("Video was skipped - Do NOT reward the player"), 1);
}

TEST(AdsManager, NeitherNetworkFilledIsNotReadyAndGivesFalse) {
    Ads a(adsObject(), AdFill::NoFill, AdFill::NoFill);
    EXPECT_FALSE(AdsManager::isRewardedReady());
    AdsManager::showRewarded(a.callback());
    // Answered within the call, with no frame run in between.
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.outcome);
    EXPECT_FALSE(LocalAdNetworks::instance().clipShowing());
}

TEST(AdsManager, SpecialAdvertisementAsRewardedAndItsControlLoop) {
    // With useAsRewarded set, an ordinary rewarded request spends the special advertisement first
    // and leaves the ordinary one loaded.
    Ads a(adsObject(true, true, /*useAsRewarded=*/true), AdFill::Fill, AdFill::Fill);
    ASSERT_TRUE(AdsManager::isSpecialRewardedReady());
    AdsManager::showRewarded(a.callback());
    a.watch();
    EXPECT_EQ(a.calls, 1);
    EXPECT_TRUE(a.outcome);
    EXPECT_TRUE(a.has("special_rewarded_google"));
    EXPECT_FALSE(a.has("rewarded_google"));  // the ordinary one was not used
    EXPECT_TRUE(AdsManager::instance->rewardedAd->isLoaded());

    // A special advertisement that failed to load comes back through the loop.
    LocalAdNetworks::setFill(AdFill::NoFill, AdFill::NoFill);
    // Asking again while neither network fills replaces the ready advertisement with a failed
    // load. Only the fill is changed afterwards, with no new request, so the recovery has to come
    // from the loop: at most 2 s to the next try and half a second to load, within the 3 s given.
    AdsManager::instance->RequestSpecialRewardBasedVideo();
    a.ui.app.runFor(1.0);
    EXPECT_FALSE(AdsManager::isSpecialRewardedReady());
    LocalAdNetworks::setFill(AdFill::Fill, AdFill::Fill);
    a.ui.app.runFor(3.0);  // retryTimer 2 s, then the load
    EXPECT_TRUE(AdsManager::isSpecialRewardedReady());
}

TEST(AdsManager, BackInTheForegroundBothAdvertisementsAreRequestedAnew) {
    Ads a(adsObject(/*rewardedActive=*/false, /*specialActive=*/false), AdFill::Fill, AdFill::Fill);
    EXPECT_EQ(AdsManager::instance->rewardedAd, nullptr);  // nothing asked for while inactive
    a.ui.app.setFocus(false);
    // A frame between the two changes lets the app notice the loss of focus before it returns.
    a.ui.app.step();
    a.ui.app.setFocus(true);
    a.ui.app.runFor(1.0);
    // Whatever the flags say, as the platform's resume does.
    ASSERT_NE(AdsManager::instance->rewardedAd, nullptr);
    // Loading and offering are separate: the resume fills both advertisements, while readiness
    // still follows the switch.
    ASSERT_NE(AdsManager::instance->specialRewardedAd, nullptr);
    EXPECT_TRUE(AdsManager::instance->rewardedAd->isLoaded());
    EXPECT_FALSE(AdsManager::isRewardedReady());  // still switched off
}
