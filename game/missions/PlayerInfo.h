#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "game/missions/MissionProgress.h"
#include "game/missions/MissionSets.h"
#include "game/missions/MissionType.h"

// What the play events of a run report to the mission ladder and counters
// (the world's MissionProgress; the run's own figures are RunState's); the
// screens read them. Mission progress is kept in step with the "missions"
// section of the game data; nothing else of it survives a restart.
//
// Main thread only, no locks.
class PlayerInfo {
public:
    PlayerInfo() = delete;

    // Builds the ladder once and loads the stored progress, with no banners.
    static void MissionsInit();
    static void SkinInit();
    static constexpr int kSkinCount = 3;
    // The last level of a power-up's upgrade (the store sells up to it).
    static constexpr int kMaxUpgradeLevel = 6;
    // The stored "selectedSkin"; one outside 0..2 (a runner no one can draw,
    // an intro that never ends) reads as 0 with one line.
    static std::int32_t storedSkin();
    // Loads the level and every counter from the game data, then marks the
    // met missions and rises while the level is met.
    static void syncMissionsData();
    // Back to level 1 with every counter 0, in memory and stored.
    static void restartAllMissions();

    // Play and spending are counted only while a run controller exists.
    static void IncrementMissionData(MissionType type);
    static void addToMissionData(MissionType type, std::int32_t value);
    // Per physics step; a counter whose mission is met in this level keeps its value.
    static void SetMissionData(MissionType type, std::int32_t value);
    static void ResetMissionData(MissionType type);

    // Power-up durations in whole seconds: 10 + 3 per stored upgrade level.
    static std::int32_t GetTimeMagnet();
    static std::int32_t GetTimeScore();
    static std::int32_t GetTimeShield();
    static std::int32_t GetTimeJump();
    static std::int32_t GetTimeFly();

    // Back to the state of a fresh process (with UserManager's document this
    // is a restart, for tests).
    static void ResetForTests();

private:
    static bool metInCurrentLevel(MissionType type);
    static std::int32_t durationFor(const char* upgradeKey);
};
