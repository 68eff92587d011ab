#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Every game request and answer as a type, written to and read from its JSON
// document here only. A request's members and their order are what installed
// games send and servers read: encode() reproduces them exactly. decode()
// checks each member's type (integers within 32 bits) and gives false for a
// document that lacks one; members it does not know are ignored.
namespace protocol {

using Json = nlohmann::ordered_json;

// The largest amount of coins or akbil the server may grant at once (a daily
// reward, a gift, a wallet restore), and the client accepts.
inline constexpr std::int32_t kMaxGrant = 999'999'999;

// The HTTP header that carries a user's key with each request. The key is
// not a member of any request: request documents stay as installed games
// send them, and the header never reaches a log or the cipher's input.
inline constexpr const char* kUserKeyHeader = "X-Velimo-Key";
// The answer member that hands a new user its key, once.
inline constexpr const char* kUserKeyMember = "userKey";

// An integer member within 32 bits; false when absent or of another type.
bool readInt(const Json& doc, const char* key, std::int64_t& out);
bool readText(const Json& doc, const char* key, std::string& out);
// A number member read loosely, as installed games read the operator's
// answers: 1.0 is 1, a fraction drops towards zero, a value beyond 32 bits is
// clamped; 0 when absent, not a number or not finite.
std::int32_t readLooseInt(const Json& doc, const char* key);

// The members every request but specialReward starts with, in this order.
struct Caller {
    std::int64_t requiredVersion = 0;
    std::string gameUserId;
    std::string username;
    std::string platform;
    std::string appVersion;
    std::string deviceName;
    std::int64_t coin = 0;
    std::int64_t akbil = 0;

    Json encode() const;
    static bool decode(const Json& doc, Caller& out);
};

// login.php, leaderboard.php, sendWord.php and offers.php carry the caller alone.
using LoginRequest = Caller;
using LeaderboardRequest = Caller;
using SendWordRequest = Caller;
using OffersRequest = Caller;

struct SendScoreRequest {
    Caller caller;
    std::int64_t score = 0;
    std::int64_t multiplier = 0;  // -1 with jumps -1: the stored best sent again
    std::int64_t jumps = 0;
    std::int64_t scorePeriod = 0;

    Json encode() const;
    // A score that is a number but no 32-bit integer (1e12, -5, 2^63) still
    // decodes, with `scoreInRange` false: the server answers it as one that
    // did not beat the best.
    static bool decode(const Json& doc, SendScoreRequest& out, bool& scoreInRange);
};

// A run's replay (protocol/Replay) after the score it claims was sent; the
// file's bytes travel as Base64 in "replay".
struct SendReplayRequest {
    Caller caller;
    std::string replay;  // Base64
    Json encode() const;
};

struct GetWordRequest {
    Caller caller;
    std::string lang;
    Json encode() const;
    static bool decode(const Json& doc, GetWordRequest& out);
};

struct SendPhoneRequest {
    Caller caller;
    std::string realname;
    std::string phone;
    Json encode() const;
    static bool decode(const Json& doc, SendPhoneRequest& out);
};

struct ScorePeriodCheckRequest {
    Caller caller;
    std::int64_t scorePeriod = 0;
    Json encode() const;
    static bool decode(const Json& doc, ScorePeriodCheckRequest& out);
};

// specialReward.php: an empty document; who asks, the key header says.
struct SpecialRewardRequest {
    Json encode() const { return Json::object(); }
};

// --- answers ---------------------------------------------------------------

struct LoginAnswer {
    // The game keeps what it knew for a member the answer lacks.
    std::optional<std::int64_t> requiredVersion;
    std::optional<std::int64_t> period;
    std::optional<std::int64_t> showMonthlyRewards;
    // 1: the wallet is set to coin and akbil (a restore written by support).
    std::int64_t setFromDB = 0;
    std::int64_t coin = 0;
    std::int64_t akbil = 0;

    Json encode() const;
    // False for a wallet without both amounts; the other members are read all the same.
    static bool decode(const Json& doc, LoginAnswer& out);
};

struct SendScoreAnswer {
    std::int64_t period = 0;
    // The user's best of the period; the game takes an answer without it.
    std::optional<std::int64_t> score;
    Json encode() const;
    static bool decode(const Json& doc, SendScoreAnswer& out);
};

// The ranking lists, prizes and texts are the operator's documents, passed on
// as they stand; a list or texts of another type read as empty. Numbers are
// read loosely.
struct LeaderboardAnswer {
    Json users = Json::array();  // {"game_user_id", "username", "score" (a text)}
    Json usersLast = Json::array();
    std::int64_t rank = 0;  // 0: not ranked
    std::int64_t rankLast = 0;
    Json prizes = Json::array();
    std::int64_t meetVelimo = 0;
    Json texts = Json::object();
    std::string infoThisMonthLink, infoLastMonthLink, infoPrizeLink;
    Json encode() const;
    // False only for a document that is no object.
    static bool decode(const Json& doc, LeaderboardAnswer& out);
};

struct GetWordAnswer {
    std::string word;
    // The game takes a word without these.
    std::optional<std::string> state;  // "ok", or "succeed" once today's word was sent
    std::optional<std::string> time;   // HH:MM:SS, the server's UTC time of day
    Json encode() const;
    static bool decode(const Json& doc, GetWordAnswer& out);
};

// sendWord.php and sendPhone.php.
struct StateAnswer {
    std::string state;  // "ok" or "error"
    Json encode() const { return Json{{"state", state}}; }
    static bool decode(const Json& doc, StateAnswer& out) {
        return readText(doc, "state", out.state);
    }
};

struct OffersAnswer {
    Json offers = Json::array();
    Json encode() const { return Json{{"offers", offers}}; }
    // False without a list; its entries are the store's to judge.
    static bool decode(const Json& doc, OffersAnswer& out);
};

struct Gift {
    std::int64_t rewardId = 0;
    std::int64_t amount = 0;
    std::int64_t type = 0;
    std::string image;
    Json encode() const;
    // Numbers read loosely; false only for a document that is no object.
    static bool decode(const Json& doc, Gift& out);
};

// Numbers read loosely, as in Gift.
struct SpecialRewardAnswer {
    Gift first;               // its members stand alone too
    std::vector<Gift> gifts;  // entries that are no object are left out
    std::int64_t fromAdAmount = 0;
    std::int64_t fromAdType = 0;
    std::string fromAdImage;
    Json encode() const;
    // False only for a document that is no object.
    static bool decode(const Json& doc, SpecialRewardAnswer& out);
};

struct ScorePeriodCheckAnswer {
    std::int64_t multiplier = 1;
    Json encode() const { return Json{{"multiplier", multiplier}}; }
    static bool decode(const Json& doc, ScorePeriodCheckAnswer& out) {
        return readInt(doc, "multiplier", out.multiplier);
    }
};

// The key a first answer hands over, if any.
std::optional<std::string> userKeyOf(const Json& answer);

}  // namespace protocol
