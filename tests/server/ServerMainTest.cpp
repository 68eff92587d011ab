// The velimo-server program itself: flags, the "listening on" line, stopping.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/platform/HttpClient.h"
#include "game/profile/Encryption.h"
#include "support/GameRequests.h"
#include "support/OnlineFixture.h"
#include "support/ServerProcess.h"

namespace {

using Child = velimo_test::ServerProcess;

}  // namespace

TEST(ServerMain, ListensOnAFreePortWithAFrozenClockAndStopsOnTerm) {
    velimo_test::TempDir dir;
    // Port 0 lets the system choose a free port, so the test must learn the number from the
    // server's first line.
    Child server({"--db", (dir.path() / "s.db").string(), "--port", "0", "--seed",
                  VELIMO_SOURCE_DIR "/server/seed.json", "--now", "2024-12-31T23:59:58"});
    ASSERT_GT(server.pid, 0);
    const std::string line = server.firstLine();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const int port = std::stoi(line.substr(line.rfind(':') + 1));
    ASSERT_GT(port, 0);

    httplib::Client http("127.0.0.1", port);
    const nlohmann::ordered_json login = {
        {"requiredVersion", 3}, {"gameUserId", "none"}, {"username", "none"}, {"platform", "Linux"},
        {"appVersion", "1"},    {"deviceName", "d"},    {"coin", 0},          {"akbil", 5}};
    // The encrypted text travels as a form field, where a raw "+" or "&" would be read as
    // something else, so it is percent-encoded first.
    const auto r =
        http.Post("/game/login.php",
                  "data=" + engine::HttpClient::percentEncode(Encryption::Encrypt(login.dump())),
                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    // The clock was frozen two seconds before the new year. However long the start takes, the
    // period stays December 2024 and cannot roll over to 202501.
    EXPECT_EQ(nlohmann::ordered_json::parse(Encryption::Decrypt(r->body))["period"], 202412);
    EXPECT_EQ(server.terminate(), 0);
}

TEST(ServerMain, RefusesBadFlagsAndSeeds) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Arguments that cannot be used end with status 2: a missing value, a port above 65535, a
    // thirteenth month, an unknown flag. Well-formed flags whose seed file cannot be opened end
    // with 1.
    const Case cases[] = {
        {{"--port"}, 2},
        {{"--port", "70000"}, 2},
        {{"--now", "yesterday"}, 2},
        {{"--period", "202613"}, 2},
        {{"--period", "2026-11"}, 2},
        {{"--colour", "blue"}, 2},
        {{"--db", ":memory:", "--seed", "/nonexistent/seed.json"}, 1},
    };
    for (const auto& c : cases) {
        Child child(c.args);
        ASSERT_GT(child.pid, 0);
        int status = 0;
        waitpid(child.pid, &status, 0);
        // The process has just been reaped and its number may be given to another one, so the
        // child object must not hold on to it.
        child.pid = -1;
        // The exit status only has a meaning if the program ended by itself and not by a signal.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[0];
    }
}

// A copy of the live SQLite store while the server keeps it open.
TEST(ServerMain, BackupCopiesTheLiveSqliteStore) {
    velimo_test::TempDir dir;
    const std::string db = (dir.path() / "live.db").string();
    Child server({"--db", "sqlite:" + db, "--port", "0", "--max-score-rate", "0"});
    const int port = server.readPort();
    ASSERT_GT(port, 0);
    httplib::Client http("127.0.0.1", port);
    nlohmann::ordered_json doc = velimo_test::commonMembers("kept");
    doc.update({{"score", 120}, {"multiplier", 2}, {"jumps", 1}, {"scorePeriod", 0}});
    int status = 0;
    // The score has to be stored before the copy is made, since the copy is searched for it below.
    velimo_test::postGame(http, "sendScore3.php", doc, &status);
    ASSERT_EQ(status, 200);

    const std::string copy = (dir.path() / "copy.db").string();
    // Runs the same program a second time with the backup command, while the first still serves
    // the database. Returns its exit status, or -1 if a signal ended it.
    auto backup = [&](const std::string& address) {
        Child c({"--db", address, "backup", copy});
        int status = 0;
        waitpid(c.pid, &status, 0);
        c.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(backup("sqlite:" + db), 0);
    sqlite3* s = nullptr;
    // Opened read-only, SQLite does not create a missing file, so a backup that wrote nothing
    // fails here and not at the query.
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &s, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(s, "SELECT score FROM scores WHERE user_id = 'kept'", -1, &q, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 120);
    sqlite3_finalize(q);
    sqlite3_close(s);
    // PostgreSQL has its own tool for this.
    EXPECT_EQ(backup("postgresql:///velimo"), 1);
    // The server ran through the whole backup and still stops normally.
    EXPECT_EQ(server.terminate(), 0);
}
