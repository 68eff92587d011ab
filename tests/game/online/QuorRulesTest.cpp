/*
 * Drives the rules start-up against small local HTTP servers and checks which document ends up in
 * use: the server's, the stored copy or the built-in one. A test builds a client on a base
 * address, calls QuorRules::init() and pumps frames until RulesState reports that it is
 * initialized. It then compares QuorRules::json() and the entry under QuorRules::kStoredKey with
 * what it expects. Rules, stored settings and profile are shared across the process, so the tests
 * set up the client first, then any stored copy, and call init() after that.
 */
#include "game/online/QuorRules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <fstream>
#include <locale>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "support/OnlineFixture.h"

using Json = nlohmann::ordered_json;
using velimo_test::FakeHttpServer;
using velimo_test::FreshPrefs;
using velimo_test::LoopbackGameServer;
using velimo_test::OnlineClient;
using velimo_test::TempDir;

namespace {

constexpr std::int64_t kJan15 = 1736936430;  // 2025-01-15T10:20:30Z

// A fake server for login and rules, counting both.
class RulesServer {
public:
    // The login answer is enciphered here, while the rules body goes out exactly as setRules()
    // received it. Callers therefore encipher a document themselves and can also serve text that
    // is no cipher.
    RulesServer() {
        fake.http().Post(
            "/game/login.php", [this](const httplib::Request&, httplib::Response& res) {
                ++logins;
                res.set_content(
                    Encryption::Encrypt(
                        login.load() == 4
                            ? R"({"requiredVersion":4,"period":202501,"showMonthlyRewards":1})"
                            : R"({"requiredVersion":3,"period":202501,"showMonthlyRewards":1})"),
                    "text/plain");
            });
        fake.http().Get("/game/quorRules3.php",
                        [this](const httplib::Request&, httplib::Response& res) {
                            ++fetches;
                            std::lock_guard lock(mutex);
                            res.set_content(rulesBody, "text/plain");
                        });
    }
    std::string baseUrl() const { return fake.url("/game/"); }
    void setRules(std::string body) {
        std::lock_guard lock(mutex);
        rulesBody = std::move(body);
    }
    // The handlers run on the HTTP server's own threads while the test thread reads the counters,
    // hence the atomics. The value of login selects the answer: 4 gives requiredVersion 4, any
    // other value gives 3.
    std::atomic<int> logins{0}, fetches{0}, login{3};

private:
    FakeHttpServer fake;
    // Guards rulesBody, which the test thread replaces through setRules() while a handler may be
    // copying it.
    std::mutex mutex;
    std::string rulesBody;
};

// One app run of the rules start-up; false if it did not finish in time.
bool runInit(OnlineClient& client) {
    // init() does not wait for the answers; they are taken in by the frames pumped on the next
    // line.
    QuorRules::init();
    return client.pumpUntil([] { return RulesState::current().isInitialized; });
}

std::string stored() {
    // The marker text keeps a missing entry apart from one that holds an empty string.
    return SecuredPlayerPrefs::HasKey(QuorRules::kStoredKey)
               ? SecuredPlayerPrefs::GetString(QuorRules::kStoredKey)
               : std::string("<absent>");
}

// A base address where nothing listens: the fetch fails at once.
std::string deadAddress() {
    // The server stops when it goes out of scope, so the returned address names a port that was
    // just given up.
    FakeHttpServer gone;
    return gone.url("/game/");
}

}  // namespace

TEST(QuorRules, FromTheServerWithTheLoginAnswer) {
    LoopbackGameServer server(kJan15);
    ASSERT_TRUE(server.ok()) << server.error();
    OnlineClient client(server.baseUrl());
    // Both are zeroed first, so that the values checked below have to come from the login answer.
    Profile::current().serverPeriod = 0;
    Profile::current().showMonthlyRewards = 0;
    ASSERT_TRUE(runInit(client));

    // Asks the server object for its rules answer directly, without HTTP, and deciphers it as the
    // reference for both the document in use and the stored one.
    const Json served = Json::parse(Encryption::Decrypt(server.game().handleRules().body));
    EXPECT_EQ(QuorRules::json(), served);
    EXPECT_EQ(Json::parse(stored()), served);
    EXPECT_EQ(RulesState::current().serverRequiredVersion, 3);
    EXPECT_EQ(Profile::current().serverPeriod, 202501);
    EXPECT_EQ(Profile::current().showMonthlyRewards, 2);
    // The start-up must leave the global locale alone: another one could bring a decimal comma
    // into number parsing and printing. setlocale() with a null pointer is a mere query.
    EXPECT_EQ(std::locale().name(), "C");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

// First start in airplane mode, then a start online, then one offline again.
TEST(QuorRules, BuiltInThenServerThenStoredCopy) {
    TempDir dir;
    const std::string seed = (dir.path() / "seed.json").string();
    {
        std::ifstream in(VELIMO_SOURCE_DIR "/server/seed.json");
        Json doc = Json::parse(in);
        doc["rules"]["rules"]["startSpeed"] = 1.25;  // tells the server's document apart
        std::ofstream(seed) << doc.dump();
    }
    const std::string dead = deadAddress();
    FreshPrefs prefs;  // one install over three app runs

    {
        // KeepPrefs makes the client work on the settings of the surrounding FreshPrefs, so what
        // one run stores is there for the next.
        OnlineClient::KeepPrefs keep;
        OnlineClient client(dead, keep);
        engine::Network::setReachableForTests(false);
        QuorRules::init();
        // The frame that delivers the failed fetch ends with the rules ready.
        bool delivered = false;
        // Steps one frame at a time instead of calling runInit(), because the check concerns the
        // very frame that takes pendingCount() from above zero to zero. Pumping on would hide
        // rules that became ready a frame late. The loop gives up after 2000 frames.
        for (int i = 0; i < 2000 && !delivered; ++i) {
            const bool waiting = engine::HttpClient::instance().pendingCount() > 0;
            client.app().step();
            delivered = waiting && engine::HttpClient::instance().pendingCount() == 0;
            if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(delivered);
        EXPECT_TRUE(RulesState::current().isInitialized);
        EXPECT_EQ(QuorRules::json(), QuorRules::builtIn());
        // A run without an answer writes no copy of the built-in document, and without a login
        // answer the required version stays 0.
        EXPECT_EQ(stored(), "<absent>");
        EXPECT_EQ(RulesState::current().serverRequiredVersion, 0);
    }
    // The client of the previous run is gone by now. restart() stands for a new process, so the
    // next run depends on what was stored.
    FreshPrefs::restart();
    {
        LoopbackGameServer server(kJan15, seed);
        ASSERT_TRUE(server.ok()) << server.error();
        OnlineClient::KeepPrefs keep;
        OnlineClient client(server.baseUrl(), keep);
        ASSERT_TRUE(runInit(client));
        EXPECT_EQ(QuorRules::json()["rules"]["startSpeed"], 1.25);
        EXPECT_EQ(Json::parse(stored())["rules"]["startSpeed"], 1.25);
    }
    FreshPrefs::restart();
    {
        OnlineClient::KeepPrefs keep;
        OnlineClient client(dead, keep);
        ASSERT_TRUE(runInit(client));
        EXPECT_EQ(QuorRules::json()["rules"]["startSpeed"], 1.25);  // the stored copy
    }
}

// An answer that deciphers but is no rules document counts as no answer:
// the last good document stays in use and stays stored.
TEST(QuorRules, RejectedDocumentsAreNeitherUsedNorStored) {
    RulesServer fake;
    const Json good = Json::parse(R"({"rules":{"startSpeed":2.5}})");
    // The first five decipher to something unusable: no "rules" member, "rules" as an array, an
    // array at the top, text that is no JSON, and empty text. The last one already fails at
    // deciphering.
    const std::string bad[] = {
        Encryption::Encrypt(R"({"norules":1})"),
        Encryption::Encrypt(R"({"rules":[1]})"),
        Encryption::Encrypt("[1,2]"),
        Encryption::Encrypt("not json"),
        Encryption::Encrypt(""),
        "plain text, not a cipher",
    };
    for (const auto& body : bad) {
        OnlineClient client(fake.baseUrl());
        // Written after the client is built and before init(), so the start-up finds a good copy
        // to fall back on.
        SecuredPlayerPrefs::SetString(QuorRules::kStoredKey, good.dump());
        fake.setRules(body);
        ASSERT_TRUE(runInit(client));
        EXPECT_EQ(QuorRules::json(), good) << body;
        EXPECT_EQ(stored(), good.dump()) << body;
    }
    // A damaged stored copy gives way to the built-in document.
    OnlineClient client(fake.baseUrl());
    SecuredPlayerPrefs::SetString(QuorRules::kStoredKey, "{\"rules\": broken");
    // With an unusable answer from the server as well, the built-in document is the one choice
    // left.
    fake.setRules(bad[0]);
    ASSERT_TRUE(runInit(client));
    EXPECT_EQ(QuorRules::json(), QuorRules::builtIn());
}

TEST(QuorRules, SecondInitWhileFetchingStartsNothingAndVersionComesFromLogin) {
    RulesServer fake;
    fake.setRules(Encryption::Encrypt(R"({"rules":{"startSpeed":1}})"));
    // The rules body carries no version, so the 4 checked at the end has to come from the login
    // answer.
    fake.login = 4;
    OnlineClient client(fake.baseUrl());
    QuorRules::init();
    client.app().step();
    // This call falls into the running start-up and the next one comes after its end. Neither may
    // send a request, so both counters stay at 1; the five extra frames give a stray request time
    // to show.
    QuorRules::init();
    ASSERT_TRUE(client.pumpUntil([] { return RulesState::current().isInitialized; }));
    QuorRules::init();
    client.app().step(5);
    EXPECT_EQ(fake.logins, 1);
    EXPECT_EQ(fake.fetches, 1);
    EXPECT_EQ(RulesState::current().serverRequiredVersion, 4);
}

TEST(QuorRules, BaseAddressAndBuiltInDocument) {
    FreshPrefs prefs;
    QuorRules::ResetForTests();
    engine::BuildSettings::setOverrideForTests("serverBaseUrl", "https://rules.example/game/");
    EXPECT_EQ(QuorRules::siteRoot(), "https://rules.example/game/");
    engine::BuildSettings::clearOverridesForTests();
    QuorRules::ResetForTests();

    // Every rule a consumer reads without checking is in the shipped document.
    const Json& rules = QuorRules::builtIn()["rules"];
    for (const char* key :
         {"startSpeed", "dedeStartSpeed", "androidLink", "internetRequired2.1",
          "internetRequiredRemovedAds", "daysLeftToShowLevelInfo", "multiplierToGold",
          "maxRevieAkbil", "showLoadingInfo", "showLoadingInfoMinTime", "dedePrice"})
        EXPECT_TRUE(rules.contains(key)) << key;
    // init() is not called in this test, so json() answers with the built-in document while
    // isInitialized is still false.
    EXPECT_FALSE(RulesState::current().isInitialized);
    EXPECT_EQ(QuorRules::json(), QuorRules::builtIn());  // readable before the start-up ends
}

// A value the game cannot use is replaced by the built-in one with one line,
// and the document carrying it is never stored; a stored copy carrying one
// (written by an older build) is mended the same way at an offline start.
TEST(QuorRules, BadValuesFallBackToTheBuiltInAndAreNeverStored) {
    RulesServer fake;
    const Json& builtIn = QuorRules::builtIn()["rules"];
    // The rows cover zero, negative, huge and wrongly typed values, and a fraction where a whole
    // number is expected. 1e-300 is positive as a double but becomes 0 as a float, and 1e12 is
    // beyond a 32-bit integer.
    const struct {
        const char* rules;
        const char* key;
    } cases[] = {
        {R"({"startSpeed":0})", "startSpeed"},
        {R"({"startSpeed":1e-300})", "startSpeed"},
        {R"({"startSpeed":-2})", "startSpeed"},
        {R"({"startSpeed":1e30})", "startSpeed"},
        {R"({"dedeStartSpeed":"fast"})", "dedeStartSpeed"},
        {R"({"showLoadingInfoMinTime":1e9})", "showLoadingInfoMinTime"},
        {R"({"maxRevieAkbil":-1})", "maxRevieAkbil"},
        {R"({"maxRevieAkbil":2.5})", "maxRevieAkbil"},
        {R"({"dedePrice":1e12})", "dedePrice"},
        {R"({"multiplierToGold":0})", "multiplierToGold"},
        {R"({"showLoadingInfo":1})", "showLoadingInfo"},
        {R"({"androidLink":7})", "androidLink"},
    };
    for (const auto& c : cases) {
        Json doc = Json::parse(R"({"rules":{"startSpeed":1.25,"maxRevieAkbil":2}})");
        // update() overwrites the members named in the row and keeps the others. For
        // {"maxRevieAkbil":-1} the served rules are startSpeed 1.25 and maxRevieAkbil -1; the
        // start-up must keep 1.25, take the built-in maxRevieAkbil and log one line naming it.
        doc["rules"].update(Json::parse(c.rules));
        OnlineClient client(fake.baseUrl());
        fake.setRules(Encryption::Encrypt(doc.dump()));
        engine::LogCapture log;
        ASSERT_TRUE(runInit(client));
        const Json& rules = QuorRules::json()["rules"];
        EXPECT_EQ(rules[c.key], builtIn[c.key]) << c.rules;
        EXPECT_EQ(log.count(std::string("rules: ") + c.key + ":"), 1) << c.rules;
        EXPECT_EQ(stored(), "<absent>") << c.rules;
        if (std::string(c.key) != "startSpeed") {
            EXPECT_EQ(rules["startSpeed"], 1.25) << "good values stay: " << c.rules;
        }
    }

    // The stored copy of an older build, offline.
    OnlineClient client(deadAddress());
    // startSpeed 0 is replaced while maxRevieAkbil 2 from the same copy survives, so a stored copy
    // is mended value by value and not dropped as a whole.
    SecuredPlayerPrefs::SetString(QuorRules::kStoredKey,
                                  R"({"rules":{"startSpeed":0,"maxRevieAkbil":2}})");
    ASSERT_TRUE(runInit(client));
    EXPECT_EQ(QuorRules::json()["rules"]["startSpeed"], builtIn["startSpeed"]);
    EXPECT_EQ(QuorRules::json()["rules"]["maxRevieAkbil"], 2);
}
