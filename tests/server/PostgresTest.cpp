// The game server on PostgreSQL: the store speaks the same protocol as on
// SQLite, and two server processes on one database serve one leaderboard.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/HttpClient.h"
#include "game/profile/Encryption.h"
#include "protocol/Replay.h"
#include "server/Database.h"
#include "server/GameServer.h"
#include "server/ReplayQueue.h"
#include "support/GameRequests.h"
#include "support/PostgresCluster.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

using server::GameServer;
using Json = nlohmann::ordered_json;

namespace {

Json caller(const std::string& id) {
    return velimo_test::commonMembers(id);
}

std::vector<std::string> ids(const Json& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u["game_user_id"].get<std::string>());
    return out;
}

// The headless game playing online as `user`; its exit status and output.
std::pair<int, std::string> playOnline(int port, const std::string& user, int seed) {
    const std::string cmd =
        "VELIMO_SERVER_BASE_URL=http://127.0.0.1:" + std::to_string(port) +
        "/ timeout 120 '" VELIMO_BINARY_DIR "/velimo' --headless --autoplay --online --user " +
        user + " --seconds 30 --mistakes 0.5 --seed " + std::to_string(seed) + " 2>/dev/null";
    std::string out;
    int status = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        status = pclose(p);
    }
    return {status, out};
}

}  // namespace

TEST(Postgres, StoreMigratesOnceAndRanksAsOnSqlite) {
    velimo_test::PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    GameServer::Options o;
    o.dbPath = pg.address();
    o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
    o.fixedNow = 1736936430;  // 2025-01-15
    o.log = [](const std::string&) {};
    o.limits.maxScorePerSecond = 0;
    GameServer s(o);
    std::string error;
    ASSERT_TRUE(s.open(error)) << error;
    auto call = [&](const std::string& endpoint, Json doc) {
        const auto a =
            s.handlePost(endpoint, Encryption::Encrypt(doc.dump()), "", velimo_test::keyFor(doc));
        Json answer = a.status == 200 ? Json::parse(Encryption::Decrypt(a.body)) : Json();
        velimo_test::keepKey(doc, answer);
        return answer;
    };
    auto score = [&](const std::string& id, int value, int multiplier) {
        Json doc = caller(id);
        doc.update(
            Json{{"score", value}, {"multiplier", multiplier}, {"jumps", 4}, {"scorePeriod", 0}});
        return call("sendScore3.php", doc)["score"];
    };
    score("alice", 500, 3);
    score("bob", 800, 5);
    score("carol", 500, 9);  // ties alice, reached later
    EXPECT_EQ(score("bob", 300, 2), 800);
    const Json board = call("leaderboard.php", caller("carol"));
    EXPECT_EQ(ids(board["users"]), (std::vector<std::string>{"bob", "alice", "carol"}));
    EXPECT_EQ(board["rank"], 3);
    Json check = caller("bob");
    check["scorePeriod"] = 202501;
    EXPECT_EQ(call("scorePeriodCheck.php", check)["multiplier"], 5);
    EXPECT_EQ(call("sendWord.php", caller("bob"))["state"], "ok");
    EXPECT_EQ(call("sendWord.php", caller("bob"))["state"], "ok");  // once a day, quietly
    // A second opening finds the schema current and applies nothing again.
    std::string again;
    const auto db = server::Database::open(pg.address(), 1, again);
    ASSERT_TRUE(db) << again;
    EXPECT_EQ(db->schemaVersion(), server::Database::latestVersion());
}

TEST(Postgres, TwoServerProcessesServeOneLeaderboard) {
    velimo_test::PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    // Both start at once: the migrations run once, under a lock. Headless
    // play puts minutes of running into seconds: no rise-rate check.
    // Scores sent with no replay rank only for old clients.
    velimo_test::ServerProcess a(
        {"--db", pg.address(), "--port", "0", "--max-score-rate", "0", "--require-replay", "off"});
    velimo_test::ServerProcess b(
        {"--db", pg.address(), "--port", "0", "--max-score-rate", "0", "--require-replay", "off"});
    const int portA = a.readPort(), portB = b.readPort();
    ASSERT_GT(portA, 0);
    ASSERT_GT(portB, 0);

    auto alice = std::async(std::launch::async, playOnline, portA, "pg-alice", 1);
    auto bob = std::async(std::launch::async, playOnline, portB, "pg-bob", 2);
    const auto [statusA, outA] = alice.get();
    const auto [statusB, outB] = bob.get();
    EXPECT_EQ(statusA, 0) << outA;
    EXPECT_EQ(statusB, 0) << outB;

    // Each process caches its rankings; a score another process stored shows
    // within a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (const int port : {portA, portB}) {
        httplib::Client http("127.0.0.1", port);
        const auto users =
            ids(velimo_test::postGame(http, "leaderboard.php", caller("reader"))["users"]);
        EXPECT_NE(std::find(users.begin(), users.end(), "pg-alice"), users.end()) << port;
        EXPECT_NE(std::find(users.begin(), users.end(), "pg-bob"), users.end()) << port;
    }
    EXPECT_EQ(a.terminate(), 0);
    EXPECT_EQ(b.terminate(), 0);
}

// Several workers on one queue: each replay is taken by exactly one of them.
TEST(Postgres, ReplayWorkersShareTheQueue) {
    velimo_test::PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    std::string error;
    auto db = server::Database::open(pg.address(), 4, error);
    ASSERT_TRUE(db) << error;
    // Replays that are readable but not of this game: each worker's child says so quickly.
    {
        auto c = db->acquire();
        for (int i = 0; i < 12; ++i) {
            protocol::Replay r;
            r.steps = 10;
            r.user = "u" + std::to_string(i);
            r.claim.runs = 1;
            r.seed = static_cast<std::uint64_t>(i);
            const std::vector<std::uint8_t> b = protocol::writeReplay(r);
            const auto s = server::ReplayQueue::submit(*c, r.user, 202601,
                                                       std::string(b.begin(), b.end()), 1000 + i);
            ASSERT_TRUE(s.queued) << s.reason;
        }
    }
    server::ReplayVerifier::Limits limits;
#if defined(__SANITIZE_ADDRESS__)
    limits.memoryBytes = 0;
#endif
    const server::ReplayVerifier verifier(VELIMO_BINARY_DIR "/velimo-sim", limits);
    std::mutex m;
    std::map<std::string, int> seen;
    const server::ReplayQueue::Report report = [&](server::SqlConnection&, const std::string& user,
                                                   const server::ReplayVerdict&, bool) {
        std::lock_guard lock(m);
        ++seen[user];
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            const auto verify = [&](std::span<const std::uint8_t> b) { return verifier.verify(b); };
            while (server::ReplayQueue::processOne(*db, verify, report, 5000)) {
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(seen.size(), 12u);
    for (const auto& [user, n] : seen) EXPECT_EQ(n, 1) << user;
    auto c = db->acquire();
    EXPECT_EQ(c->run("SELECT COUNT(*) FROM replays WHERE status = 'refused'").at(0).integer(0), 12);
}

// Two processes' rankings: a new best stored through one shows through the
// other at its notification, long before the cache would have gone stale
// (the servers' clock stands still here, so nothing else could drop it).
TEST(Postgres, ANewBestShowsThroughTheOtherProcessAtOnce) {
    velimo_test::PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    const auto options = [&] {
        GameServer::Options o;
        o.dbPath = pg.address();
        o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
        o.fixedNow = 1736936430;
        o.realClockMs = [] { return std::int64_t{1'736'936'430'000}; };
        o.log = [](const std::string&) {};
        o.limits.maxScorePerSecond = 0;
        return o;
    };
    GameServer a(options()), b(options());
    std::string error;
    ASSERT_TRUE(a.open(error)) << error;
    ASSERT_TRUE(b.open(error)) << error;
    const auto call = [](GameServer& s, const std::string& endpoint, const Json& doc) {
        const auto r =
            s.handlePost(endpoint, Encryption::Encrypt(doc.dump()), "", velimo_test::keyFor(doc));
        Json answer = r.status == 200 ? Json::parse(Encryption::Decrypt(r.body)) : Json();
        velimo_test::keepKey(doc, answer);
        return answer;
    };
    const auto score = [&](GameServer& s, const std::string& id, int value) {
        Json doc = caller(id);
        doc.update(Json{{"score", value}, {"multiplier", 2}, {"jumps", 1}, {"scorePeriod", 0}});
        return call(s, "sendScore3.php", doc)["score"];
    };
    ASSERT_EQ(score(a, "nt-ada", 500), 500);
    EXPECT_EQ(ids(call(a, "leaderboard.php", caller("nt-ada"))["users"]),
              std::vector<std::string>{"nt-ada"});  // cached in a now
    ASSERT_EQ(score(b, "nt-bo", 900), 900);
    Json board;
    for (int i = 0; i < 100; ++i) {
        board = call(a, "leaderboard.php", caller("nt-ada"));
        if (board["users"].size() == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ids(board["users"]), (std::vector<std::string>{"nt-bo", "nt-ada"}));
    EXPECT_EQ(board["rank"], 2);
}
