#pragma once

#include <array>
#include <string_view>

// The game server's endpoint names, relative to the server's base address.
// Client and server name them from here only: a rename on one side alone would
// break every installed game.
namespace protocol::endpoint {

// POST, form field `data` holding the enciphered JSON request.
inline constexpr const char* kLogin = "login.php";
inline constexpr const char* kSendScore = "sendScore3.php";
inline constexpr const char* kLeaderboard = "leaderboard.php";
inline constexpr const char* kGetWord = "getWord.php";
inline constexpr const char* kSendWord = "sendWord.php";
inline constexpr const char* kSendPhone = "sendPhone.php";
inline constexpr const char* kOffers = "offers.php";
inline constexpr const char* kSpecialReward = "specialReward.php";
inline constexpr const char* kScorePeriodCheck = "scorePeriodCheck.php";
// After sendScore3.php: the replay of the run that reached the best (docs/REPLAY.md).
inline constexpr const char* kSendReplay = "sendReplay.php";

// GET: the enciphered rules document.
inline constexpr const char* kRules = "quorRules3.php";
// The leaderboard as a web page (GET), for the games-services board view.
inline constexpr const char* kLeaderboardPage = "leaderboard.html";

// Every POST endpoint, for a server's routing table.
inline constexpr std::array<const char*, 10> kPosts = {
    kLogin,     kSendScore, kLeaderboard,   kGetWord,          kSendWord,
    kSendPhone, kOffers,    kSpecialReward, kScorePeriodCheck, kSendReplay,
};

}  // namespace protocol::endpoint
