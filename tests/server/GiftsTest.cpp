// specialReward.php: gifts authored for one user come before the gifts for
// everyone, only to that user and only inside their dates; the operator's gift
// lists are refused where a client could never take a gift.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/profile/Encryption.h"
#include "protocol/Messages.h"
#include "server/Content.h"
#include "support/GameRequests.h"
#include "support/OnlineFixture.h"
#include "support/TempDataDir.h"

using Json = nlohmann::ordered_json;
using velimo_test::LoopbackGameServer;

namespace {

// 2026-12-15 12:00 UTC.
constexpr std::int64_t kDecember = 1797336000;

Json seedWith(const Json& userRewards) {
    std::ifstream in(VELIMO_SOURCE_DIR "/server/seed.json");
    Json seed = Json::parse(in);
    seed["userRewards"] = userRewards;
    return seed;
}

Json gift(int id, int amount, int type, const char* until = "2099-12-31") {
    return Json{{"rewardId", id},       {"amount", amount},
                {"type", type},         {"image", "http://127.0.0.1:8787/img/gift_akbil.png"},
                {"from", "2024-01-01"}, {"until", until}};
}

}  // namespace

TEST(SpecialRewardGifts, AUsersOwnGiftGoesToTheHolderOfTheirKeyAlone) {
    velimo_test::TempDir dir;
    const auto seed = dir.path() / "seed.json";
    std::ofstream(seed) << seedWith({{"ayse", Json::array({gift(40, 300, 1)})},
                                     {"bora", Json::array({gift(41, 50, 0, "2026-11-30"),
                                                           gift(42, 70, 0)})},
                                     {"cem", Json::array({gift(43, 90, 0, "2026-12-01")})}})
                               .dump();
    LoopbackGameServer server(kDecember, seed.string());
    ASSERT_TRUE(server.ok()) << server.error();
    // Each player's key, as their game keeps it after its first login.
    std::map<std::string, std::string> keys;
    for (const char* id : {"ayse", "bora", "cem", "deniz"}) {
        const Json doc = velimo_test::commonMembers(id);
        const auto a = server.game().handlePost("login.php", Encryption::Encrypt(doc.dump()));
        keys[id] = Json::parse(Encryption::Decrypt(a.body))["userKey"];
    }
    struct Case {
        std::string key;  // the X-Velimo-Key header
        int rewardId, amount, type;
        std::vector<int> gifts;  // the ids on offer, in order
    };
    const Case cases[] = {
        {"", 12, 100, 0, {12}},                    // signed out: the gift for everyone
        {keys["ayse"], 40, 300, 1, {40, 12}},      // hers first
        {keys["bora"], 42, 70, 0, {42, 12}},       // his one still in its dates
        {keys["cem"], 12, 100, 0, {12}},           // his own is over
        {keys["deniz"], 12, 100, 0, {12}},         // nothing of her own
        {"ayse", 12, 100, 0, {12}},                // an id is no key
        {std::string(64, '0'), 12, 100, 0, {12}},  // nor is a made-up key
    };
    for (const Case& c : cases) {
        // The request is the empty document whoever asks.
        const auto a =
            server.game().handlePost("specialReward.php", Encryption::Encrypt("{}"), "", c.key);
        ASSERT_EQ(a.status, 200) << c.key;
        const Json g = Json::parse(Encryption::Decrypt(a.body));
        EXPECT_EQ(g["rewardId"], c.rewardId) << c.key;
        EXPECT_EQ(g["amount"], c.amount) << c.key;
        EXPECT_EQ(g["type"], c.type) << c.key;
        std::vector<int> ids;
        for (const auto& each : g["gifts"]) ids.push_back(each["rewardId"]);
        EXPECT_EQ(ids, c.gifts) << c.key;
        // The advertisement-paid gift is the same for everyone.
        EXPECT_EQ(g["fromAdAmount"], 2) << c.key;
    }
}

// A client marks a gift taken by its id: an own gift sharing an id with the
// gift for everyone, or with another of the user's gifts, would never be
// offered once the other was taken.
TEST(SpecialRewardGifts, ListsWhereAGiftCouldNeverBeTakenAreRefused) {
    struct Case {
        const char* what;
        Json userRewards;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"own ids", {{"ayse", Json::array({gift(40, 1, 0), gift(41, 1, 1)})}}, ""},
        {"the same id for two users",
         {{"a1", Json::array({gift(40, 1, 0)})}, {"a2", Json::array({gift(40, 1, 0)})}},
         ""},
        {"id 0 twice (never marked)", {{"a1", Json::array({gift(0, 1, 0), gift(0, 2, 0)})}}, ""},
        {"the everyone gift's id",
         {{"ayse", Json::array({gift(12, 1, 0)})}},
         "reuses the rewardId 12"},
        {"an id twice", {{"ayse", Json::array({gift(40, 1, 0), gift(40, 2, 0)})}}, "repeats"},
        {"a bad user id", {{"a b", Json::array({gift(40, 1, 0)})}}, "invalid gameUserId"},
        {"not a list", {{"ayse", gift(40, 1, 0)}}, "not an array"},
        {"not an object", Json::array(), "not an object"},
        {"a text amount",
         {{"ayse", Json::array({Json{{"rewardId", 40}, {"amount", "9"}}})}},
         "amount"},
    };
    velimo_test::TempDir dir;
    for (const Case& c : cases) {
        const auto seed = dir.path() / "seed.json";
        std::ofstream(seed, std::ios::trunc) << seedWith(c.userRewards).dump();
        std::vector<std::string> messages;
        const auto content = server::Content::load(seed.string(), nullptr, messages);
        if (!*c.message) {
            EXPECT_NE(content, nullptr) << c.what;
            EXPECT_TRUE(messages.empty()) << c.what << ": " << messages.front();
            continue;
        }
        EXPECT_EQ(content, nullptr) << c.what;
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_NE(messages[0].find("gifts refused"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
}

// Every amount the server can grant has one bound, the one the game checks
// what it is granted against: daily rewards, gifts and wallet restores.
TEST(SpecialRewardGifts, EveryGrantedAmountHasOneBound) {
    struct Case {
        const char* what;
        const char* pointer;  // where in the seed
        Json value;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"a daily reward at the bound", "/rules/DailyRewards/rewards/0/gold", protocol::kMaxGrant,
         ""},
        {"daily gold of INT32_MAX", "/rules/DailyRewards/rewards/0/gold", 2147483647,
         "DailyRewards.gold is out of 0..999999999"},
        {"daily akbil that wraps to 100", "/rules/DailyRewards/rewards/1/akbil", 4294967396ll,
         "akbil is not an integer"},
        {"negative daily akbil", "/rules/DailyRewards/rewards/1/akbil", -1, "out of 0.."},
        {"a gift of a billion", "/specialRewards/0/amount", 1'000'000'000, "amount is out"},
        {"an advertisement gift below 0", "/adGift/amount", -5, "amount is out"},
        {"a restore over the bound", "/walletRestores",
         Json::array({{{"gameUserId", "u1"}, {"coin", 1'000'000'000}, {"akbil", 0}}}),
         "coin is out"},
    };
    velimo_test::TempDir dir;
    for (const Case& c : cases) {
        Json seed = seedWith(Json::object());
        seed[Json::json_pointer(c.pointer)] = c.value;
        const auto file = dir.path() / "seed.json";
        std::ofstream(file, std::ios::trunc) << seed.dump();
        std::vector<std::string> messages;
        const auto content = server::Content::load(file.string(), nullptr, messages);
        if (!*c.message) {
            EXPECT_TRUE(messages.empty()) << c.what << ": " << messages.front();
            continue;
        }
        ASSERT_FALSE(messages.empty()) << c.what;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << c.what << ": " << messages[0];
    }
}
