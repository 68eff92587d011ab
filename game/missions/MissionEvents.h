#pragma once

#include <functional>
#include <string>

// Where mission completions are announced: the mission banner, which
// installs itself as both (MissionInfo). Tests may put a recorder in their
// place; useBanner() puts the banner back.
struct MissionEvents {
    // A mission was completed; the argument is its text.
    static inline std::function<void(const std::string& text)> showMissionComplete;
    // The ladder rose; the argument is the new level number (1-based).
    static inline std::function<void(int level)> showMissionSetComplete;
    // The banner's pair, kept for useBanner().
    static inline std::function<void(const std::string& text)> bannerMissionComplete;
    static inline std::function<void(int level)> bannerMissionSetComplete;

    // What the missions learn from the run and tell its screen. The run
    // controller and the run screen install these when they come up, so the
    // model never includes them; empty means no run (and no screen) yet.
    static inline std::function<bool()> runExists;     // a run controller is alive
    static inline std::function<bool()> runIsRunning;  // ... and its run is under way
    // The missions menu stops the run's clock while it is up (the pause menu
    // also marks the run paused), puts the run's speed back when it closes,
    // and the pause menu's continue starts the run screen's resume countdown.
    static inline std::function<void(bool pauseMenu)> pauseRun;
    static inline std::function<void()> restoreRunSpeed;
    static inline std::function<void()> resumeRun;

    static void useBanner() {
        showMissionComplete = bannerMissionComplete;
        showMissionSetComplete = bannerMissionSetComplete;
    }
};
