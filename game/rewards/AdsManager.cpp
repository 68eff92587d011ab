/*
 * Loads rewarded advertisements as the settings in json direct and reports how each showing ended.
 * attach() fills json, which Start() needs for the app ids, the active flags and the first
 * requests. The show methods put the caller's action into one static slot shared by ordinary and
 * special ads; the ad callbacks empty it through deliver(), so the first outcome counts and later
 * ones find nothing. Fresh ads are requested from callbacks, on return to the foreground and, for
 * special ads, from a timed loop.
 */
#include "game/rewards/AdsManager.h"

#include <string>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/AdNetworks.h"
#include "game/profile/AnalyticsUtils.h"

// The pointer leads into json, so it must not be kept across an attach(), which replaces the
// document.
const AdsManager::Json* AdsManager::section(const char* name) const {
    if (!json.is_object()) return nullptr;
    const auto it = json.find(name);
    return it != json.end() && it->is_object() ? &*it : nullptr;
}

// Walks one level per key; a missing key, a non-object on the way or a final value that is not a
// string gives "".
std::string AdsManager::text(std::initializer_list<const char*> path) const {
    const Json* at = &json;
    for (const char* key : path) {
        if (!at->is_object()) return {};
        const auto it = at->find(key);
        if (it == at->end()) return {};
        at = &*it;
    }
    return at->is_string() ? at->get<std::string>() : std::string();
}

namespace {
// Only a JSON true counts: a missing section, the number 1 or the text "true" all read as off.
bool flag(const nlohmann::ordered_json* obj, const char* key) {
    if (!obj) return false;
    const auto it = obj->find(key);
    return it != obj->end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

bool AdsManager::rewardedActive() const {
    return flag(section("rewarded"), "active");
}
bool AdsManager::specialActive() const {
    return flag(section("specialRewarded"), "active");
}
bool AdsManager::useSpecialAsRewarded() const {
    return flag(section("specialRewarded"), "useAsRewarded");
}
bool AdsManager::specialLoaded() const {
    return specialRewardedAd && specialRewardedAd->isLoaded();
}

// Reuses a component already on the holder, so a second call replaces its settings instead of
// adding another manager. Ads created earlier stay until their next request.
AdsManager* AdsManager::attach(engine::GameObject& holder, const Json& ads) {
    AdsManager* m = holder.GetComponent<AdsManager>();
    if (!m) m = holder.AddComponent<AdsManager>();
    m->json = ads;
    instance = m;
    return m;
}

void AdsManager::Awake() {
    instance = this;
}

void AdsManager::Start() {
    engine::rewardedAdNetwork().initialize(text({"androidMainAppId"}));
    engine::videoAdNetwork().initialize(text({"interstitial", "orvel", "androidAppId"}));
    if (rewardedActive()) RequestRewardBasedVideo();
    // Asking once lets the second network start loading its placement.
    engine::videoAdNetwork().isReady(text({"rewarded", "orvel", "placementName"}));
    if (specialActive()) {
        RequestSpecialRewardBasedVideo();
        startSequence(specialControlLoop());
    }
}

void AdsManager::Update() {
    // Back in the foreground: the advertisements may have gone stale meanwhile.
    const engine::App* app = engine::App::current();
    // Without a current App the game counts as focused. The requests below run only on the change
    // from unfocused to focused, so wasFocused_ is updated after the test.
    const bool focused = !app || app->focused();
    if (focused && !wasFocused_) {
        RequestRewardBasedVideo();
        RequestSpecialRewardBasedVideo();
    }
    wasFocused_ = focused;
}

// The slot is emptied before the action runs, because the action may start another showing and
// store a new one, which clearing afterwards would wipe. When a reward is followed by a close, the
// action gets true and the later false finds the slot empty.
void AdsManager::deliver(bool outcome) {
    if (!rewardedResultAction) return;
    RewardedResultAction action = std::move(rewardedResultAction);
    rewardedResultAction = nullptr;
    action(outcome);
}

void AdsManager::RequestRewardBasedVideo() {
    rewardedAd =
        engine::rewardedAdNetwork().createRewardedAd(text({"rewarded", "google", "androidAppId"}));
    // The callbacks hold a Ref and test it, so one that arrives after the component is gone still
    // delivers its outcome but requests nothing.
    engine::Ref<AdsManager> self(this);
    auto again = [self] {
        if (self) self->RequestRewardBasedVideo();
    };
    rewardedAd->onUserEarnedReward = [again] {
        AnalyticsUtils::logSimpleEvent("rewarded_google");
        deliver(true);
        again();
    };
    // Reports false only when no reward came first; either way a replacement is requested, since
    // each ad object serves one showing.
    rewardedAd->onAdClosed = [again] {
        deliver(false);
        again();
    };
    rewardedAd->onAdFailedToShow = [again] {
        deliver(false);
        again();
    };
    rewardedAd->load();
}

void AdsManager::RequestSpecialRewardBasedVideo() {
    specialRewardedAd = engine::rewardedAdNetwork().createRewardedAd(
        text({"specialRewarded", "google", "androidAppId"}));
    engine::Ref<AdsManager> self(this);
    specialRewardedAd->onUserEarnedReward = [self] {
        AnalyticsUtils::logSimpleEvent("special_rewarded_google");
        deliver(true);
        // The spent one is replaced at once; the control loop would also do it.
        if (self) self->RequestSpecialRewardBasedVideo();
    };
    // No new request here, unlike the ordinary ad: the control loop replaces the special one once
    // it finds it not loaded.
    specialRewardedAd->onAdClosed = [] { deliver(false); };
    specialRewardedAd->onAdFailedToShow = [] { deliver(false); };
    specialRewardedAd->load();
}

engine::Sequence AdsManager::specialControlLoop() {
    for (;;) {
        // Read again on every pass, so settings replaced by attach() count from the next wait. No
        // numeric retryTimer means 30 seconds; 45 waits 45, and 0 is raised to 0.5.
        float wait = 30.0f;
        if (const Json* s = section("specialRewarded"))
            if (const auto it = s->find("retryTimer"); it != s->end() && it->is_number())
                wait = it->get<float>();
        // A zero or negative timer would spin within one frame.
        co_await engine::WaitReal(wait > 0.5f ? wait : 0.5f);
        if (specialRewardedAd && !specialRewardedAd->isLoaded()) RequestSpecialRewardBasedVideo();
    }
}

// Follows the order of showRewarded(): the loaded ad first, then the video network's placement.
// The active flag of "rewarded" switches off both.
bool AdsManager::isRewardedReady() {
    AdsManager* m = instance.get();
    if (!m || !m->rewardedActive()) return false;
    if (m->rewardedAd && m->rewardedAd->isLoaded()) return true;
    return engine::videoAdNetwork().isReady(m->text({"rewarded", "orvel", "placementName"}));
}

bool AdsManager::isSpecialRewardedReady() {
    AdsManager* m = instance.get();
    return m && m->specialActive() && m->specialLoaded();
}

// The action is stored before any check because deliver() can only reach it through the slot. When
// nothing can be shown it gets false inside this call, so the caller must be ready for it before
// the call returns. Sources are tried in order: the special ad if the settings allow it, the
// ordinary ad, then the video network.
void AdsManager::showRewarded(RewardedResultAction _action) {
    rewardedResultAction = std::move(_action);
    AdsManager* m = instance.get();
    if (!m || !m->rewardedActive()) {
        deliver(false);
        return;
    }
    if (m->useSpecialAsRewarded() && m->specialLoaded()) {
        m->specialRewardedAd->show();
        return;
    }
    if (m->rewardedAd && m->rewardedAd->isLoaded()) {
        m->rewardedAd->show();
        return;
    }
    const std::string placement = m->text({"rewarded", "orvel", "placementName"});
    auto& video = engine::videoAdNetwork();
    if (!video.isReady(placement)) {
        deliver(false);
        return;
    }
    // Captures nothing and answers through the static slot, so it does not depend on this
    // component still existing. Only Finished earns the reward; Skipped and Failed both deliver
    // false and differ in the log alone.
    video.show(placement, [](engine::VideoResult result) {
        switch (result) {
            case engine::VideoResult::Finished:
                AnalyticsUtils::logSimpleEvent("rewarded_orvel");
                engine::Log::debug("Video completed - Offer a reward to the player");
                deliver(true);
                break;
            case engine::VideoResult::Skipped:
                engine::Log::warning("Video was skipped - Do NOT reward the player");
                deliver(false);
                break;
            case engine::VideoResult::Failed:
                engine::Log::error("Video failed to show");
                deliver(false);
                break;
        }
    });
}

// Has no second source: unless a special ad is active and loaded, the action gets false before
// this returns.
void AdsManager::showSpecialRewarded(RewardedResultAction _action) {
    rewardedResultAction = std::move(_action);
    AdsManager* m = instance.get();
    if (m && m->specialActive() && m->specialLoaded())
        m->specialRewardedAd->show();
    else
        deliver(false);
}
