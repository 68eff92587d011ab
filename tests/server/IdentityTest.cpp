// An id read off the leaderboard is no key: a stranger who sends it cannot
// raise, freeze or rename the player's best, overwrite their contest contact,
// take their restore or lock them out; scores no run can reach are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>

#include "game/profile/Encryption.h"
#include "server/GameServer.h"
#include "server/SqlConnection.h"
#include "support/GameRequests.h"
#include "support/TempDataDir.h"

using server::GameServer;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::int64_t kJan15 = 1736936430;  // 2025-01-15T10:20:30Z

GameServer::Limits noRateLimits() {
    GameServer::Limits l;
    l.userRequestsPerMinute = 0;
    l.peerRequestsPerMinute = 0;
    return l;
}

class Identity : public ::testing::Test {
protected:
    void writeSeed(const Json& restores) {
        std::ifstream in(VELIMO_SOURCE_DIR "/server/seed.json");
        Json seed = Json::parse(in);
        seed["walletRestores"] = restores;
        std::ofstream(dir.path() / "seed.json") << seed.dump();
    }
    void start(GameServer::Limits limits) {
        writeSeed(Json::array());
        GameServer::Options o;
        o.dbPath = dbFile();
        o.seedPath = (dir.path() / "seed.json").string();
        o.fixedNow = kJan15;
        o.log = [this](const std::string& line) { logged += line + "\n"; };
        o.limits = limits;
        o.realClockMs = [this] { return realMs.load(); };
        server = std::make_unique<GameServer>(o);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
    }
    std::string dbFile() const { return (dir.path() / "s.db").string(); }

    Json request(const std::string& id, const std::string& name,
                 const std::string& device = "Pixel 7") {
        return velimo_test::commonMembers(id, name, device);
    }
    Json call(const std::string& endpoint, const Json& doc, const std::string& key = "",
              int* status = nullptr, const std::string& peer = "") {
        const auto a = server->handlePost(endpoint, Encryption::Encrypt(doc.dump()), peer, key);
        if (status) *status = a.status;
        return a.status == 200 ? Json::parse(Encryption::Decrypt(a.body)) : Json();
    }
    // Logs in as a new player; the key the server hands over.
    std::string join(const std::string& id, const std::string& name = "",
                     const std::string& device = "Pixel 7") {
        names[id] = name.empty() ? id : name;
        const Json a = call("login.php", request(id, names[id], device));
        return a.value("userKey", "");
    }
    Json scoreDoc(const std::string& id, const Json& value, std::int64_t multiplier = 3) {
        Json doc = request(id, names.count(id) ? names[id] : id);
        doc.update(Json{
            {"score", value}, {"multiplier", multiplier}, {"jumps", 3}, {"scorePeriod", 202501}});
        return doc;
    }
    // The user's best as the server answers a score.
    std::int64_t score(const std::string& id, const std::string& key, const Json& value,
                       std::int64_t multiplier = 3) {
        return call("sendScore3.php", scoreDoc(id, value, multiplier), key)["score"]
            .get<std::int64_t>();
    }
    Json board() { return call("leaderboard.php", request("x", "x", "d")); }
    std::string nameOnBoard(const std::string& id) {
        const Json list = board()["users"];
        for (const auto& u : list)
            if (u["game_user_id"] == id) return u["username"];
        return "";
    }
    std::string storedContact(const std::string& id) {
        auto db = server::SqlConnection::openSqlite(dbFile(), nullptr);
        const auto rows =
            db->run("SELECT realname || ' ' || phone FROM phones WHERE user_id = $1", {id});
        return rows.empty() ? "" : rows[0].text(0);
    }

    velimo_test::TempDir dir;
    std::atomic<std::int64_t> realMs{1'000'000'000'000};
    std::string logged;
    std::unique_ptr<GameServer> server;
    std::map<std::string, std::string> names;  // as each player's requests give it
};

}  // namespace

TEST_F(Identity, AStrangerWithTheIdAloneChangesNothingAndTheOwnerPlaysOn) {
    GameServer::Limits limits = noRateLimits();
    limits.userRequestsPerMinute = 10;
    start(limits);
    const std::string key = join("ayse", "Ayse");
    ASSERT_EQ(key.size(), 64u);
    // Support writes a restore for her.
    writeSeed(Json::array({{{"gameUserId", "ayse"}, {"coin", 5000}, {"akbil", 40}}}));
    std::vector<std::string> messages;
    ASSERT_TRUE(server->reloadContent(messages));
    realMs += 60'000;
    ASSERT_EQ(score("ayse", key, 1200), 1200);
    Json phone = request("ayse", "Ayse");
    phone.update(Json{{"realname", "Ayse Kaya"}, {"phone", "5551112233"}});
    ASSERT_EQ(call("sendPhone.php", phone, key)["state"], "ok");

    // The stranger knows the id and the device name, and has no key or a made-up one.
    for (const std::string& forged : {std::string(), std::string("0000"), std::string(64, 'a')}) {
        SCOPED_TRACE("key '" + forged + "'");
        realMs += 60'000;
        EXPECT_EQ(score("ayse", forged, 99'999, 30), 1200);  // raise
        EXPECT_EQ(score("ayse", forged, 0), 1200);           // freeze: the allowance stays
        Json contact = request("ayse", "Ayse");
        contact.update(Json{{"realname", "Mallory"}, {"phone", "5550000000"}});
        EXPECT_EQ(call("sendPhone.php", contact, forged)["state"], "error");
        EXPECT_EQ(call("sendWord.php", request("ayse", "Ayse"), forged)["state"], "error");
        const Json login = call("login.php", request("ayse", "PWNED"), forged);
        EXPECT_EQ(login["setFromDB"], 0);         // the restore stays the owner's
        EXPECT_FALSE(login.contains("userKey"));  // and so does the key
        // Lockout: far past the id's limit, all of it the address's.
        int status = 0;
        for (int i = 0; i < 30; ++i) call("leaderboard.php", request("ayse", "Ayse"), forged);
        call("leaderboard.php", request("ayse", "Ayse"), key, &status);
        EXPECT_EQ(status, 200);
    }
    EXPECT_EQ(nameOnBoard("ayse"), "Ayse");
    EXPECT_EQ(storedContact("ayse"), "Ayse Kaya 5551112233");
    EXPECT_EQ(server->refusals(GameServer::kRefusedKey), 3 * 5);
    EXPECT_EQ(server->refusals(GameServer::kRefusedUserLimit), 0);

    // The owner, right after the last forged score: the restore once, and a
    // best the forged score 0 did not freeze (+3800 in 1 s, on the owner's
    // allowance since their own previous score).
    names["ayse"] = "Ayse K";
    const Json own = call("login.php", request("ayse", "Ayse K"), key);
    EXPECT_EQ(own["setFromDB"], 1);
    EXPECT_EQ(own["coin"], 5000);
    realMs += 1'000;
    EXPECT_EQ(score("ayse", key, 5000), 5000);
    EXPECT_EQ(nameOnBoard("ayse"), "Ayse K");  // a rename from the games services
    // The log says why, never who or what.
    EXPECT_NE(logged.find("refused: write without the user's key"), std::string::npos);
    for (const char* secret : {"ayse", "PWNED", "Mallory", "5550000000"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << "\n" << logged;
    EXPECT_EQ(logged.find(key), std::string::npos);
}

TEST_F(Identity, TheKeyIsHandedOverOnceAndAnOperatorMayRebind) {
    start(noRateLimits());
    const std::string key = join("u1");
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(join("u1"), "");  // a second first sight gives nothing
    EXPECT_FALSE(call("login.php", request("u1", "u1"), key).contains("userKey"));

    // The phone is gone: the operator unbinds, the new phone's first request binds.
    EXPECT_FALSE(server->unbindUser("nobody"));
    ASSERT_TRUE(server->unbindUser("u1"));
    const std::string fresh = join("u1", "u1", "Pixel 9");
    EXPECT_FALSE(fresh.empty());
    EXPECT_NE(fresh, key);
    realMs += 60'000;
    EXPECT_EQ(score("u1", key, 500), 0);  // the old key is no key now
    EXPECT_EQ(score("u1", fresh, 500), 500);
}

TEST_F(Identity, ANewIdCannotTakeAnotherPlayersName) {
    start(noRateLimits());
    const std::string ayse = join("ayse", "Ayse");
    realMs += 60'000;
    score("ayse", ayse, 900);
    const std::string copy = join("copycat", "AYSE");  // names compare without case
    realMs += 60'000;
    score("copycat", copy, 800);
    EXPECT_EQ(nameOnBoard("ayse"), "Ayse");
    EXPECT_EQ(nameOnBoard("copycat"), "player");
    EXPECT_EQ(server->refusals(GameServer::kRefusedNameTaken), 2);
}

// Ids stored before keys existed: only the device they were first seen on binds them.
TEST_F(Identity, AnIdFromBeforeKeysIsBoundFromItsOwnDeviceOnly) {
    start(noRateLimits());
    {
        auto db = server::SqlConnection::openSqlite(dbFile(), nullptr);
        db->run(
            "INSERT INTO users(id, username, last_seen, device_name, last_score_ms) "
            "VALUES('old', 'Old', 0, 'Galaxy S9', 0)");
    }
    EXPECT_EQ(join("old", "Old", "Evil Phone"), "");
    const std::string key = join("old", "Old", "Galaxy S9");
    EXPECT_FALSE(key.empty());
}

TEST_F(Identity, ScoresNoRunCanReachAreRefusedAndAnsweredAsNoBetterThanTheBest) {
    GameServer::Limits limits = noRateLimits();
    limits.maxScore = 100'000;
    limits.maxScorePerSecond = 1000;
    limits.maxRunSeconds = 20;
    start(limits);
    const std::string key = join("r1");
    realMs += 10'000;  // 10 s of real time: up to 10000 points
    struct Case {
        Json score;
        std::int64_t multiplier;
        const char* reason;
    };
    const Case refused[] = {
        {500, 0, GameServer::kRefusedMultiplier},
        {500, 31, GameServer::kRefusedMultiplier},
        {100'001, 5, GameServer::kRefusedCeiling},
        {1e12, 5, GameServer::kRefusedCeiling},
        {-5, 5, GameServer::kRefusedCeiling},
        {9223372036854775808ull, 5, GameServer::kRefusedCeiling},
        {10'500, 5, GameServer::kRefusedRate},
    };
    for (const auto& c : refused) {
        int status = 0;
        const Json a = call("sendScore3.php", scoreDoc("r1", c.score, c.multiplier), key, &status);
        EXPECT_EQ(status, 200) << c.score;
        EXPECT_EQ(a["score"], 0) << c.score << " x" << c.multiplier;
        EXPECT_GE(server->refusals(c.reason), 1) << c.reason;
    }
    EXPECT_EQ(score("r1", key, 9'000, 30), 9'000);  // within the rate, at the top of the ladder
    realMs += 2'000;
    EXPECT_EQ(score("r1", key, 12'000, 4), 9'000);  // +3000 in 2 s
    EXPECT_EQ(score("r1", key, 8'000, 4), 9'000);  // a worse run is no rise, but a run all the same
    realMs += 3'000;
    EXPECT_EQ(score("r1", key, 11'900, 4), 11'900);  // +2900 in the 3 s since the previous run
    EXPECT_EQ(server->refusals(GameServer::kRefusedRate), 2);

    // Waiting builds no budget: an hour idle allows one run's worth (20 s here).
    const std::string idle = join("idle");
    realMs += 3'600'000;
    EXPECT_EQ(score("idle", idle, 25'000), 0);
    EXPECT_EQ(score("idle", idle, 19'000), 19'000);
}

TEST_F(Identity, RequestsAreLimitedPerKeyHolderAndPerPeer) {
    GameServer::Limits limits;
    limits.userRequestsPerMinute = 3;
    limits.peerRequestsPerMinute = 5;
    start(limits);
    int status = 0;
    const std::string a = join("a");  // the first of a's three
    for (int i = 0; i < 2; ++i) {
        call("login.php", request("a", "a"), a, &status);
        EXPECT_EQ(status, 200);
    }
    call("login.php", request("a", "a"), a, &status);
    EXPECT_EQ(status, 429);
    join("b");         // another user is not held up
    realMs += 60'000;  // the next minute
    call("login.php", request("a", "a"), a, &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server->refusals(GameServer::kRefusedUserLimit), 1);

    // One address, many ids: the peer limit holds.
    for (int i = 0; i < 5; ++i) {
        call("login.php", request("p" + std::to_string(i), "p"), "", &status, "203.0.113.7");
        EXPECT_EQ(status, 200);
    }
    call("login.php", request("p9", "p"), "", &status, "203.0.113.7");
    EXPECT_EQ(status, 429);
    call("login.php", request("p9", "p"), "", &status, "203.0.113.8");
    EXPECT_EQ(status, 200);
}
