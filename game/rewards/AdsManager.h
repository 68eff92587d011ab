#pragma once

#include <functional>

// The advertising manager. The interstitial step shows nothing and goes on at once.
class AdsManager {
public:
    AdsManager() = delete;
    static void showInterstitial(const std::function<void()>& action) {
        if (action) action();
    }
};
