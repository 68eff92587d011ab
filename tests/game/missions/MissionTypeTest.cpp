/*
 * Pins the number, spelling and total flag of each mission kind in one table, checks the lookups
 * in both directions against it, then checks that input outside the table gives an empty result.
 */
#include "game/missions/MissionType.h"

#include <gtest/gtest.h>

#include <string>

// The names are stored keys and localisation keys: a renamed or renumbered
// kind would lose every player's progress of that kind.
TEST(MissionType, NamesValuesAndTotals) {
    struct Case {
        int value;
        const char* name;
        bool total;
    };
    // Numbers are written out, not taken from the enum, so reordering the enum fails here.
    // headstart, spendCoins and dailyChallenge have neither suffix and are not totals.
    const Case cases[] = {
        {0, "jumpOneRun", false},
        {1, "jumpTotal", true},
        {2, "slideOneRun", false},
        {3, "slideTotal", true},
        {4, "coinOneRun", false},
        {5, "coinTotal", true},
        {6, "scoreOneRun", false},
        {7, "scoreTotal", true},
        {8, "scoreWithoutCoinsOneRun", false},
        {9, "powerupOneRun", false},
        {10, "powerupTotal", true},
        {11, "bootsPUOneRun", false},
        {12, "bootsPUTotal", true},
        {13, "magnetPUOneRun", false},
        {14, "magnetPUTotal", true},
        {15, "flyPUOneRun", false},
        {16, "flyPUTotal", true},
        {17, "doubleScorePUOneRun", false},
        {18, "doubleScorePUTotal", true},
        {19, "shieldPUOneRun", false},
        {20, "shieldPUTotal", true},
        {21, "dodgeBarrierOneRun", false},
        {22, "dodgeBarrierTotal", true},
        {23, "coinWithMagnetOneRun", false},
        {24, "coinWithMagnetTotal", true},
        {25, "headstart", false},
        {26, "spendCoins", false},
        {27, "dailyChallenge", false},
        {28, "tackleOneRun", false},
        {29, "tackleTotal", true},
        {30, "hitWithHelmetOneRun", false},
        {31, "hitWithHelmetTotal", true},
        {32, "mysteryBoxTotal", true},
    };
    // Stops the test before the loop if the table and the count differ, since each row's value is
    // used as an index below.
    ASSERT_EQ(std::size(cases), kMissionTypeCount);
    for (const auto& c : cases) {
        const auto type = static_cast<MissionType>(c.value);
        // Position must equal value: entry 4 has to be coinOneRun.
        EXPECT_EQ(AllMissionTypes()[static_cast<std::size_t>(c.value)], type) << c.name;
        EXPECT_EQ(MissionTypeName(type), c.name);
        // An unknown name gives an empty optional, which compares unequal to the kind, so the
        // check fails without dereferencing anything.
        EXPECT_EQ(MissionTypeFromName(c.name), type) << c.name;
        EXPECT_EQ(IsTotalKind(type), c.total) << c.name;
    }
}

TEST(MissionType, UnknownNamesAndValues) {
    EXPECT_FALSE(MissionTypeFromName("").has_value());
    // A real key in the same "missions" storage, but it holds the level, so it must not parse as a
    // kind.
    EXPECT_FALSE(MissionTypeFromName("currentId").has_value());
    EXPECT_FALSE(MissionTypeFromName("JumpOneRun").has_value());  // names are case-sensitive
    // 33 is one past mysteryBoxTotal (32), and -1 is just below jumpOneRun (0).
    EXPECT_EQ(MissionTypeName(static_cast<MissionType>(33)), "");
    EXPECT_EQ(MissionTypeName(static_cast<MissionType>(-1)), "");
}
