// The operator's content folder, reloaded while the server runs: good
// documents take effect, a bad one is refused and the one in force stays.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "engine/platform/HttpClient.h"
#include "game/profile/Encryption.h"
#include "server/GameServer.h"
#include "support/GameRequests.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

using server::GameServer;
using Json = nlohmann::ordered_json;

namespace {

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before the next line runs. The tests count on that: a reload started right after a
// write must read the whole new document.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A content folder with words and one offer.
void author(const std::filesystem::path& dir) {
    // The temporary folder starts without a content folder, and opening an output stream does not
    // create one.
    std::filesystem::create_directories(dir);
    write(dir / "settings.json", R"({"defaultLanguage": "en", "showMonthlyRewards": 1})");
    // One word per language leaves nothing for the date to choose, so the expected word holds on
    // whatever day the test runs.
    write(dir / "words.json", R"({"words": {"en": ["FERRY"], "tr": ["VAPUR"]}})");
    write(dir / "offers.json", R"({"offers": [{"title": "{'en':'One'}", "coins": "1"}]})");
}

// One document serves all the endpoints asked here; the lang member is there for getWord.php.
Json caller() {
    Json doc = velimo_test::commonMembers("c1");
    doc["lang"] = "en";
    return doc;
}

// An answer other than 200 becomes a null document. Looking up a member in it gives null again, so
// the comparison fails with a readable message instead of the parser throwing on an error body.
Json call(GameServer& s, const std::string& endpoint) {
    const auto a = s.handlePost(endpoint, Encryption::Encrypt(caller().dump()));
    return a.status == 200 ? Json::parse(Encryption::Decrypt(a.body)) : Json();
}

}  // namespace

TEST(ContentReload, GoodDocumentsTakeEffectBadOnesKeepTheOneInForce) {
    velimo_test::TempDir dir;
    const auto content = dir.path() / "content";
    author(content);
    GameServer::Options o;
    o.seedPath = content.string();
    o.log = [](const std::string&) {};
    GameServer s(o);
    std::string error;
    ASSERT_TRUE(s.open(error)) << error;
    EXPECT_EQ(call(s, "getWord.php")["word"], "FERRY");
    EXPECT_EQ(call(s, "offers.php")["offers"].size(), 1u);
    EXPECT_EQ(call(s, "login.php")["showMonthlyRewards"], 1);

    // New offers and new words: both in force without a restart.
    write(content / "offers.json", R"({"offers": [{"coins": "1"}, {"coins": "2"}]})");
    write(content / "words.json", R"({"words": {"en": ["BRIDGE"]}})");
    std::vector<std::string> messages;
    // True together with an empty list is the result when every document was accepted.
    EXPECT_TRUE(s.reloadContent(messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(call(s, "getWord.php")["word"], "BRIDGE");
    EXPECT_EQ(call(s, "offers.php")["offers"].size(), 2u);

    // Broken words, an offer text the client would misread, a rules document
    // without rules: each is refused with a message naming it.
    write(content / "words.json", R"({"words": {"en": ["CITY"]}, )");
    // This is well-formed JSON, unlike the words above. It is the parsed title, with double quotes
    // inside it, that gets it refused.
    write(content / "offers.json", R"({"offers": [{"title": "say \"hi\""}]})");
    write(content / "rules.json", R"({"rules": {"nothing": 1}})");
    // The one valid document of the four: its change from 1 to 3 shows below that documents are
    // judged one by one.
    write(content / "settings.json", R"({"defaultLanguage": "en", "showMonthlyRewards": 3})");
    messages.clear();
    EXPECT_FALSE(s.reloadContent(messages));
    // Joined into one text, so the checks do not depend on the order of the messages.
    const std::string all = [&] {
        std::string t;
        for (const auto& m : messages) t += m + "\n";
        return t;
    }();
    EXPECT_NE(all.find("words.json refused"), std::string::npos) << all;
    EXPECT_NE(all.find("offers.json refused"), std::string::npos) << all;
    EXPECT_NE(all.find("rules.json refused"), std::string::npos) << all;
    // BRIDGE came with the previous reload, so a refusal keeps the latest accepted words, not
    // those read at the start.
    EXPECT_EQ(call(s, "getWord.php")["word"], "BRIDGE");
    EXPECT_EQ(call(s, "offers.php")["offers"].size(), 2u);
    EXPECT_FALSE(Encryption::Decrypt(s.handleRules().body).empty());
    EXPECT_EQ(call(s, "login.php")["showMonthlyRewards"], 3);  // the good one still counts

    // Words without the default language: refused too.
    write(content / "words.json", R"({"words": {"tr": ["KOPRU"]}})");
    messages.clear();
    EXPECT_FALSE(s.reloadContent(messages));
    EXPECT_EQ(call(s, "getWord.php")["word"], "BRIDGE");
}

// The program reloads on SIGHUP.
TEST(ContentReload, HangUpSignalReloadsTheRunningServer) {
    velimo_test::TempDir dir;
    const auto content = dir.path() / "content";
    author(content);
    velimo_test::ServerProcess server(
        {"--db", (dir.path() / "s.db").string(), "--port", "0", "--content", content.string()});
    // Port 0 lets the system pick a free port, which has to be read back from the process before a
    // client can connect.
    const int port = server.readPort();
    ASSERT_GT(port, 0);
    httplib::Client http("127.0.0.1", port);
    auto word = [&] { return velimo_test::postGame(http, "getWord.php", caller())["word"]; };
    EXPECT_EQ(word(), "FERRY");
    write(content / "words.json", R"({"words": {"en": ["MARKET"]}})");
    // The signal only asks for a reload: kill returns without waiting for it, so the old word may
    // still be answered for a while.
    kill(server.pid, SIGHUP);
    Json now;
    // Asks up to 100 times, 20 ms apart, about two seconds plus the requests themselves, and stops
    // at the first MARKET. If it never comes, the last word received fails the check below.
    for (int i = 0; i < 100 && (now = word()) != "MARKET"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(now, "MARKET");
    EXPECT_EQ(server.terminate(), 0);
}
