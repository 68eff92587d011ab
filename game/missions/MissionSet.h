#pragma once

#include <vector>

#include "game/missions/Mission.h"

// One level of the ladder: three missions in display order.
class MissionSet {
public:
    MissionSet() = default;
    explicit MissionSet(std::vector<Mission> missions) : items(std::move(missions)) {}

    std::vector<Mission> items;

    void Update();
    // True when every mission is met (an empty set counts as met).
    bool Check() const;
    // The mission skip: completes the mission at `itemId` (0 to 2) at once and
    // lets the ladder advance. An index outside the set does nothing.
    void buy(int itemId);
    // The first mission of `type` in this set that is met, if any.
    const Mission* metMissionOf(MissionType type) const;
};
