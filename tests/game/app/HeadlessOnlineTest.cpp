// The built game, headless and online, against the built server on
// loopback: the scores of the bot's runs end up on the server's leaderboard
// under the demo user, and the install adopts the server's score period.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/HttpClient.h"
#include "game/profile/Encryption.h"
#include "protocol/Endpoints.h"
#include "support/OnlineFixture.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

namespace {

// velimo-server on a free loopback port with a database of its own; always
// killed at the end of the test.
class ServerChild {
public:
    // Headless play puts minutes of running into seconds: no rise-rate check.
    // Without `requireReplay` the server ranks as for old clients.
    explicit ServerChild(const std::string& db, const std::string& seed = "",
                         bool requireReplay = false)
        : process_(arguments(db, seed, requireReplay)),
          port_(process_.pid > 0 ? process_.readPort() : -1) {}
    int port() const { return port_; }

private:
    static std::vector<std::string> arguments(const std::string& db, const std::string& seed,
                                              bool requireReplay) {
        std::vector<std::string> a{"--db",
                                   db,
                                   "--port",
                                   "0",
                                   "--max-score-rate",
                                   "0",
                                   "--period",
                                   "202611",
                                   "--require-replay",
                                   requireReplay ? "on" : "off"};
        if (!seed.empty()) a.insert(a.end(), {"--seed", seed});
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer build's verifier maps far more address space than the default bound.
        a.insert(a.end(), {"--verify-memory-mib", "0"});
#endif
        return a;
    }
    velimo_test::ServerProcess process_;
    int port_;
};

std::string run(const std::string& cmd, int* status) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        *status = ::pclose(p);
    }
    return out;
}

// The number after " name=" in the output; -1 when there is none.
long long field(const std::string& text, const std::string& name) {
    const std::string key = " " + name + "=";
    const auto at = text.find(key);
    if (at == std::string::npos) return -1;
    const auto from = at + key.size();
    const auto end = text.find_first_not_of("0123456789", from);
    if (end == from) return -1;
    return std::stoll(text.substr(from, end - from));
}

// The server's own leaderboard answer for `user`, asked for here and not by the game.
httplib::Result askLeaderboard(int port, const std::string& user, int requiredVersion) {
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(10, 0);
    const nlohmann::ordered_json ask = {{"requiredVersion", requiredVersion},
                                        {"gameUserId", user},
                                        {"username", user},
                                        {"platform", "Linux"},
                                        {"appVersion", "1"},
                                        {"deviceName", "test"},
                                        {"coin", 0},
                                        {"akbil", 0}};
    return http.Post(std::string("/") + protocol::endpoint::kLeaderboard,
                     "data=" + engine::HttpClient::percentEncode(Encryption::Encrypt(ask.dump())),
                     "application/x-www-form-urlencoded");
}

// The game's server address for a running child.
std::string baseUrl(const ServerChild& server) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/";
}

}  // namespace

// On a server that ranks a best only once its replay re-played to it: the
// game sends each ended run that holds its best, and the best ranks.
TEST(HeadlessOnline, AnHonestRunRanksOnAServerThatRequiresReplays) {
    velimo_test::TempDir dir;
    ServerChild server((dir.path() / "server.db").string(), "", true);
    ASSERT_GT(server.port(), 0) << "velimo-server did not start";
    int status = -1;
    const std::string out = run("VELIMO_SERVER_BASE_URL=" + baseUrl(server) +
                                    " timeout 200 '" VELIMO_BINARY_DIR
                                    "/velimo' --headless --autoplay --online --user e2e-replay "
                                    "--seconds 200 --seed 5 --mistakes 0.5 2>/dev/null",
                                &status);
    EXPECT_EQ(status, 0) << out;
    ASSERT_GE(field(out, "replays_sent"), 1) << out;
    EXPECT_EQ(field(out, "replays_queued"), field(out, "replays_sent")) << out;
    EXPECT_GT(field(out, "rank"), 0) << out;
    EXPECT_GT(field(out, "server_best"), 0) << out;
    EXPECT_NE(out.find(" ok\n"), std::string::npos) << out;
}

TEST(HeadlessOnline, RunScoresReachTheServerLeaderboard) {
    velimo_test::TempDir dir;
    ServerChild server((dir.path() / "server.db").string());
    ASSERT_GT(server.port(), 0) << "velimo-server did not start";
    const std::string base = baseUrl(server);

    int status = -1;
    const std::string out = run("VELIMO_SERVER_BASE_URL=" + base +
                                    " timeout 200 '" VELIMO_BINARY_DIR
                                    "/velimo' --headless --autoplay --online --user e2e-bot "
                                    "--seconds 120 --seed 1 --mistakes 0.3 2>/dev/null",
                                &status);
    EXPECT_EQ(status, 0) << out;
    ASSERT_NE(out.find("velimo headless:"), std::string::npos) << out;
    ASSERT_NE(out.find("velimo online:"), std::string::npos) << out;
    // A score is sent when a run ends in a death.
    ASSERT_GE(field(out, "deaths"), 1) << out;
    const long long best = field(out, "best");
    ASSERT_GT(best, 0) << out;
    EXPECT_LE(best, field(out, "score")) << "one run's best within the runs' sum: " << out;
    // The fresh install took the server's period from the level check of its
    // opening dialogs, with nobody setting it.
    EXPECT_EQ(field(out, "score_period"), 202611) << out;

    const auto r = askLeaderboard(server.port(), "e2e-bot", 3);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const auto board = nlohmann::ordered_json::parse(Encryption::Decrypt(r->body), nullptr, false);
    ASSERT_TRUE(board.is_object()) << Encryption::Decrypt(r->body);
    EXPECT_EQ(board.value("rank", 0), 1);
    ASSERT_TRUE(board["users"].is_array());
    ASSERT_EQ(board["users"].size(), 1u) << board["users"].dump();
    const auto& entry = board["users"][0];
    EXPECT_EQ(entry.value("game_user_id", ""), "e2e-bot");
    EXPECT_EQ(entry.value("username", ""), "e2e-bot");
    EXPECT_EQ(entry.value("score", ""), std::to_string(best));
}

// A server that needs a newer client: the game shows only the update dialog,
// plays no run and sends no score.
TEST(HeadlessOnline, AnOutdatedClientGetsTheUpdateDialogAndSendsNoScore) {
    velimo_test::TempDir dir;
    std::ifstream in(VELIMO_SOURCE_DIR "/server/seed.json");
    auto seed = nlohmann::ordered_json::parse(in);
    seed["requiredVersion"] = 99;
    const std::string seedPath = (dir.path() / "seed.json").string();
    std::ofstream(seedPath) << seed.dump();
    ServerChild server((dir.path() / "server.db").string(), seedPath);
    ASSERT_GT(server.port(), 0) << "velimo-server did not start";
    const std::string base = baseUrl(server);

    int status = -1;
    const std::string out = run("VELIMO_SERVER_BASE_URL=" + base +
                                    " timeout 200 '" VELIMO_BINARY_DIR
                                    "/velimo' --headless --autoplay --online --user old-bot "
                                    "--seconds 30 --seed 1 2>&1",
                                &status);
    EXPECT_EQ(field(out, "update_required"), 1) << out;
    EXPECT_EQ(field(out, "runs"), 0) << out;
    EXPECT_EQ(field(out, "best"), 0) << out;

    const auto r = askLeaderboard(server.port(), "old-bot", 99);
    ASSERT_TRUE(r);
    const auto board = nlohmann::ordered_json::parse(Encryption::Decrypt(r->body), nullptr, false);
    ASSERT_TRUE(board.is_object()) << r->status << " " << r->body;
    EXPECT_EQ(board.value("rank", -1), 0);
    EXPECT_TRUE(board["users"].empty()) << board["users"].dump();
}

// A run too short to end sent no score: nothing was checked, so it does not
// report success.
TEST(HeadlessOnline, RunThatSentNoScoreFails) {
    velimo_test::TempDir dir;
    ServerChild server((dir.path() / "server.db").string());
    ASSERT_GT(server.port(), 0) << "velimo-server did not start";
    const std::string base = baseUrl(server);
    int status = -1;
    const std::string out = run("VELIMO_SERVER_BASE_URL=" + base +
                                    " timeout 200 '" VELIMO_BINARY_DIR
                                    "/velimo' --headless --autoplay --online --user e2e-quiet "
                                    "--seconds 4 --seed 1 2>/dev/null",
                                &status);
    ASSERT_NE(out.find("velimo online:"), std::string::npos) << out;
    EXPECT_EQ(field(out, "best"), 0) << out;
    EXPECT_NE(out.find(" no_score"), std::string::npos) << out;
    EXPECT_NE(status, 0) << out;
}

// The run waits for the server's rules before it plays: with a slow login,
// no death may come under the built-in document. Here the server allows no
// akbil revive at all.
TEST(HeadlessOnline, SlowRulesAreWaitedForBeforeTheRun) {
    velimo_test::FakeHttpServer fake;
    fake.http().Post("/login.php", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        res.set_content(Encryption::Encrypt(R"({"requiredVersion":3,"period":202501})"),
                        "text/plain");
    });
    fake.http().Get("/quorRules3.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Encryption::Encrypt(R"({"rules":{"maxRevieAkbil":0}})"), "text/plain");
    });
    int status = -1;
    const std::string out = run("VELIMO_SERVER_BASE_URL=" + fake.url("/") +
                                    " timeout 200 '" VELIMO_BINARY_DIR
                                    "/velimo' --headless --online --user slow-bot --seconds 90 "
                                    "--seed 1 --mistakes 0.3 2>/dev/null",
                                &status);
    ASSERT_NE(out.find("velimo headless:"), std::string::npos) << out;
    ASSERT_GE(field(out, "deaths"), 2) << out;
    EXPECT_EQ(field(out, "revives"), 0) << out;
}
