/*
 * Compares the mission ladder built by MissionSets with a table written out by hand, then checks
 * how a mission gets its count and its text. A Mission holds a kind, a target and a success flag,
 * while the counts live in the shared missionData map of MissionProgress::current(). Building a
 * MissionSets writes to that map, so each test begins with a fresh fixture. Texts depend on two
 * more pieces of shared state, the Lang table and Lang::suffix.
 */
#include "game/missions/MissionSets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/profile/Lang.h"
#include "support/MissionsFixture.h"

using velimo_test::MissionsFixture;

namespace {

constexpr bool T = true;   // a total: kept over runs
constexpr bool R = false;  // one run

// The kind is kept as its name, so the table also pins the names that serve as storage and text
// keys.
struct Want {
    const char* type;
    int target;
    bool isTotal;
};
// `number` counts from 1 as players see it, so level 1 is found at index 0 of the ladder.
struct Level {
    int number;
    Want missions[3];
};

// The whole ladder, as players see it.
const Level kLadder[] = {
    {1, {{"coinTotal", 100, T}, {"scoreTotal", 1000, T}, {"powerupTotal", 2, T}}},
    {2, {{"coinOneRun", 200, R}, {"jumpTotal", 25, T}, {"bootsPUTotal", 2, T}}},
    {3, {{"scoreWithoutCoinsOneRun", 500, R}, {"slideTotal", 30, T}, {"spendCoins", 2000, T}}},
    {4, {{"dailyChallenge", 1, T}, {"dodgeBarrierTotal", 20, T}, {"scoreOneRun", 3000, R}}},
    {5, {{"coinTotal", 500, T}, {"jumpOneRun", 30, R}, {"scoreTotal", 10000, T}}},
    {6, {{"doubleScorePUOneRun", 2, R}, {"magnetPUTotal", 3, T}, {"tackleTotal", 10, T}}},
    {7, {{"flyPUTotal", 3, T}, {"powerupOneRun", 5, R}, {"coinOneRun", 500, R}}},
    {8, {{"tackleOneRun", 5, R}, {"coinWithMagnetTotal", 100, T}, {"shieldPUOneRun", 2, R}}},
    {9, {{"hitWithHelmetTotal", 5, T}, {"doubleScorePUTotal", 5, T}, {"slideOneRun", 20, R}}},
    {10, {{"scoreOneRun", 10000, R}, {"powerupTotal", 5, T}, {"dodgeBarrierOneRun", 20, R}}},
    {11, {{"scoreWithoutCoinsOneRun", 2500, R}, {"slideTotal", 50, T}, {"coinTotal", 2500, T}}},
    {12, {{"dailyChallenge", 1, T}, {"dodgeBarrierTotal", 50, T}, {"bootsPUTotal", 5, T}}},
    {13, {{"tackleOneRun", 10, R}, {"coinWithMagnetTotal", 250, T}, {"doubleScorePUOneRun", 2, R}}},
    {14, {{"magnetPUOneRun", 2, R}, {"slideOneRun", 30, R}, {"coinOneRun", 1000, R}}},
    {15, {{"scoreTotal", 100000, T}, {"flyPUTotal", 5, T}, {"tackleOneRun", 15, R}}},
    {16, {{"powerupOneRun", 10, R}, {"bootsPUOneRun", 3, R}, {"dodgeBarrierOneRun", 30, R}}},
    {17, {{"scoreWithoutCoinsOneRun", 5000, R}, {"spendCoins", 4000, T}, {"magnetPUTotal", 10, T}}},
    {18, {{"flyPUOneRun", 3, R}, {"tackleOneRun", 20, R}, {"hitWithHelmetOneRun", 3, R}}},
    {19, {{"doubleScorePUTotal", 10, T}, {"magnetPUOneRun", 3, R}, {"shieldPUTotal", 10, T}}},
    {20, {{"scoreTotal", 200000, T}, {"jumpOneRun", 50, R}, {"powerupTotal", 25, T}}},
    {21, {{"tackleTotal", 25, T}, {"spendCoins", 7000, T}, {"coinWithMagnetTotal", 500, T}}},
    {22, {{"dodgeBarrierTotal", 100, T}, {"shieldPUOneRun", 3, R}, {"hitWithHelmetTotal", 10, T}}},
    {23, {{"doubleScorePUOneRun", 5, R}, {"magnetPUTotal", 15, T}, {"bootsPUTotal", 15, T}}},
    {24, {{"flyPUTotal", 15, T}, {"jumpTotal", 200, T}, {"dailyChallenge", 1, T}}},
    {25, {{"coinTotal", 5000, T}, {"scoreOneRun", 100000, R}, {"dodgeBarrierOneRun", 40, R}}},
    {26,
     {{"slideOneRun", 50, R}, {"scoreTotal", 500000, T}, {"scoreWithoutCoinsOneRun", 10000, R}}},
    {27, {{"spendCoins", 12000, T}, {"bootsPUOneRun", 5, R}, {"tackleTotal", 50, T}}},
    {28, {{"jumpOneRun", 100, R}, {"flyPUOneRun", 3, R}, {"hitWithHelmetOneRun", 5, R}}},
    {29, {{"dodgeBarrierOneRun", 50, R}, {"tackleOneRun", 30, R}, {"scoreOneRun", 150000, R}}},
    {30, {{"dailyChallenge", 1, T}, {"powerupOneRun", 20, R}, {"coinOneRun", 2000, R}}},
};

}  // namespace

TEST(MissionCatalogue, EveryLevelInOrder) {
    MissionsFixture fx;
    const MissionSets ladder;
    // This has to stop the test on failure, since the loop below indexes the ladder by the table's
    // level numbers.
    ASSERT_EQ(ladder.items.size(), std::size(kLadder));
    EXPECT_EQ(ladder.currentMissionSet, 0);
    for (const Level& level : kLadder) {
        const MissionSet& set = ladder.items[static_cast<std::size_t>(level.number - 1)];
        // Exactly three missions must be there before the inner loop indexes them.
        ASSERT_EQ(set.items.size(), 3u) << "level " << level.number;
        for (int i = 0; i < 3; ++i) {
            const Mission& m = set.items[static_cast<std::size_t>(i)];
            const Want& w = level.missions[i];
            EXPECT_EQ(MissionTypeName(m.type), w.type) << "level " << level.number << " #" << i;
            EXPECT_EQ(m.targetValue, w.target) << "level " << level.number << " #" << i;
            EXPECT_EQ(m.isTotal, w.isTotal) << "level " << level.number << " #" << i;
            EXPECT_FALSE(m.success);
        }
    }
}

// Check() is never asked about a kind without a counter: building the ladder
// creates one, at 0, for every kind it uses and for no other.
TEST(MissionCatalogue, BuildingCreatesTheCountersItUses) {
    MissionsFixture fx;
    // A leftover count of 77 shows that building also sets existing counters back to 0, rather
    // than just adding the absent ones.
    MissionProgress::current().missionData[MissionType::coinTotal] = 77;
    const MissionSets ladder;
    // A set keeps each kind once, however often the ladder repeats it: dailyChallenge appears on
    // levels 4, 12, 24 and 30 but needs a single counter.
    std::set<std::string> used;
    for (const Level& level : kLadder)
        for (const Want& w : level.missions) used.insert(w.type);
    std::set<std::string> created;
    for (const auto& [type, value] : MissionProgress::current().missionData) {
        created.insert(std::string(MissionTypeName(type)));
        EXPECT_EQ(value, 0) << MissionTypeName(type);
    }
    // Equal sets rule out both a kind without a counter and a counter no level asks for.
    EXPECT_EQ(created, used);
    // These two kinds exist but are on no level. The sum is 0 only if neither has a counter.
    EXPECT_EQ(created.count("headstart") + created.count("mysteryBoxTotal"), 0u);
}

// The mission is const, yet its answers change, because currentValue() and Check() look up the
// shared counter on each call. With a target of 25, a count of 24 is not met and 25 is: reaching
// the target is enough.
TEST(MissionCatalogue, MissionReadsItsCounter) {
    MissionsFixture fx;
    const Mission m(MissionType::jumpTotal, 25, true);
    EXPECT_EQ(m.currentValue(), 0);
    EXPECT_FALSE(m.Check());
    MissionProgress::current().missionData[MissionType::jumpTotal] = 24;
    EXPECT_FALSE(m.Check());
    MissionProgress::current().missionData[MissionType::jumpTotal] = 25;
    EXPECT_TRUE(m.Check());
    MissionProgress::current().missionData.erase(MissionType::jumpTotal);
    EXPECT_EQ(m.currentValue(), 0);     // no entry reads as 0
    EXPECT_TRUE(MissionSet().Check());  // an empty set counts as met
}

// Mission texts come from the localisation table, keyed by the kind's name,
// with the target as {0}.
TEST(MissionCatalogue, TextIsLocalisedWithTheTarget) {
    MissionsFixture fx;
    const Mission m(MissionType::coinTotal, 100, true);
    // A table with a single label makes the expected texts independent of the authored ones, and
    // leaves jumpTotal without a label for the fallback check below.
    Lang::useTable(nlohmann::ordered_json::parse(
        R"({"coinTotal": {"tr": "Toplam {0} altin", "en": "Collect {0} coins"}})"));
    Lang::suffix = "en";
    EXPECT_EQ(m.text(), "Collect 100 coins");
    // The same mission object now answers in the other language, so the text is put together on
    // each call and not kept from construction.
    Lang::suffix = "tr";
    EXPECT_EQ(m.text(), "Toplam 100 altin");
    EXPECT_EQ(Mission(MissionType::jumpTotal, 25, true).text(), "jumpTotal");  // no label

    // The authored table has a text for every mission of the ladder.
    Lang::resetTable();
    // The suffix is still "tr" here, so the texts searched are the Turkish ones.
    for (const Level& level : kLadder)
        for (const Want& w : level.missions) {
            EXPECT_TRUE(Lang::hasLabel(w.type)) << w.type;
            const Mission real(*MissionTypeFromName(w.type), w.target, w.isTotal);
            // The target has to appear as plain digits: a text showing 100.000 for a target of
            // 100000 would fail.
            EXPECT_NE(real.text().find(std::to_string(w.target)), std::string::npos) << w.type;
        }
}
