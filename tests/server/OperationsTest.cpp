// Running the server unattended: a health check a proxy can act on, a drain
// on SIGTERM that loses no acknowledged write, the pages and pictures at the
// public address, and logs at the level asked for.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/profile/Encryption.h"
#include "server/GameServer.h"
#include "server/HttpFront.h"
#include "server/SqlConnection.h"
#include "support/GameRequests.h"
#include "support/PostgresCluster.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

using server::GameServer;
using Json = nlohmann::ordered_json;

namespace {

struct InProcess {
    explicit InProcess(GameServer::Options o) {
        o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
        o.log = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            logged += line + "\n";
        };
        game = std::make_unique<GameServer>(o);
        std::string error;
        if (game->open(error)) port = game->start();
    }
    std::string log() {
        std::lock_guard lock(mutex);
        return logged;
    }
    std::unique_ptr<GameServer> game;
    int port = -1;
    std::mutex mutex;
    std::string logged;
};

GameServer::Options onFile(const velimo_test::TempDir& dir) {
    GameServer::Options o;
    o.dbPath = (dir.path() / "s.db").string();
    return o;
}

int healthStatus(int port) {
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(5, 0);
    const auto r = http.Get("/healthz");
    return r ? r->status : -1;
}

}  // namespace

TEST(Operations, TheHealthCheckFollowsTheDatabase) {
    velimo_test::PostgresCluster pg;
    if (!pg.ok()) GTEST_SKIP() << pg.why();
    GameServer::Options o;
    o.dbPath = pg.address();
    InProcess s(o);
    ASSERT_GT(s.port, 0);
    EXPECT_EQ(healthStatus(s.port), 200);
    pg.stop();
    EXPECT_EQ(healthStatus(s.port), 503);  // the proxy takes this process out
    httplib::Client http("127.0.0.1", s.port);
    int status = 0;
    velimo_test::postGame(http, "login.php", velimo_test::commonMembers("h1"), &status);
    EXPECT_EQ(status, 503);
    ASSERT_TRUE(pg.restart());
    // The pool's connections find the database again.
    int back = 0;
    for (int i = 0; i < 20 && (back = healthStatus(s.port)) != 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(back, 200);
}

TEST(Operations, PagesAndPicturesAtThePublicAddress) {
    velimo_test::TempDir dir;
    GameServer::Options o = onFile(dir);
    o.publicUrl = "https://game.example.org";
    InProcess s(o);
    ASSERT_GT(s.port, 0);
    EXPECT_EQ(healthStatus(s.port), 200);
    httplib::Client http("127.0.0.1", s.port);
    // The pictures' addresses are made from the public address.
    const Json offers = velimo_test::postGame(http, "offers.php", velimo_test::commonMembers("o"));
    ASSERT_FALSE(offers["offers"].empty());
    EXPECT_EQ(offers["offers"][0]["image_link"], "https://game.example.org/img/offer_ad.png");
    EXPECT_EQ(http.Get("/img/offer_ad.png")->status, 200);
    // The privacy page the game's button opens, in both languages.
    for (const auto& [lang, words] : {std::pair{"tr", "Gizlilik"}, std::pair{"en", "Privacy"}}) {
        const auto r = http.Get(std::string("/game/privacy.php?lang=") + lang);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find(words), std::string::npos) << lang;
        EXPECT_NE(r->body.find(std::string("lang=\"") + lang), std::string::npos);
    }
}

TEST(Operations, LogsAtTheLevelAskedFor) {
    for (const auto level : {GameServer::LogLevel::Refusals, GameServer::LogLevel::Requests}) {
        velimo_test::TempDir dir;
        GameServer::Options o = onFile(dir);
        o.logLevel = level;
        InProcess s(o);
        ASSERT_GT(s.port, 0);
        httplib::Client http("127.0.0.1", s.port);
        velimo_test::postGame(http, "login.php", velimo_test::commonMembers("l1"));
        http.Post("/game/login.php", "data=bm90IGEgbWVzc2FnZQ%3D%3D",
                  "application/x-www-form-urlencoded");
        s.game->stop();
        const std::string log = s.log();
        const bool perRequest = log.find("POST /game/login.php 200") != std::string::npos;
        EXPECT_EQ(perRequest, level == GameServer::LogLevel::Requests) << log;
        // A malformed request says what it was, at either level, and never what it held.
        EXPECT_NE(log.find("bad request to login.php: "), std::string::npos) << log;
        EXPECT_EQ(log.find("bm90"), std::string::npos);
    }
}

// SIGTERM under write load: every score acknowledged is stored, and none is
// stored that was not acknowledged (a request read is a request answered).
// On PostgreSQL, whose commits take longest, when it is installed.
TEST(Operations, SigtermDrainsWithoutLosingAWrite) {
    // A client writing to a connection the drain closed gets EPIPE, not a signal.
    signal(SIGPIPE, SIG_IGN);
    velimo_test::TempDir dir;
    velimo_test::PostgresCluster pg;
    const std::string db = pg.ok() ? pg.address() : "sqlite:" + (dir.path() / "d.db").string();
    velimo_test::ServerProcess server({"--db", db, "--port", "0", "--max-score-rate", "0",
                                       "--user-rate", "0", "--peer-rate", "0"});
    const int port = server.readPort();
    ASSERT_GT(port, 0);
    constexpr int kPlayers = 32;
    std::vector<int> acked(kPlayers, 0);  // each player's last acknowledged score
    std::atomic<int> answered{0};
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i)
        players.emplace_back([&, i] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_read_timeout(10, 0);
            const std::string id = "drain-" + std::to_string(i);
            // Keys by hand: this thread's own, not the shared ring.
            std::string key;
            for (int round = 1; round < 100000; ++round) {
                Json doc = velimo_test::commonMembers(id);
                doc.update({{"score", round}, {"multiplier", 1}, {"jumps", 1}, {"scorePeriod", 0}});
                httplib::Headers headers;
                if (!key.empty()) headers.emplace("X-Velimo-Key", key);
                const auto r =
                    http.Post("/game/sendScore3.php", headers, velimo_test::formBody(doc),
                              "application/x-www-form-urlencoded");
                if (!r) return;  // the server has stopped taking requests
                if (r->status != 200) continue;
                const Json a = Json::parse(Encryption::Decrypt(r->body), nullptr, false);
                if (!a.is_object()) continue;
                if (a.contains("userKey")) key = a["userKey"];
                if (a.value("score", 0) == round) acked[static_cast<std::size_t>(i)] = round;
                ++answered;
            }
        });
    for (int i = 0; i < 4000 && answered < 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(answered, 1000);
    EXPECT_EQ(server.terminate(), 0);
    for (auto& t : players) t.join();

    auto store = pg.ok() ? server::SqlConnection::openPostgres(db)
                         : server::SqlConnection::openSqlite(db.substr(7), nullptr);
    for (int i = 0; i < kPlayers; ++i) {
        const auto rows = store->run("SELECT score FROM scores WHERE user_id = $1",
                                     {"drain-" + std::to_string(i)});
        EXPECT_EQ(rows.empty() ? 0 : rows[0].integer(0), acked[static_cast<std::size_t>(i)])
            << "player " << i;
    }
}

// The drain itself: requests being handled and queued when it starts are
// answered; the listening socket is closed at once.
TEST(Operations, ADrainAnswersWhatWasReadAndRefusesNewConnections) {
    std::atomic<int> handled{0};
    server::HttpFront front({}, [&](const server::HttpFront::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++handled;
        return server::HttpFront::Response{200, "done"};
    });
    const int port = front.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { front.serve(); });
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 3; ++i)
        clients.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            http.set_read_timeout(5, 0);
            const auto r = http.Get("/slow");
            if (r && r->status == 200 && r->body == "done") ++answered;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all three are being handled
    front.drain(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    httplib::Client late("127.0.0.1", port);
    EXPECT_FALSE(late.Get("/slow"));  // refused: nobody listens
    for (auto& c : clients) c.join();
    serving.join();
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(answered, 3);
}
