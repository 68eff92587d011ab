#pragma once

#include <functional>

// The level information dialog. Until it lands there is nothing to show.
class LevelInfoDialog {
public:
    LevelInfoDialog() = delete;
    static void show(const std::function<void()>& action) {
        if (action) action();
    }
};
