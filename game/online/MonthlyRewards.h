#pragma once

#include <functional>

// The monthly prize panel. Until it lands there is never a prize to show.
class MonthlyRewards {
public:
    MonthlyRewards() = delete;
    static void show(const std::function<void()>& next) {
        if (next) next();
    }
};
