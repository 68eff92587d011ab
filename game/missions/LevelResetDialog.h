#pragma once

#include <functional>

// The level reset dialog. Until it lands there is nothing to show.
class LevelResetDialog {
public:
    LevelResetDialog() = delete;
    static void show(const std::function<void()>& action) {
        if (action) action();
    }
};
