#pragma once

#include <cstdint>
#include <vector>

#include "game/missions/MissionSet.h"

// The ladder of 30 levels. One instance, owned by the world's MissionProgress::missions.
class MissionSets {
public:
    // Builds the whole catalogue, level 1 first; every kind it uses gets a
    // counter of 0 in MissionProgress::missionData.
    MissionSets();

    std::vector<MissionSet> items;
    std::int32_t currentMissionSet = 0;  // 0-based; level number and multiplier are this + 1

    // Update on the current level, then nextSet().
    void Update();
    // nextSet(), then the current level.
    MissionSet& getCurrentMissionSet();
    MissionSet& currentSet() { return items[static_cast<std::size_t>(currentMissionSet)]; }
    // Rises one level per met level. Each rise zeroes every counter (totals
    // too), stores the new level and sets the score multiplier. The last level
    // never rises.
    void nextSet();
    // Before a run: the unmet one-run counters of the current level start
    // again from 0 (in memory only).
    void resetOneMissions();
};
