/*
 * Holds the mission catalogue and moves the player up through it. Whether a level is finished is
 * read from the shared counters in MissionProgress, not from the missions' success flags, so
 * whoever changes a counter decides what counts as met. Update() handles completed missions and
 * then tries to rise, while getCurrentMissionSet() tries to rise before it answers. A rise clears
 * the counters, stores the new level and sets the run's multiplier.
 */
#include "game/missions/MissionSets.h"
#include "game/missions/RunState.h"

#include <algorithm>
#include <string>

#include "game/missions/MissionEvents.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/UserManager.h"

namespace {

// One catalogue cell. The flag is written out because the name does not settle it: spendCoins and
// dailyChallenge are true without "Total" in their names. Targets must be above 0, or a mission
// would be met as soon as its counter is cleared.
struct Entry {
    MissionType type;
    std::int32_t target;
    bool isTotal;
};

using T = MissionType;

// The ladder, level 1 first; each level's missions in display order.
constexpr Entry kCatalogue[30][3] = {
    /*  1 */ {{T::coinTotal, 100, true}, {T::scoreTotal, 1000, true}, {T::powerupTotal, 2, true}},
    /*  2 */ {{T::coinOneRun, 200, false}, {T::jumpTotal, 25, true}, {T::bootsPUTotal, 2, true}},
    /*  3 */
    {{T::scoreWithoutCoinsOneRun, 500, false},
     {T::slideTotal, 30, true},
     {T::spendCoins, 2000, true}},
    /*  4 */
    {{T::dailyChallenge, 1, true}, {T::dodgeBarrierTotal, 20, true}, {T::scoreOneRun, 3000, false}},
    /*  5 */ {{T::coinTotal, 500, true}, {T::jumpOneRun, 30, false}, {T::scoreTotal, 10000, true}},
    /*  6 */
    {{T::doubleScorePUOneRun, 2, false}, {T::magnetPUTotal, 3, true}, {T::tackleTotal, 10, true}},
    /*  7 */ {{T::flyPUTotal, 3, true}, {T::powerupOneRun, 5, false}, {T::coinOneRun, 500, false}},
    /*  8 */
    {{T::tackleOneRun, 5, false},
     {T::coinWithMagnetTotal, 100, true},
     {T::shieldPUOneRun, 2, false}},
    /*  9 */
    {{T::hitWithHelmetTotal, 5, true},
     {T::doubleScorePUTotal, 5, true},
     {T::slideOneRun, 20, false}},
    /* 10 */
    {{T::scoreOneRun, 10000, false},
     {T::powerupTotal, 5, true},
     {T::dodgeBarrierOneRun, 20, false}},
    /* 11 */
    {{T::scoreWithoutCoinsOneRun, 2500, false},
     {T::slideTotal, 50, true},
     {T::coinTotal, 2500, true}},
    /* 12 */
    {{T::dailyChallenge, 1, true}, {T::dodgeBarrierTotal, 50, true}, {T::bootsPUTotal, 5, true}},
    /* 13 */
    {{T::tackleOneRun, 10, false},
     {T::coinWithMagnetTotal, 250, true},
     {T::doubleScorePUOneRun, 2, false}},
    /* 14 */
    {{T::magnetPUOneRun, 2, false}, {T::slideOneRun, 30, false}, {T::coinOneRun, 1000, false}},
    /* 15 */
    {{T::scoreTotal, 100000, true}, {T::flyPUTotal, 5, true}, {T::tackleOneRun, 15, false}},
    /* 16 */
    {{T::powerupOneRun, 10, false},
     {T::bootsPUOneRun, 3, false},
     {T::dodgeBarrierOneRun, 30, false}},
    /* 17 */
    {{T::scoreWithoutCoinsOneRun, 5000, false},
     {T::spendCoins, 4000, true},
     {T::magnetPUTotal, 10, true}},
    /* 18 */
    {{T::flyPUOneRun, 3, false}, {T::tackleOneRun, 20, false}, {T::hitWithHelmetOneRun, 3, false}},
    /* 19 */
    {{T::doubleScorePUTotal, 10, true},
     {T::magnetPUOneRun, 3, false},
     {T::shieldPUTotal, 10, true}},
    /* 20 */
    {{T::scoreTotal, 200000, true}, {T::jumpOneRun, 50, false}, {T::powerupTotal, 25, true}},
    /* 21 */
    {{T::tackleTotal, 25, true}, {T::spendCoins, 7000, true}, {T::coinWithMagnetTotal, 500, true}},
    /* 22 */
    {{T::dodgeBarrierTotal, 100, true},
     {T::shieldPUOneRun, 3, false},
     {T::hitWithHelmetTotal, 10, true}},
    /* 23 */
    {{T::doubleScorePUOneRun, 5, false}, {T::magnetPUTotal, 15, true}, {T::bootsPUTotal, 15, true}},
    /* 24 */ {{T::flyPUTotal, 15, true}, {T::jumpTotal, 200, true}, {T::dailyChallenge, 1, true}},
    /* 25 */
    {{T::coinTotal, 5000, true},
     {T::scoreOneRun, 100000, false},
     {T::dodgeBarrierOneRun, 40, false}},
    /* 26 */
    {{T::slideOneRun, 50, false},
     {T::scoreTotal, 500000, true},
     {T::scoreWithoutCoinsOneRun, 10000, false}},
    /* 27 */
    {{T::spendCoins, 12000, true}, {T::bootsPUOneRun, 5, false}, {T::tackleTotal, 50, true}},
    /* 28 */
    {{T::jumpOneRun, 100, false}, {T::flyPUOneRun, 3, false}, {T::hitWithHelmetOneRun, 5, false}},
    /* 29 */
    {{T::dodgeBarrierOneRun, 50, false},
     {T::tackleOneRun, 30, false},
     {T::scoreOneRun, 150000, false}},
    /* 30 */
    {{T::dailyChallenge, 1, true}, {T::powerupOneRun, 20, false}, {T::coinOneRun, 2000, false}},
};

}  // namespace

// Each Mission constructed here sets its type's counter to 0, so saved counters have to be loaded
// after this, not before.
MissionSets::MissionSets() {
    items.reserve(std::size(kCatalogue));
    for (const auto& level : kCatalogue) {
        std::vector<Mission> missions;
        missions.reserve(3);
        for (const Entry& e : level) missions.emplace_back(e.type, e.target, e.isTotal);
        items.emplace_back(std::move(missions));
    }
}

// The order matters: the missions must announce and store their completion first, because
// nextSet() may clear the counters they are judged by.
void MissionSets::Update() {
    currentSet().Update();
    nextSet();
}

// Not a plain read: it can change the level, the counters and the stored data. Use currentSet() to
// look without that effect.
MissionSet& MissionSets::getCurrentMissionSet() {
    nextSet();
    return currentSet();
}

void MissionSets::nextSet() {
    const auto n = static_cast<std::int32_t>(items.size());
    // i and currentMissionSet advance together, one level per pass. As a rise clears all counters
    // and catalogue targets are positive, the second pass normally stops at the check below.
    for (std::int32_t i = currentMissionSet; i < n; ++i) {
        // The last level never rises, even when all its missions are met.
        if (currentMissionSet >= n - 1) return;
        if (!currentSet().Check()) return;
        // From level 1 with 100 coins, 1000 points and 2 power-ups, the index goes from 0 to 1;
        // the next pass finds coinOneRun at 0 of 200 and returns.
        currentMissionSet = std::min(currentMissionSet + 1, n - 1);

        // Clears every type, not just those of the finished level, so progress made early towards
        // a later level does not carry over. The stored copies are cleared too, or a reload would
        // bring the old counts back.
        for (MissionType type : AllMissionTypes()) {
            MissionProgress::current().missionData[type] = 0;
            UserManager::setGameData("missions", std::string(MissionTypeName(type)), 0);
        }
        UserManager::setGameData("missions", "currentId", currentMissionSet);

        const std::int32_t level = currentMissionSet + 1;
        // Only the banner depends on the flag; a rise while it is off is still stored and still
        // changes the multiplier.
        if (MissionProgress::current().showMissionsMenu && MissionEvents::showMissionSetComplete)
            MissionEvents::showMissionSetComplete(level);
        RunState::current().multiplier = level;
    }
}

void MissionSets::resetOneMissions() {
    // A met one-run counter is kept, since Check() reads it and clearing it would undo the
    // mission. On level 2, coinOneRun at 150 of 200 returns to 0, 230 stays, and jumpTotal is left
    // alone either way.
    for (const Mission& m : currentSet().items)
        if (!m.Check() && !m.isTotal) MissionProgress::current().missionData[m.type] = 0;
    UserManager::setGameData("missions", "currentId", currentMissionSet);
}
