// The leaderboard web page: both months' rankings, every user text escaped,
// and (when Chromium is installed) the page as a browser draws it.

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/GameRequests.h"
#include "support/OnlineFixture.h"
#include "support/TempDataDir.h"

using velimo_test::LoopbackGameServer;

namespace {

// 2026-12-15 12:00 UTC: period 202612, last month 202611.
constexpr std::int64_t kDecember = 1797336000;

httplib::Client clientFor(const LoopbackGameServer& server) {
    const std::string base = server.baseUrl();
    return httplib::Client(base.substr(0, base.size() - 6));
}

void sendScore(httplib::Client& http, const std::string& id, const std::string& name, int score) {
    auto doc = velimo_test::commonMembers(id, name);
    doc["score"] = score;
    doc["multiplier"] = 1;
    doc["jumps"] = 1;
    doc["scorePeriod"] = 202612;
    velimo_test::postGame(http, "sendScore3.php", doc);
}

std::string chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return name;
    }
    return {};
}

}  // namespace

TEST(LeaderboardPage, ListsTheMonthWithEveryUserTextEscaped) {
    LoopbackGameServer server(kDecember);
    ASSERT_TRUE(server.ok()) << server.error();
    auto http = clientFor(server);
    sendScore(http, "u1", "<script>alert(1)</script>", 500);
    sendScore(http, "u2", "Ayşe & \"Co\"", 300);
    const auto r = http.Get("/game/leaderboard.html");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& page = r->body;
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("\"Co\""), std::string::npos) << page;
    // Names are cleaned when stored and escaped again on the page.
    EXPECT_NE(page.find("Ayşe"), std::string::npos) << page;
    EXPECT_NE(page.find("500"), std::string::npos);
    // Highest first.
    EXPECT_LT(page.find("500"), page.find("300"));
    EXPECT_EQ(http.Post("/game/leaderboard.html", "", "text/plain")->status, 405);
}

TEST(LeaderboardPage, ChromiumDrawsThePage) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed; the page is not drawn";
    LoopbackGameServer server(kDecember);
    ASSERT_TRUE(server.ok()) << server.error();
    auto http = clientFor(server);
    sendScore(http, "u1", "Mehmet", 500);
    velimo_test::TempDir dir;
    const auto shot = dir.path() / "page.png";
    const std::string cmd = "timeout 60 " + browser +
                            " --headless --no-sandbox --disable-gpu --window-size=540,960 "
                            "--screenshot=" +
                            shot.string() + " '" + server.baseUrl() +
                            "leaderboard.html' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 2000u);
}

// The contest contact is kept for the contest only: the operator's command
// deletes one user's name and phone and leaves the others.
TEST(ContestContact, ForgetContactDeletesOneUsersNameAndPhone) {
    velimo_test::TempDir dir;
    const std::string db = (dir.path() / "server.db").string();
    {
        server::GameServer::Options o;
        o.dbPath = db;
        o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
        o.fixedNow = kDecember;
        o.log = [](const std::string&) {};
        server::GameServer s(o);
        std::string error;
        ASSERT_TRUE(s.open(error)) << error;
        const int port = s.start();
        ASSERT_GT(port, 0);
        httplib::Client http("127.0.0.1", port);
        for (const char* id : {"u1", "u2"}) {
            auto doc = velimo_test::commonMembers(id);
            doc["realname"] = "Ayşe Yılmaz";
            doc["phone"] = "5321234567";
            EXPECT_EQ(velimo_test::postGame(http, "sendPhone.php", doc).value("state", ""), "ok");
        }
        EXPECT_EQ(s.forgetContact("u1"), 1);
        EXPECT_EQ(s.forgetContact("u1"), 0);
        EXPECT_EQ(s.forgetContact("u2"), 1);
        s.stop();
    }
}
