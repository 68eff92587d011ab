#pragma once

#include <functional>

// The two prize panels the server can open at the start of the game scene:
// the monthly prizes, then the gift. Until they land there is never a prize
// or a gift to show.
class MonthlyRewards {
public:
    MonthlyRewards() = delete;
    static void show(const std::function<void()>& next) {
        if (next) next();
    }
};

// The gift panel and its banner.
class SpecialReward {
public:
    SpecialReward() = delete;
    static void checkAndShow() {}
    static void hide() {}
};
