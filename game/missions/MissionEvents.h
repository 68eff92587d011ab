#pragma once

#include <functional>
#include <string>

// Where mission completions are announced. The mission banner sets these
// when it exists; until then a completion is stored but shows nothing.
struct MissionEvents {
    // A mission was completed; the argument is its text.
    static inline std::function<void(const std::string& text)> showMissionComplete;
    // The ladder rose; the argument is the new level number (1-based).
    static inline std::function<void(int level)> showMissionSetComplete;
};
