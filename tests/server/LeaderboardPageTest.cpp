// The leaderboard web page: both months' rankings, every user text escaped,
// and (when Chromium is installed) the page as a browser draws it.

#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/UrlOpener.h"
#include "game/profile/Encryption.h"
#include "server/Content.h"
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

// "?lang=" picks the page's language, else Accept-Language, else English;
// whatever is asked for, only a known language reaches the page.
TEST(LeaderboardPage, LanguageFromTheAddressThenTheBrowserThenEnglish) {
    LoopbackGameServer server(kDecember);
    ASSERT_TRUE(server.ok()) << server.error();
    auto http = clientFor(server);
    struct Case {
        const char* query;
        const char* accept;
        const char* lang;
    };
    const Case cases[] = {
        {"?lang=en", "tr-TR,tr;q=0.9", "en"},
        {"?lang=tr", "", "tr"},
        {"", "tr-TR,tr;q=0.9,en;q=0.8", "tr"},
        {"", "en;q=0.5, TR;q=0.8", "tr"},
        {"", "de-DE,de;q=0.9", "en"},
        {"", "", "en"},
        {"?lang=de", "tr", "tr"},
        {"?lang=%3Cscript%3E", "", "en"},
        {"?lang=%zz", "", "en"},
    };
    for (const Case& c : cases) {
        httplib::Headers headers;
        if (*c.accept) headers.emplace("Accept-Language", c.accept);
        const auto r = http.Get(std::string("/game/leaderboard.html") + c.query, headers);
        ASSERT_TRUE(r) << c.query;
        ASSERT_EQ(r->status, 200) << c.query;
        const bool tr = std::string(c.lang) == "tr";
        EXPECT_NE(r->body.find(std::string("<html lang=\"") + c.lang + "\">"), std::string::npos)
            << c.query << " " << c.accept;
        EXPECT_NE(
            r->body.find(tr ? "<h1>Velimo Liderlik Tablosu</h1>" : "<h1>Velimo Leaderboard</h1>"),
            std::string::npos)
            << c.query << " " << c.accept;
        EXPECT_NE(r->body.find(tr ? "Geçen Ay" : "Last Month"), std::string::npos) << c.query;
        EXPECT_EQ(r->body.find("<script"), std::string::npos) << c.query;
    }
}

// The page as a browser draws it: the screenshot decodes at the window's
// size, is the page's dark background with the gold heading on top and the
// gold score on its row, and the two languages draw different headings.
TEST(LeaderboardPage, ChromiumDrawsThePage) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed; the page is not drawn";
    LoopbackGameServer server(kDecember);
    ASSERT_TRUE(server.ok()) << server.error();
    auto http = clientFor(server);
    sendScore(http, "u1", "Mehmet", 500);
    sendScore(http, "u2", "Ayşe <b>&</b>", 320);
    velimo_test::TempDir dir;
    // VELIMO_SHOT_DIR keeps the screenshots for a look.
    const char* keep = std::getenv("VELIMO_SHOT_DIR");
    std::vector<std::vector<bool>> headings;
    for (const char* lang : {"tr", "en"}) {
        const auto shot = dir.path() / (std::string("page-") + lang + ".png");
        // Its own profile, so that two test runs at once do not meet; the
        // timeout ends the browser's whole process group.
        const std::string cmd = "timeout -k 5 60 " + browser +
                                " --headless --no-sandbox --disable-gpu --no-first-run"
                                " --hide-scrollbars --window-size=540,960 --user-data-dir=" +
                                (dir.path() / (std::string("profile-") + lang)).string() +
                                " --screenshot=" + shot.string() + " '" + server.baseUrl() +
                                "leaderboard.html?lang=" + lang + "' >" +
                                (dir.path() / "chromium.txt").string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        if (keep)
            std::filesystem::copy_file(shot, std::filesystem::path(keep) / shot.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        SDL_Surface* loaded = IMG_Load(shot.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->w, 540);
        EXPECT_EQ(img->h, 960);
        auto near = [](const std::uint8_t* p, int r, int g, int b, int tolerance) {
            return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                   std::abs(p[2] - b) <= tolerance;
        };
        int background = 0, headingGold = 0, scoreGold = 0;
        std::vector<bool> heading;  // the columns holding gold in the heading's band
        heading.assign(static_cast<std::size_t>(img->w), false);
        for (int y = 0; y < img->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(img->pixels) + y * img->pitch;
            for (int x = 0; x < img->w; ++x) {
                const std::uint8_t* p = row + 4 * x;
                if (near(p, 0x17, 0x21, 0x3d, 6)) ++background;
                if (!near(p, 0xff, 0xd6, 0x4d, 40)) continue;
                if (y < 100) {
                    ++headingGold;
                    heading[static_cast<std::size_t>(x)] = true;
                } else if (x > 400) {
                    ++scoreGold;
                }
            }
        }
        SDL_FreeSurface(img);
        const int total = 540 * 960;
        EXPECT_GT(background, total / 2) << lang;
        EXPECT_LT(background, total) << lang;
        EXPECT_GT(headingGold, 300) << lang;
        EXPECT_GT(scoreGold, 30) << lang;
        headings.push_back(heading);
    }
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_NE(headings[0], headings[1]) << "the Turkish and the English heading look the same";
}

// An outdated game's update button opens the rules' "androidLink": the
// reference content points it at the server's update page, which a desktop
// browser can open, and the page links on to the store.
TEST(UpdatePage, TheRulesLinkOpensAPageInTheAskedLanguageThatLinksToTheStore) {
    LoopbackGameServer server(kDecember);
    ASSERT_TRUE(server.ok()) << server.error();
    const auto rules = server.game().handleRules();
    ASSERT_EQ(rules.status, 200);
    const auto doc = nlohmann::json::parse(Encryption::Decrypt(rules.body));
    const std::string link = doc["rules"]["androidLink"];
    EXPECT_TRUE(engine::UrlOpener::isOpenable(link)) << link;
    EXPECT_NE(link.find("/game/update.html"), std::string::npos) << link;

    auto http = clientFor(server);
    for (const char* lang : {"tr", "en"}) {
        const auto r = http.Get(std::string("/game/update.html?lang=") + lang);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
        const bool tr = std::string(lang) == "tr";
        EXPECT_NE(r->body.find(tr ? "Mağazada aç" : "Open in the store"), std::string::npos)
            << r->body;
        EXPECT_NE(r->body.find("href=\"market://details?id=com.velimo.game\""), std::string::npos)
            << r->body;
        // The operator's apostrophe is escaped like any other text.
        if (tr) {
            EXPECT_NE(r->body.find("Velimo&#39;nun"), std::string::npos) << r->body;
        }
    }
    EXPECT_EQ(http.Post("/game/update.html", "", "text/plain")->status, 405);
}

// The store link becomes a link on a page: only https: and market: pass.
TEST(UpdatePage, StoreLinksOtherThanHttpsOrMarketAreRefused) {
    std::ifstream in(VELIMO_SOURCE_DIR "/server/seed.json");
    auto seed = nlohmann::ordered_json::parse(in);
    velimo_test::TempDir dir;
    const auto file = dir.path() / "seed.json";
    struct Case {
        const char* link;
        bool ok;
    };
    for (const Case c :
         {Case{"https://store.example/velimo", true}, Case{"", true},
          Case{"market://details?id=x", true}, Case{"javascript:alert(1)", false},
          Case{"http://store.example/velimo", false}, Case{"data:text/html,x", false}}) {
        seed["links"]["storeLink"] = c.link;
        std::ofstream(file, std::ios::trunc) << seed.dump();
        std::vector<std::string> messages;
        EXPECT_EQ(server::Content::load(file.string(), nullptr, messages) != nullptr, c.ok)
            << c.link;
    }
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
