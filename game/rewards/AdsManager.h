#pragma once

#include <functional>

// The advertising manager. No advertising network is wired in yet: no
// rewarded advertisement is ever ready, and asking for one ends at once
// without a reward. The interstitial step shows nothing and goes on at once.
class AdsManager {
public:
    AdsManager() = delete;
    using RewardedResultAction = std::function<void(bool)>;

    static bool isRewardedReady() { return false; }
    // The callback hears true only when the reward was earned.
    static void showRewarded(const RewardedResultAction& action) {
        if (action) action(false);
    }
    static void showInterstitial(const std::function<void()>& action) {
        if (action) action();
    }
};
