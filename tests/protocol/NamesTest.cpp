// Names that installed games and the server already depend on: a change to
// one of these constants would lose stored data or break the wire.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/profile/SceneNames.h"
#include "game/profile/StoredKeys.h"
#include "protocol/Endpoints.h"

TEST(SharedNames, KeepTheirTexts) {
    namespace ep = protocol::endpoint;
    // The expected texts are spelt out here rather than derived, so changing a constant fails
    // until this table is changed too. Case counts: the endpoint is "quorRules3.php" while the
    // stored key is "QuorRules3", and "selectedSkin" starts small while "SettingsSound" does not.
    const std::pair<const char*, const char*> cases[] = {
        {ep::kLogin, "login.php"},
        {ep::kSendScore, "sendScore3.php"},
        {ep::kLeaderboard, "leaderboard.php"},
        {ep::kGetWord, "getWord.php"},
        {ep::kSendWord, "sendWord.php"},
        {ep::kSendPhone, "sendPhone.php"},
        {ep::kOffers, "offers.php"},
        {ep::kSpecialReward, "specialReward.php"},
        {ep::kScorePeriodCheck, "scorePeriodCheck.php"},
        {ep::kRules, "quorRules3.php"},
        {stored_key::kCoins, "coins"},
        {stored_key::kAkbils, "akbils"},
        {stored_key::kScore, "score"},
        {stored_key::kScorePeriod, "scorePeriod"},
        {stored_key::kUserId, "userid"},
        {stored_key::kUsername, "username"},
        {stored_key::kPhone, "phone"},
        {stored_key::kRealname, "realname"},
        {stored_key::kGameData, "gameData"},
        {stored_key::kSelectedSkin, "selectedSkin"},
        {stored_key::kSettingsSound, "SettingsSound"},
        {stored_key::kNotifSound, "NotifSound"},
        {stored_key::kSettingsLanguage, "SettingsLanguage"},
        {stored_key::kCollectedLetterCount, "collectedLetterCount"},
        {stored_key::kWordOfTheDay, "wordOfTheDay"},
        {stored_key::kDailyRewardDay, "dailyRewardDay"},
        {stored_key::kDailyRewardCount, "dailyRewardCount"},
        {stored_key::kMonthlyRewardsShownCount, "monthlyRewardsShownCount"},
        {stored_key::kRules, "QuorRules3"},
        {stored_key::kStoreWiped, "deletePlayerPrefs_1"},
        {scene_name::kGame, "Game"},
        {scene_name::kHighScoreMenu, "HighScoreMenu"},
    };
    // EXPECT_STREQ compares the characters; plain equality on const char* would compare addresses.
    for (const auto& [name, text] : cases) EXPECT_STREQ(name, text);
    // These keys are built at run time, so a sample of each pins its shape: the period comes
    // before its suffix, the reward's number after its prefix.
    EXPECT_EQ(stored_key::periodTaken("12"), "12taken");
    EXPECT_EQ(stored_key::specialRewardTaken("7"), "specialRewardIdNo7");
}

TEST(SharedNames, EveryPostEndpointIsRoutedOnce) {
    // A set keeps one copy of equal texts, so a path listed twice makes it smaller than kPosts and
    // the size check fails. Holding std::string makes it compare texts, not pointers.
    const std::set<std::string> posts(protocol::endpoint::kPosts.begin(),
                                      protocol::endpoint::kPosts.end());
    EXPECT_EQ(posts.size(), protocol::endpoint::kPosts.size());
    EXPECT_FALSE(posts.count(protocol::endpoint::kRules));  // the rules are a GET
}
