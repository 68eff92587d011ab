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

    // What the missions learn from the run and tell its screen. The run
    // controller and the run screen install these when they come up, so the
    // model never includes them; empty means no run (and no screen) yet.
    static inline std::function<bool()> runExists;           // a run controller is alive
    static inline std::function<bool()> runIsRunning;        // ... and its run is under way
    static inline std::function<void(int level)> showLevel;  // the run screen's level label

    static void useBanner() {
        showMissionComplete = &MissionInfo::showMissionComplete;
        showMissionSetComplete = &MissionInfo::showMissionSetComplete;
    }
};
