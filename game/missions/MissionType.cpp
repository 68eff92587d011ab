/*
 * Maps mission kinds to their names and back, and lists them all in value order. Everything rests
 * on the enum values running from 0 without gaps, so that a value doubles as an index into both
 * tables.
 */
#include "game/missions/MissionType.h"

namespace {

// Entry i names the kind with value i. A missing entry would still compile and leave an empty name
// at the end, so the enum, the count and this list change together.
constexpr std::array<std::string_view, kMissionTypeCount> kNames = {
    "jumpOneRun",          "jumpTotal",          "slideOneRun",
    "slideTotal",          "coinOneRun",         "coinTotal",
    "scoreOneRun",         "scoreTotal",         "scoreWithoutCoinsOneRun",
    "powerupOneRun",       "powerupTotal",       "bootsPUOneRun",
    "bootsPUTotal",        "magnetPUOneRun",     "magnetPUTotal",
    "flyPUOneRun",         "flyPUTotal",         "doubleScorePUOneRun",
    "doubleScorePUTotal",  "shieldPUOneRun",     "shieldPUTotal",
    "dodgeBarrierOneRun",  "dodgeBarrierTotal",  "coinWithMagnetOneRun",
    "coinWithMagnetTotal", "headstart",          "spendCoins",
    "dailyChallenge",      "tackleOneRun",       "tackleTotal",
    "hitWithHelmetOneRun", "hitWithHelmetTotal", "mysteryBoxTotal",
};

constexpr std::array<MissionType, kMissionTypeCount> makeAll() {
    std::array<MissionType, kMissionTypeCount> all{};
    for (std::size_t i = 0; i < kMissionTypeCount; ++i)
        all[i] = static_cast<MissionType>(static_cast<std::int32_t>(i));
    return all;
}

constexpr std::array<MissionType, kMissionTypeCount> kAll = makeAll();

}  // namespace

const std::array<MissionType, kMissionTypeCount>& AllMissionTypes() {
    return kAll;
}

std::string_view MissionTypeName(MissionType type) {
    const auto i = static_cast<std::int32_t>(type);
    // Values read from outside may not be valid kinds, so the range is checked before the value is
    // used as an index.
    if (i < 0 || i >= static_cast<std::int32_t>(kMissionTypeCount)) return {};
    return kNames[static_cast<std::size_t>(i)];
}

std::optional<MissionType> MissionTypeFromName(std::string_view name) {
    // The match is exact and case-sensitive; an empty string finds nothing because no kind has an
    // empty name.
    for (std::size_t i = 0; i < kMissionTypeCount; ++i)
        if (kNames[i] == name) return kAll[i];
    return std::nullopt;
}

bool IsTotalKind(MissionType type) {
    // A value outside the enum has an empty name and therefore gives false.
    return MissionTypeName(type).find("Total") != std::string_view::npos;
}
