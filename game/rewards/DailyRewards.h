#pragma once

#include <functional>

// The daily reward panel. Until it lands there is never a reward due.
class DailyRewards {
public:
    DailyRewards() = delete;
    static void show(const std::function<void()>& next) {
        if (next) next();
    }
};
