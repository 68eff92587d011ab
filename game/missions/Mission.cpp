#include "game/missions/Mission.h"

#include "game/missions/MissionEvents.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"

Mission::Mission(MissionType type_, std::int32_t targetValue_, bool isTotal_)
    : type(type_), targetValue(targetValue_), isTotal(isTotal_) {
    MissionProgress::current().missionData[type] = 0;
}

std::string Mission::text() const {
    const std::string_view key = MissionTypeName(type);
    // A label missing from the table shows as its key rather than as nothing.
    if (!Lang::hasLabel(key)) return std::string(key);
    return Lang::getText(key, {targetValue});
}

std::int32_t Mission::currentValue() const {
    const auto it = MissionProgress::current().missionData.find(type);
    return it == MissionProgress::current().missionData.end() ? 0 : it->second;
}

bool Mission::Check() const {
    return currentValue() >= targetValue;
}

void Mission::Update() {
    if (success || !Check()) return;
    success = true;
    if (MissionProgress::current().showMissionsMenu && MissionEvents::showMissionComplete)
        MissionEvents::showMissionComplete(text());
    // The target, not the possibly larger counter: that is what "met" needs.
    UserManager::setGameData("missions", std::string(MissionTypeName(type)), targetValue);
}
