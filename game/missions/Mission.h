#pragma once

#include <cstdint>
#include <string>

#include "game/missions/MissionType.h"

// One mission: a counter of MissionProgress::missionData that has to reach a target.
class Mission {
public:
    // Also sets the counter of `type` to 0, so every kind the catalogue uses
    // has an entry.
    Mission(MissionType type, std::int32_t targetValue, bool isTotal);

    MissionType type;
    std::int32_t targetValue;
    bool success = false;  // completion handled; set once, never cleared
    bool isTotal;          // the counter is not cleared at the start of a run

    // The localised text of the type's name with the target as {0}; the name
    // itself when the table has no such label.
    std::string text() const;
    // The counter, or 0 when missionData has no entry for the type.
    std::int32_t currentValue() const;
    bool Check() const;
    // Marks the mission done once it is met: banner, and the target stored as
    // the counter in the "missions" game data.
    void Update();
};
