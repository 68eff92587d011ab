#pragma once

#include <functional>
#include <string>

#include "game/missions/MissionInfo.h"

// Where mission completions are announced: the mission banner. Tests may
// put a recorder in their place; useBanner() puts the banner back.
struct MissionEvents {
    // A mission was completed; the argument is its text.
    static inline std::function<void(const std::string& text)> showMissionComplete =
        &MissionInfo::showMissionComplete;
    // The ladder rose; the argument is the new level number (1-based).
    static inline std::function<void(int level)> showMissionSetComplete =
        &MissionInfo::showMissionSetComplete;

    static void useBanner() {
        showMissionComplete = &MissionInfo::showMissionComplete;
        showMissionSetComplete = &MissionInfo::showMissionSetComplete;
    }
};
