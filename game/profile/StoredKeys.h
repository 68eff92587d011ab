#pragma once

#include <string>
#include <string_view>

// The names the game stores its data under in the protected preference store.
// Installed games already hold entries under these exact texts (enciphered),
// so a name here never changes; every reader and writer uses the constant.
namespace stored_key {

// Wallet and best score.
inline constexpr const char* kCoins = "coins";
inline constexpr const char* kAkbils = "akbils";
inline constexpr const char* kScore = "score";
inline constexpr const char* kScorePeriod = "scorePeriod";  // leaderboard period of the best

// Account texts; "none" means not set.
inline constexpr const char* kUserId = "userid";
inline constexpr const char* kUsername = "username";
inline constexpr const char* kPhone = "phone";
inline constexpr const char* kRealname = "realname";
// The game server's key for one user id, and that id: the key is sent with
// every request made under the same id, never under another.
inline constexpr const char* kUserKey = "userKey";
inline constexpr const char* kUserKeyOwner = "userKeyOwner";

// The game data document (upgrades, missions, owned skins) as JSON text, and
// where a damaged one is kept before anything overwrites it.
inline constexpr const char* kGameData = "gameData";
inline constexpr const char* kGameDataDamaged = "gameDataDamaged";

inline constexpr const char* kSelectedSkin = "selectedSkin";
inline constexpr const char* kSettingsSound = "SettingsSound";        // 1 = sound off
inline constexpr const char* kNotifSound = "NotifSound";              // 1 = notifications off
inline constexpr const char* kSettingsLanguage = "SettingsLanguage";  // 1 = Turkish

// The word of the day last seen and how many of its letters were collected.
inline constexpr const char* kWordOfTheDay = "wordOfTheDay";
inline constexpr const char* kCollectedLetterCount = "collectedLetterCount";

inline constexpr const char* kDailyRewardDay = "dailyRewardDay";
inline constexpr const char* kDailyRewardCount = "dailyRewardCount";
inline constexpr const char* kMonthlyRewardsShownCount = "monthlyRewardsShownCount";

// Which of the swipe hints were seen (a bit each).
inline constexpr const char* kSwipeHintsSeen = "swipeHintsSeen";
// The last rules document the server gave.
inline constexpr const char* kRules = "QuorRules3";
// 1 once the one-time wipe of every stored setting was done.
inline constexpr const char* kStoreWiped = "deletePlayerPrefs_1";

// Keys made from a value: 1 once the level reset of a leaderboard period was
// handled, and once a special reward was taken.
inline std::string periodTaken(const std::string& period) {
    return period + "taken";
}
inline std::string specialRewardTaken(const std::string& rewardId) {
    return "specialRewardIdNo" + rewardId;
}

// Every fixed name above.
inline constexpr const char* kFixed[] = {
    kCoins,
    kAkbils,
    kScore,
    kScorePeriod,
    kUserId,
    kUsername,
    kPhone,
    kRealname,
    kUserKey,
    kUserKeyOwner,
    kGameData,
    kGameDataDamaged,
    kSelectedSkin,
    kSettingsSound,
    kNotifSound,
    kSettingsLanguage,
    kWordOfTheDay,
    kCollectedLetterCount,
    kDailyRewardDay,
    kDailyRewardCount,
    kMonthlyRewardsShownCount,
    kRules,
    kStoreWiped,
    kSwipeHintsSeen,
};

// Whether `name` is one of the game's own keys, fixed or made by the two
// makers above: a name that comes from outside (a server's offer tag) must
// not be one, or storing under it would overwrite the player's progress.
inline bool isGameKey(std::string_view name) {
    for (std::string_view k : kFixed)
        if (name == k) return true;
    constexpr std::string_view kTaken = "taken", kSpecial = "specialRewardIdNo";
    if (name.starts_with(kSpecial)) return true;
    if (name.size() <= kTaken.size() || !name.ends_with(kTaken)) return false;
    const std::string_view period = name.substr(0, name.size() - kTaken.size());
    return period.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace stored_key
