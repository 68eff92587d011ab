#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/World.h"
#include "game/missions/MissionSets.h"
#include "game/missions/MissionType.h"

// The player's mission ladder and counters, and the power-up durations they
// earn, as one world holds them: kept in step with the "missions" section of
// the profile's game data. A context of the world, so each simulation has
// its own; PlayerInfo is what reads and writes it.
struct MissionProgress {
    std::int32_t defaultValue = 10;   // base power-up duration, seconds
    std::int32_t incrementValue = 3;  // seconds added per upgrade level
    std::int32_t selectedSkinIndex = 0;
    // Whether completions show their banners: false until MissionsInit is done.
    bool showMissionsMenu = false;
    // Built once by MissionsInit; null before.
    std::unique_ptr<MissionSets> missions;
    std::map<MissionType, std::int32_t> missionData;

    static MissionProgress& current() { return engine::World::get().context<MissionProgress>(); }
};
