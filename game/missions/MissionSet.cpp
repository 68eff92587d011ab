/*
 * Treats a level's missions as one group and carries out the mission skip, which lifts a counter
 * to its target and leaves the rise to MissionSets.
 */
#include "game/missions/MissionSet.h"

#include <string>

#include "game/missions/MissionSets.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/UserManager.h"

void MissionSet::Update() {
    for (Mission& m : items) m.Update();
}

bool MissionSet::Check() const {
    for (const Mission& m : items)
        if (!m.Check()) return false;
    return true;
}

void MissionSet::buy(int itemId) {
    if (itemId < 0 || static_cast<std::size_t>(itemId) >= items.size()) return;
    Mission& m = items[static_cast<std::size_t>(itemId)];
    MissionProgress::current().missionData[m.type] = m.targetValue;
    // Stored here as well because m.Update() returns early when the mission's success flag is
    // already set.
    UserManager::setGameData("missions", std::string(MissionTypeName(m.type)), m.targetValue);
    m.Update();
    // Rises only if the set's other missions are met too.
    if (MissionProgress::current().missions) MissionProgress::current().missions->nextSet();
}

const Mission* MissionSet::metMissionOf(MissionType type) const {
    for (const Mission& m : items)
        if (m.type == type && m.Check()) return &m;
    return nullptr;
}
