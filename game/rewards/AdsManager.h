#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Sequence.h"

namespace engine {
class GameObject;
class RewardedAd;
}  // namespace engine

// Rewarded advertisements over the two networks: the first serves the
// ordinary and the special advertisement, the second a rewarded video when
// the first has none loaded. Which exist, and their ids, come from the rules'
// "Ads" object; without it there is no ad manager and nothing is offered.
// Every request ends in one bool for the caller: true only when the reward
// was earned. Main thread only.
class AdsManager : public engine::Component {
public:
    using RewardedResultAction = std::function<void(bool)>;
    using Json = nlohmann::ordered_json;

    static inline engine::WorldRef<AdsManager> instance;
    // One pending callback for every kind; a second request replaces it.
    static inline RewardedResultAction rewardedResultAction;
    // Each world keeps its own (two simulations in one process).
    static inline const bool perWorld_ = engine::perWorld(rewardedResultAction);

    Json json;  // the "Ads" object
    std::shared_ptr<engine::RewardedAd> rewardedAd, specialRewardedAd;

    // Safe without an ad manager.
    static bool isRewardedReady();
    static void showRewarded(RewardedResultAction _action);
    static bool isSpecialRewardedReady();
    static void showSpecialRewarded(RewardedResultAction _action);
    // Screens pass through it on their way out of a run; it shows nothing.
    static void showInterstitial(const std::function<void()>& _action) {
        if (_action) _action();
    }

    // Attaches the ad manager to the rules holder for this "Ads" object, or
    // hands an existing one the new object.
    static AdsManager* attach(engine::GameObject& holder, const Json& ads);

    void Awake() override;
    void Start() override;
    void Update() override;

    void RequestRewardBasedVideo();
    void RequestSpecialRewardBasedVideo();

private:
    engine::Sequence specialControlLoop();
    static void deliver(bool outcome);
    bool rewardedActive() const;
    bool specialActive() const;
    bool useSpecialAsRewarded() const;
    bool specialLoaded() const;
    const Json* section(const char* name) const;
    std::string text(std::initializer_list<const char*> path) const;

    bool wasFocused_ = true;
};
