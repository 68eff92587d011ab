#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The mission kinds. A value's name is also the key its progress is stored
// under in the "missions" game data and the localisation key of its text, so
// names and values never change.
enum class MissionType : std::int32_t {
    jumpOneRun = 0,
    jumpTotal = 1,
    slideOneRun = 2,
    slideTotal = 3,
    coinOneRun = 4,
    coinTotal = 5,
    scoreOneRun = 6,
    scoreTotal = 7,
    scoreWithoutCoinsOneRun = 8,
    powerupOneRun = 9,
    powerupTotal = 10,
    bootsPUOneRun = 11,
    bootsPUTotal = 12,
    magnetPUOneRun = 13,
    magnetPUTotal = 14,
    flyPUOneRun = 15,
    flyPUTotal = 16,
    doubleScorePUOneRun = 17,
    doubleScorePUTotal = 18,
    shieldPUOneRun = 19,
    shieldPUTotal = 20,
    dodgeBarrierOneRun = 21,
    dodgeBarrierTotal = 22,
    coinWithMagnetOneRun = 23,
    coinWithMagnetTotal = 24,
    headstart = 25,  // reserved: nothing produces it
    spendCoins = 26,
    dailyChallenge = 27,
    tackleOneRun = 28,
    tackleTotal = 29,
    hitWithHelmetOneRun = 30,
    hitWithHelmetTotal = 31,
    mysteryBoxTotal = 32,  // reserved: nothing produces it
};

inline constexpr std::size_t kMissionTypeCount = 33;

// Every kind in value order: the order in which counters are reset, stored and loaded.
const std::array<MissionType, kMissionTypeCount>& AllMissionTypes();

// The stored and localisation name of a kind; "" for a value outside the enumeration.
std::string_view MissionTypeName(MissionType type);

// The kind with this exact name, if any.
std::optional<MissionType> MissionTypeFromName(std::string_view name);

// Whether the kind's name contains "Total": such counters are written to the
// game data whenever they change.
bool IsTotalKind(MissionType type);
