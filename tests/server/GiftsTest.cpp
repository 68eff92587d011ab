// specialReward.php: gifts authored for one user come before the gifts for
// everyone, only to that user and only inside their dates; the operator's gift
// lists are refused where a client could never take a gift.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/profile/Encryption.h"
#include "server/Content.h"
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

TEST(SpecialRewardGifts, AUsersOwnGiftGoesToThatUserAloneAndEveryoneElseGetsTheCommonOne) {
    velimo_test::TempDir dir;
    const auto seed = dir.path() / "seed.json";
    std::ofstream(seed) << seedWith({{"ayse", Json::array({gift(40, 300, 1)})},
                                     {"bora", Json::array({gift(41, 50, 0, "2026-11-30"),
                                                           gift(42, 70, 0)})},
                                     {"cem", Json::array({gift(43, 90, 0, "2026-12-01")})}})
                               .dump();
    LoopbackGameServer server(kDecember, seed.string());
    ASSERT_TRUE(server.ok()) << server.error();
    struct Case {
        Json request;
        int rewardId, amount, type;
        std::vector<int> gifts;  // the ids on offer, in order
    };
    const Case cases[] = {
        {Json::object(), 12, 100, 0, {12}},  // nobody named: the gift for everyone
        {Json{{"gameUserId", "ayse"}}, 40, 300, 1, {40, 12}},  // hers first
        {Json{{"gameUserId", "bora"}}, 42, 70, 0, {42, 12}},   // his one still in its dates
        {Json{{"gameUserId", "cem"}}, 12, 100, 0, {12}},       // his own is over
        {Json{{"gameUserId", "deniz"}}, 12, 100, 0, {12}},     // nothing of her own
        {Json{{"gameUserId", "none"}}, 12, 100, 0, {12}},      // signed out
        {Json{{"gameUserId", "ay se"}}, 12, 100, 0, {12}},     // not an id: named nobody
        {Json{{"gameUserId", 7}}, 12, 100, 0, {12}},           // not a text
        {Json{{"gameUserId", "AYSE"}}, 12, 100, 0, {12}},      // ids are exact
    };
    for (const Case& c : cases) {
        const auto a =
            server.game().handlePost("specialReward.php", Encryption::Encrypt(c.request.dump()));
        ASSERT_EQ(a.status, 200) << c.request.dump();
        const Json g = Json::parse(Encryption::Decrypt(a.body));
        EXPECT_EQ(g["rewardId"], c.rewardId) << c.request.dump();
        EXPECT_EQ(g["amount"], c.amount) << c.request.dump();
        EXPECT_EQ(g["type"], c.type) << c.request.dump();
        std::vector<int> ids;
        for (const auto& each : g["gifts"]) ids.push_back(each["rewardId"]);
        EXPECT_EQ(ids, c.gifts) << c.request.dump();
        // The advertisement-paid gift is the same for everyone.
        EXPECT_EQ(g["fromAdAmount"], 2) << c.request.dump();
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
