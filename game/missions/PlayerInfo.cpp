/*
 * Keeps the mission counters in memory in step with the stored game data and sets the run's
 * multiplier from the mission level. MissionsInit builds the ladder and syncMissionsData fills it
 * from storage; before that, counter changes still land in MissionProgress but no ladder looks at
 * them. Later changes come through addToMissionData or SetMissionData, which store some kinds at
 * once and then let MissionSets::Update judge the new values. Power-up durations are computed from
 * the stored upgrade level at each call.
 */
#include "game/missions/PlayerInfo.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "game/missions/MissionEvents.h"
#include "game/missions/RunState.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"

namespace {

const char* const kMissions = "missions";
const char* const kUpgrades = "upgrades";

MissionProgress& progress() {
    return MissionProgress::current();
}

// The stored key of a mission type; kept, so a running frame builds none.
const std::string& nameOf(MissionType type) {
    // Map nodes stay in place when later types are added, so a reference returned earlier remains
    // valid.
    static std::map<MissionType, std::string> names;
    auto it = names.find(type);
    if (it == names.end()) it = names.emplace(type, std::string(MissionTypeName(type))).first;
    return it->second;
}

// Totals grow over every run at the last level, which never resets them:
// saturate instead of wrapping round to a negative count.
std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) {
    // Summed in 64 bits so that an overflow can be seen: 2147483647 + 1 gives 2147483648, which is
    // clamped back to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A change of the wallet lets completions show their banners, as the end of
// MissionsInit does.
const Signal::Id kWalletListener = Profile::current().walletChanged.listen(
    [] { MissionProgress::current().showMissionsMenu = true; });

}  // namespace

void PlayerInfo::MissionsInit() {
    if (progress().missions) return;
    // Held false during the load, so missions already met in the stored progress raise no banners
    // again.
    progress().showMissionsMenu = false;
    // Must come before the sync, which returns at once while there is no ladder.
    progress().missions = std::make_unique<MissionSets>();
    syncMissionsData();
    progress().showMissionsMenu = true;
}

std::int32_t PlayerInfo::storedSkin() {
    return SecuredPlayerPrefs::GetIntWithin(stored_key::kSelectedSkin, 0, kSkinCount - 1, 0);
}

void PlayerInfo::SkinInit() {
    progress().selectedSkinIndex = storedSkin();
}

void PlayerInfo::syncMissionsData() {
    if (!progress().missions) return;
    const auto last = static_cast<std::int32_t>(progress().missions->items.size()) - 1;
    progress().missions->currentMissionSet =
        std::clamp(UserManager::getGameData(kMissions, "currentId"), 0, last);
    for (MissionType type : AllMissionTypes())
        progress().missionData[type] =
            std::max(0, UserManager::getGameData(kMissions, nameOf(type)));
    progress().missions->Update();
    // Read after Update, which may raise the level: a stored currentId of 4 gives multiplier 5
    // with no rise and 6 after one.
    RunState::current().multiplier = progress().missions->currentMissionSet + 1;
}

void PlayerInfo::restartAllMissions() {
    UserManager::setGameData(kMissions, "currentId", 0);
    // The counters are cleared here and not left to the sync, which does nothing before the ladder
    // is built.
    for (MissionType type : AllMissionTypes()) {
        UserManager::setGameData(kMissions, nameOf(type), 0);
        progress().missionData[type] =
            std::max(0, UserManager::getGameData(kMissions, nameOf(type)));
    }
    syncMissionsData();
}

void PlayerInfo::IncrementMissionData(MissionType type) {
    addToMissionData(type, 1);
}

void PlayerInfo::addToMissionData(MissionType type, std::int32_t value) {
    if (!MissionEvents::runExists || !MissionEvents::runExists()) return;
    std::int32_t& counter = progress().missionData[type];
    counter = saturatingAdd(counter, value);
    // The other kinds stay in memory, so the next syncMissionsData replaces them with their stored
    // values.
    if (IsTotalKind(type) || type == MissionType::spendCoins)
        UserManager::setGameData(kMissions, nameOf(type), counter);
    if (progress().missions) progress().missions->Update();
}

void PlayerInfo::SetMissionData(MissionType type, std::int32_t value) {
    if (metInCurrentLevel(type)) return;
    progress().missionData[type] = value;
    if (IsTotalKind(type)) UserManager::setGameData(kMissions, nameOf(type), value);
    if (progress().missions) progress().missions->Update();
}

void PlayerInfo::ResetMissionData(MissionType type) {
    if (metInCurrentLevel(type)) return;
    // Storage is left alone, so a later sync brings the stored count back.
    progress().missionData[type] = 0;
}

bool PlayerInfo::metInCurrentLevel(MissionType type) {
    // Before the ladder is built nothing counts as met, so sets and resets go through.
    return progress().missions && progress().missions->currentSet().metMissionOf(type) != nullptr;
}

std::int32_t PlayerInfo::durationFor(const char* upgradeKey) {
    // A negative stored level counts as 0. With a base of 10 and a step of 3, level 4 gives 22
    // seconds.
    const std::int64_t level = std::max(0, UserManager::getGameData(kUpgrades, upgradeKey));
    // A stored level far out of range must not overflow into a negative time.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(progress().defaultValue + level * progress().incrementValue,
                               std::numeric_limits<std::int32_t>::max()));
}

std::int32_t PlayerInfo::GetTimeMagnet() {
    return durationFor("magnet");
}
std::int32_t PlayerInfo::GetTimeScore() {
    return durationFor("double_score");
}
std::int32_t PlayerInfo::GetTimeShield() {
    return durationFor("shield");
}
std::int32_t PlayerInfo::GetTimeJump() {
    return durationFor("super_jump");
}
std::int32_t PlayerInfo::GetTimeFly() {
    return durationFor("cloak");
}

void PlayerInfo::ResetForTests() {
    // This drops the ladder too, so the next MissionsInit loads again instead of returning early.
    progress() = MissionProgress{};
    RunState::current() = RunState{};
}
