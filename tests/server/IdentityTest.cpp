// What a forged request can no longer do: rename another user from another
// device, post a score no run can reach, or flood the server.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>

#include "game/profile/Encryption.h"
#include "server/GameServer.h"
#include "support/GameRequests.h"
#include "support/TempDataDir.h"

using server::GameServer;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::int64_t kJan15 = 1736936430;  // 2025-01-15T10:20:30Z

class Identity : public ::testing::Test {
protected:
    void start(GameServer::Limits limits) {
        GameServer::Options o;
        o.dbPath = (dir.path() / "s.db").string();
        o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
        o.fixedNow = kJan15;
        o.log = [this](const std::string& line) { logged += line + "\n"; };
        o.limits = limits;
        o.realClockMs = [this] { return realMs.load(); };
        server = std::make_unique<GameServer>(o);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
    }

    Json request(const std::string& id, const std::string& name, const std::string& device) {
        return velimo_test::commonMembers(id, name, device);
    }
    Json call(const std::string& endpoint, const Json& doc, int* status = nullptr,
              const std::string& peer = "") {
        const auto a = server->handlePost(endpoint, Encryption::Encrypt(doc.dump()), peer);
        if (status) *status = a.status;
        return a.status == 200 ? Json::parse(Encryption::Decrypt(a.body)) : Json();
    }
    // The user's best as the server answers a score.
    std::int64_t score(const std::string& id, std::int64_t value, std::int64_t multiplier,
                       const std::string& device = "Pixel 7", const std::string& name = "") {
        Json doc = request(id, name.empty() ? id : name, device);
        doc.update(Json{
            {"score", value}, {"multiplier", multiplier}, {"jumps", 3}, {"scorePeriod", 202501}});
        return call("sendScore3.php", doc)["score"].get<std::int64_t>();
    }
    std::string nameOnBoard(const std::string& id) {
        const Json board = call("leaderboard.php", request("x", "x", "d"));
        for (const auto& u : board["users"])
            if (u["game_user_id"] == id) return u["username"];
        return "";
    }

    velimo_test::TempDir dir;
    std::atomic<std::int64_t> realMs{1'000'000'000'000};
    std::string logged;
    std::unique_ptr<GameServer> server;
};

GameServer::Limits noRateLimits() {
    GameServer::Limits l;
    l.userRequestsPerMinute = 0;
    l.peerRequestsPerMinute = 0;
    return l;
}

}  // namespace

TEST_F(Identity, OnlyTheFirstDeviceMayRename) {
    start(noRateLimits());
    call("login.php", request("u1", "Ayse", "Pixel 7"));
    realMs += 60'000;
    score("u1", 1200, 3, "Pixel 7", "Ayse");
    // Someone else's request with u1's id: the name stays, and so does the best.
    Json forged = request("u1", "PWNED", "Evil Phone");
    forged.update(Json{{"score", 999999}, {"multiplier", 30}, {"jumps", 1}, {"scorePeriod", 0}});
    EXPECT_EQ(call("sendScore3.php", forged)["score"], 1200);
    EXPECT_EQ(nameOnBoard("u1"), "Ayse");
    EXPECT_EQ(server->refusals(GameServer::kRefusedRename), 1);
    // A rename from the games services on the player's own phone goes through.
    call("login.php", request("u1", "Ayse K", "Pixel 7"));
    EXPECT_EQ(nameOnBoard("u1"), "Ayse K");
    // The log says why, never who.
    EXPECT_NE(logged.find("refused: rename from another device"), std::string::npos);
    EXPECT_EQ(logged.find("u1"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("PWNED"), std::string::npos);
}

TEST_F(Identity, ScoresNoRunCanReachAreRefused) {
    GameServer::Limits limits = noRateLimits();
    limits.maxScore = 100'000;
    limits.maxScorePerSecond = 1000;
    start(limits);
    call("login.php", request("r1", "r1", "Pixel 7"));
    realMs += 10'000;  // 10 s of real time: up to 10000 points
    struct Case {
        std::int64_t score, multiplier, best;
        const char* reason;
    };
    const Case refused[] = {
        {500, 0, 0, GameServer::kRefusedMultiplier},
        {500, 31, 0, GameServer::kRefusedMultiplier},
        {100'001, 5, 0, GameServer::kRefusedCeiling},
        {10'500, 5, 0, GameServer::kRefusedRate},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(score("r1", c.score, c.multiplier), c.best) << c.score << " x" << c.multiplier;
        EXPECT_GE(server->refusals(c.reason), 1) << c.reason;
    }
    EXPECT_EQ(score("r1", 9'000, 30), 9'000);  // within the rate, at the top of the ladder
    realMs += 2'000;
    EXPECT_EQ(score("r1", 12'000, 4), 9'000);  // +3000 in 2 s
    EXPECT_EQ(score("r1", 8'000, 4), 9'000);   // a worse run is no rise, but a run all the same
    realMs += 3'000;
    EXPECT_EQ(score("r1", 11'900, 4), 11'900);  // +2900 in the 3 s since the previous run
    EXPECT_EQ(server->refusals(GameServer::kRefusedRate), 2);
}

TEST_F(Identity, RequestsAreLimitedPerUserAndPerPeer) {
    GameServer::Limits limits;
    limits.userRequestsPerMinute = 3;
    limits.peerRequestsPerMinute = 5;
    start(limits);
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        call("login.php", request("a", "a", "d"), &status);
        EXPECT_EQ(status, 200);
    }
    call("login.php", request("a", "a", "d"), &status);
    EXPECT_EQ(status, 429);
    call("login.php", request("b", "b", "d"), &status);  // another user is not held up
    EXPECT_EQ(status, 200);
    realMs += 60'000;  // the next minute
    call("login.php", request("a", "a", "d"), &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server->refusals(GameServer::kRefusedUserLimit), 1);

    // One address, many ids: the peer limit holds.
    for (int i = 0; i < 5; ++i) {
        call("login.php", request("p" + std::to_string(i), "p", "d"), &status, "203.0.113.7");
        EXPECT_EQ(status, 200);
    }
    call("login.php", request("p9", "p", "d"), &status, "203.0.113.7");
    EXPECT_EQ(status, 429);
    call("login.php", request("p9", "p", "d"), &status, "203.0.113.8");
    EXPECT_EQ(status, 200);
}
