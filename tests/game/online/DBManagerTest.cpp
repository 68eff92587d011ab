/*
 * Exercises DBManager from both ends of the wire: how it decodes escapes, which documents and
 * headers it sends, and how an answer becomes a ServerResult, a stored key or a new wallet. Tests
 * typically start a server, point an OnlineClient at it, make a call with a Captured or lambda
 * callback, pump the client until that callback has run, and then compare what the server recorded
 * with what the caller received. RecordingServer gives canned answers, while the last test talks
 * to LoopbackGameServer and checks the shape of real ones. Profile, wallet and language live in
 * static state that outlasts a test, so tests set what they depend on before calling.
 */
#include "game/online/DBManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/AppInfo.h"
#include "engine/platform/StoredSettings.h"
#include "engine/ui/Graphic.h"
#include "game/frontend/WalletLabel.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "support/OnlineFixture.h"

using Json = nlohmann::ordered_json;
using velimo_test::FakeHttpServer;
using velimo_test::LoopbackGameServer;
using velimo_test::OnlineClient;

namespace {

// Counts the callbacks as well as keeping the last result, so a test can tell an answer delivered
// once from one delivered twice or not at all.
struct Captured {
    int calls = 0;
    ServerResult result;
    // The returned callback holds a pointer to this object, so the Captured must stay alive and in
    // place until the answer has arrived.
    ResultAction action() {
        return [this](const ServerResult& r) {
            ++calls;
            result = r;
        };
    }
};

// A fake game server: records each request's deciphered document by path
// and answers with whatever the test sets.
class RecordingServer {
public:
    // One pattern serves all endpoints: the part after /game/ becomes the map key, so a post to
    // /game/login.php is recorded under login.php. A second request to the same path overwrites
    // the first.
    RecordingServer() {
        fake.http().Post(
            R"(/game/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
                // The handler runs on a thread of the HTTP server while the test thread reads and
                // sets the same members, so both sides take this mutex.
                std::lock_guard lock(mutex);
                ++requests;
                documents[req.matches[1]] = Encryption::Decrypt(req.get_param_value("data"));
                // A missing header reads as an empty string, which is how the tests recognise a
                // request sent without a key.
                keys[req.matches[1]] = req.get_header_value("X-Velimo-Key");
                res.status = status;
                res.set_content(body, "text/plain");
            });
    }
    std::string baseUrl() const { return fake.url("/game/"); }
    // The answer stays in force for all following requests until it is replaced. The body goes out
    // exactly as given, so a test that wants a readable answer has to encrypt it first.
    void answer(int s, std::string b) {
        std::lock_guard lock(mutex);
        status = s;
        body = std::move(b);
    }
    // Returns a copy made under the lock. A path that was never requested gives an empty string,
    // which differs from the "{}" of a request without members.
    std::string document(const std::string& path) {
        std::lock_guard lock(mutex);
        return documents[path];
    }
    int count() {
        std::lock_guard lock(mutex);
        return requests;
    }
    std::string key(const std::string& path) {
        std::lock_guard lock(mutex);
        return keys[path];
    }

private:
    std::mutex mutex;
    std::map<std::string, std::string> documents;
    std::map<std::string, std::string> keys;  // the X-Velimo-Key header
    int status = 200;
    // An encrypted empty object counts as a successful answer, so tests that only look at the
    // request need not set one.
    std::string body = Encryption::Encrypt("{}");
    int requests = 0;
    // Last, so it goes first: stopping it waits for the handlers still
    // answering, which read the members above.
    FakeHttpServer fake;
};

// Gives each field a value of its own, so two swapped members show up in the compared document.
// The values must agree with commonMembers and with the extras listed in the request test.
void signIn() {
    UserManager::setUserId("uid-1");
    UserManager::setUsername("name-2");
    UserManager::setPhone("5551234567");
    UserManager::setRealname("Real Name");
    Common::setCoins(111);
    Common::setAkbils(22);
    Common::setScorePeriod(202406);
    Lang::suffix = "en";
}

// An ordered_json keeps insertion order, so the order written here is the order expected on the
// wire. The platform, version and device values are read from AppInfo because they depend on the
// machine running the test.
Json commonMembers() {
    return Json{{"requiredVersion", 3},
                {"gameUserId", "uid-1"},
                {"username", "name-2"},
                {"platform", engine::AppInfo::platform()},
                {"appVersion", engine::AppInfo::version()},
                {"deviceName", engine::AppInfo::deviceName()},
                {"coin", 111},
                {"akbil", 22}};
}

}  // namespace

TEST(DBManagerUnescape, RegularExpressionRules) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    };
    const Case cases[] = {
        {"plain {\"a\":1}", true, "plain {\"a\":1}"},
        {R"(a\nb\rc\td\fe\vf\ag\bh\ei)", true, "a\nb\rc\td\fe\vf\ag\bh\x1Bi"},
        {R"(\x41\x4a\u015e\u0130)", true, "AJŞİ"},
        {R"(\ud83d\ude00)", true, "\xF0\x9F\x98\x80"},
        {R"(\cA\cz)", true, "\x01\x1A"},
        {R"(\101\60\1010)", true, "A0A0"},
        {R"(\/\\\"\'\ \.)", true, "/\\\"' ."},
        {R"(\q)", false, ""},
        {R"(\8)", false, ""},
        {R"(\_)", false, ""},
        {R"(\x4)", false, ""},
        {R"(\u12G4)", false, ""},
        {R"(\c1)", false, ""},
        {"end\\", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(DBManager::unescape(c.in, out), c.ok) << c.in;
        // After a failure the content of out is left open, so only the return value is checked
        // then.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

// Every request document deciphers to the common members in their order,
// then the endpoint's own; distinct values catch swapped arguments.
TEST(DBManagerRequests, DocumentsHoldTheirMembersInOrder) {
    // Declared before the client, which needs its address, and therefore destroyed after it.
    RecordingServer fake;
    OnlineClient client(fake.baseUrl());
    signIn();

    struct Case {
        const char* endpoint;
        std::function<void(const ResultAction&)> call;
        Json extra;  // null: the document is exactly {}
        // False makes the expected document start empty instead of with the common members.
        bool common = true;
    };
    // sendScore needs a lambda because its three numbers come before the callback; the other
    // functions already fit the signature. Its scorePeriod is not an argument but comes from the
    // profile that signIn filled.
    const Case cases[] = {
        {"login.php", DBManager::login, Json::object()},
        {"sendScore3.php", [](const ResultAction& a) { DBManager::sendScore(1200, 3, 40, a); },
         Json{{"score", 1200}, {"multiplier", 3}, {"jumps", 40}, {"scorePeriod", 202406}}},
        {"leaderboard.php", DBManager::leaderboard, Json::object()},
        {"getWord.php", DBManager::getWordOfTheDay, Json{{"lang", "en"}}},
        {"sendWord.php", DBManager::sendWordSucceed, Json::object()},
        {"sendPhone.php", DBManager::sendPhone,
         Json{{"realname", "Real Name"}, {"phone", "5551234567"}}},
        {"offers.php", DBManager::offers, Json::object()},
        // No members at all: the key header says who asks.
        {"specialReward.php", DBManager::specialReward, Json::object(), false},
        {"scorePeriodCheck.php", DBManager::scorePeriodCheck, Json{{"scorePeriod", 202406}}},
    };
    for (const auto& c : cases) {
        Captured got;
        c.call(got.action());
        ASSERT_TRUE(client.pumpUntil([&] { return got.calls > 0; })) << c.endpoint;
        EXPECT_TRUE(got.result.state) << c.endpoint << " " << got.result.info;
        Json expected = c.common ? commonMembers() : Json::object();
        // New keys are appended, so the extras land behind the common ones: for getWord.php,
        // "lang" follows "akbil".
        for (const auto& [k, v] : c.extra.items()) expected[k] = v;
        // Comparing the dumped text instead of the parsed values makes member order and type count
        // too: 111 and "111" would differ.
        EXPECT_EQ(fake.document(c.endpoint), expected.dump()) << c.endpoint;
    }
    // Signed out, the gift request names nobody.
    UserManager::setUserId("none");
    Captured gift;
    DBManager::specialReward(gift.action());
    ASSERT_TRUE(client.pumpUntil([&] { return gift.calls > 0; }));
    EXPECT_EQ(fake.document("specialReward.php"), "{}");
    // signIn switched the language to "en", and the setting would otherwise carry over into later
    // tests.
    Lang::suffix = "tr";
}

// The key an answer hands over goes, in a header only, with every later
// request under the same id, and with none under another id.
TEST(DBManagerRequests, TheServersKeyGoesWithTheIdItWasGivenFor) {
    RecordingServer fake;
    OnlineClient client(fake.baseUrl());
    signIn();
    const std::string key(64, 'c');
    fake.answer(200, Encryption::Encrypt(Json{{"requiredVersion", 3}, {"userKey", key}}.dump()));
    // Makes one call, waits for its answer and returns the key header the server saw. It uses
    // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    auto send = [&](void (*call)(const ResultAction&), const char* endpoint) {
        Captured got;
        call(got.action());
        EXPECT_TRUE(client.pumpUntil([&] { return got.calls > 0; })) << endpoint;
        return fake.key(endpoint);
    };
    // The login answer carries the key, but the request left before that answer existed, so its
    // own header is empty.
    EXPECT_EQ(send(DBManager::login, "login.php"), "");  // none yet
    // From here on the answers contain no key, so the one seen in later headers must have been
    // remembered by the client.
    fake.answer(200, Encryption::Encrypt("{}"));
    EXPECT_EQ(send(DBManager::leaderboard, "leaderboard.php"), key);
    EXPECT_EQ(send(DBManager::specialReward, "specialReward.php"), key);
    EXPECT_EQ(fake.document("leaderboard.php"), commonMembers().dump());  // the body as before
    EXPECT_EQ(SecuredPlayerPrefs::GetString(stored_key::kUserKey), key);
    // The stored key was given for uid-1, so changing the id alone must be enough to hold it back.
    UserManager::setUserId("uid-2");
    EXPECT_EQ(send(DBManager::sendWordSucceed, "sendWord.php"), "");
}

// The failure table: what reaches the caller for each kind of bad answer.
TEST(DBManagerResults, FailureTable) {
    RecordingServer fake;
    OnlineClient client(fake.baseUrl());
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool state;
        std::string info;
    };
    const Case cases[] = {
        {"server error", 500, "oops", false, "HTTP/1.1 500 Internal Server Error"},
        {"plain JSON", 200, "{\"word\":\"KEDİ\"}", false, "{}"},
        {"null", 200, Encryption::Encrypt("null"), false, "{}"},
        {"empty", 200, Encryption::Encrypt(""), false, "{}"},
        {"escape naming nothing", 200, Encryption::Encrypt(R"({"a":"\q"})"), false, "{}"},
        {"short hex escape", 200, Encryption::Encrypt(R"({"a":"\x4"})"), false, "{}"},
        {"backslash at the end", 200, Encryption::Encrypt("{}\\"), false, "{}"},
        {"not an object", 200, Encryption::Encrypt("[1,2]"), false, "{}"},
        {"not JSON", 200, Encryption::Encrypt("hello"), false, "{}"},
        {"letters as escapes", 200, Encryption::Encrypt(R"({"word":"\u015eEH\u0130R"})"), true,
         R"({"word":"ŞEHİR"})"},
        {"line feed after the cipher text", 200, Encryption::Encrypt(R"({"state":"ok"})") + "\n",
         true, R"({"state":"ok"})"},
    };
    for (const auto& c : cases) {
        fake.answer(c.status, c.body);
        // Must exist before the call, so that it catches the line logged when the answer fails.
        engine::LogCapture log;
        Captured got;
        DBManager::leaderboard(got.action());
        ASSERT_TRUE(client.pumpUntil([&] { return got.calls > 0; })) << c.what;
        EXPECT_EQ(got.calls, 1);
        EXPECT_EQ(got.result.state, c.state) << c.what;
        EXPECT_EQ(got.result.info, c.info) << c.what;
        if (c.status == 500) {
            EXPECT_EQ(log.count("leaderboard.php HTTP/1.1 500 Internal Server Error"), 1);
        }
    }
    EXPECT_EQ(ServerResult({true, R"({"word":"ŞEHİR"})"}).json()["word"], "ŞEHİR");
    // The info of a failed result need not be JSON, as here, and json() then gives an empty value
    // that callers can still query.
    EXPECT_TRUE(ServerResult({false, "no_internet"}).json().empty());
}

TEST(DBManagerResults, OfflineCallsBackBeforeReturningAndSendsNothing) {
    RecordingServer fake;
    OnlineClient client(fake.baseUrl());
    engine::Network::setReachableForTests(false);
    Captured got;
    DBManager::leaderboard(got.action());
    // Nothing has been pumped since the call, so the callback can only have run inside leaderboard
    // itself.
    EXPECT_EQ(got.calls, 1);
    EXPECT_FALSE(got.result.state);
    EXPECT_EQ(got.result.info, "no_internet");
    DBManager::sendScore(1, 1, 1, nullptr);  // quietly
    // Gives a wrongly queued request or a second callback the chance to show up before the counts
    // are checked.
    client.app().step(10);
    EXPECT_EQ(fake.count(), 0);
    EXPECT_EQ(got.calls, 1);
}

TEST(DBManagerResults, WalletFromTheServerOnlyWithSetFromDB) {
    RecordingServer fake;
    OnlineClient client(fake.baseUrl());
    engine::GameObject* label = engine::GameObject::Create("CoinText");
    auto* text = label->AddComponent<engine::Text>();
    WalletLabel::attach(*text, WalletLabel::Shows::Coins);
    label->SetActive(false);  // hidden labels are refreshed too

    struct Case {
        const char* body;
        int coins, akbils;
    };
    // The wallet is taken as a whole or not at all: with coin 250 and akbil -2147483648 the valid
    // coin is dropped too, and 10 and 5 remain. A number sent as a string is refused as well. The
    // last row shows that 999999999 and 0 are still accepted.
    const Case cases[] = {
        {R"({"setFromDB":1,"coin":250,"akbil":3})", 250, 3},
        {R"({"setFromDB":0,"coin":999,"akbil":9})", 10, 5},
        {R"({"coin":999,"akbil":9})", 10, 5},
        {R"({"setFromDB":1,"coin":"999","akbil":9})", 10, 5},
        // Out of range from the server: the local wallet stays.
        {R"({"setFromDB":1,"coin":2147483647,"akbil":3})", 10, 5},
        {R"({"setFromDB":1,"coin":250,"akbil":-2147483648})", 10, 5},
        {R"({"setFromDB":1,"coin":-1,"akbil":3})", 10, 5},
        {R"({"setFromDB":1,"coin":999999999,"akbil":0})", 999999999, 0},
    };
    for (const auto& c : cases) {
        Common::setCoins(10);
        Common::setAkbils(5);
        Common::score();  // the labels' refresh would write its default
        // Cleared in each round, so a later "250" can only come from a refresh caused by this
        // answer.
        text->setText("");
        fake.answer(200, Encryption::Encrypt(c.body));
        // No row expects -1, so a callback that never stored the wallet cannot pass by chance.
        int seenCoins = -1, seenAkbils = -1;
        bool done = false;
        DBManager::offers([&](const ServerResult& r) {
            EXPECT_TRUE(r.state);
            seenCoins = Common::coins();  // the wallet is set before the callback runs
            seenAkbils = Common::akbils();
            // A restore is secured at once (outlives a kill), not left to the next group.
            if (c.coins != 10) {
                EXPECT_TRUE(engine::StoredSettings::instance().isSecured()) << c.body;
            }
            done = true;
        });
        ASSERT_TRUE(client.pumpUntil([&] { return done; })) << c.body;
        EXPECT_EQ(seenCoins, c.coins) << c.body;
        EXPECT_EQ(seenAkbils, c.akbils) << c.body;
        if (c.coins == 250) {
            EXPECT_EQ(text->text(), "250");
        }
    }

    // Without a callback the answer is not read at all.
    Common::setCoins(10);
    fake.answer(200, Encryption::Encrypt(R"({"setFromDB":1,"coin":250,"akbil":3})"));
    const int before = fake.count();
    DBManager::offers(nullptr);
    // The count rises when the server handles the request, which is before the client has its
    // answer. The extra steps that follow let the answer arrive, so the unchanged 10 means
    // something.
    ASSERT_TRUE(client.pumpUntil([&] { return fake.count() > before; }));
    client.app().step(20);
    EXPECT_EQ(Common::coins(), 10);
}

// Against the reference server: every answer gives its caller what it reads.
TEST(DBManagerWithServer, AnswerShapes) {
    LoopbackGameServer server(1736936430);  // 2025-01-15T10:20:30Z
    ASSERT_TRUE(server.ok()) << server.error();
    OnlineClient client(server.baseUrl());
    signIn();
    // Replaces the 202406 from signIn with the month of the server's fixed clock, January 2025,
    // which the answers below report as their period.
    Common::setScorePeriod(202501);

    // Makes one call, expects it to succeed and returns the parsed answer by value, so the result
    // outlives the local Captured.
    auto request = [&](const std::function<void(const ResultAction&)>& call) {
        Captured got;
        call(got.action());
        EXPECT_TRUE(client.pumpUntil([&] { return got.calls > 0; }));
        EXPECT_TRUE(got.result.state) << got.result.info;
        return got.result.json();
    };

    const Json login = request(DBManager::login);
    EXPECT_EQ(login["requiredVersion"], 3);
    EXPECT_EQ(login["period"], 202501);
    EXPECT_TRUE(login["showMonthlyRewards"].is_number_integer());

    const Json scored =
        request([](const ResultAction& a) { DBManager::sendScore(1200, 3, 40, a); });
    EXPECT_EQ(scored["period"], 202501);
    EXPECT_EQ(scored["score"], 1200);

    const Json board = request(DBManager::leaderboard);
    // The board holds just the player whose score was sent above, hence one user and rank 1. Its
    // score comes back as the string "1200", although the answer to sendScore had it as a number.
    ASSERT_EQ(board["users"].size(), 1u);
    EXPECT_EQ(board["users"][0]["game_user_id"], "uid-1");
    EXPECT_EQ(board["users"][0]["username"], "name-2");
    EXPECT_EQ(board["users"][0]["score"], "1200");
    EXPECT_EQ(board["rank"], 1);
    EXPECT_EQ(board["rankLast"], 0);
    for (const char* key : {"LEADERBOARD_VELIMO", "MEET_VELIMO_DESC_PRIZES"})
        EXPECT_TRUE(board["texts"][key]["en"].is_string()) << key;
    // The image link is itself an object written as text with single quotes, which JSON does not
    // allow. Swapping them turns {'tr':'x'} into {"tr":"x"}, which parses.
    const Json prizeImages = Json::parse([&] {
        std::string s = board["prizes"][0]["image_link"].get<std::string>();
        std::replace(s.begin(), s.end(), '\'', '"');
        return s;
    }());
    EXPECT_TRUE(prizeImages["tr"].is_string());

    const Json word = request(DBManager::getWordOfTheDay);
    EXPECT_EQ(word["state"], "ok");
    EXPECT_EQ(word["time"], "10:20:30");
    EXPECT_FALSE(word["word"].get<std::string>().empty());
    // The order matters: the same word request answers "ok" before this report and "succeed" after
    // it.
    request(DBManager::sendWordSucceed);
    EXPECT_EQ(request(DBManager::getWordOfTheDay)["state"], "succeed");

    EXPECT_EQ(request(DBManager::sendPhone)["state"], "ok");
    // A refused phone number is still a successful exchange: the ServerResult state checked inside
    // request stays true, and only the "state" member of the document says "error".
    UserManager::setPhone("123");
    EXPECT_EQ(request(DBManager::sendPhone)["state"], "error");

    const Json offers = request(DBManager::offers);
    ASSERT_FALSE(offers["offers"].empty());
    // Offer amounts arrive as strings, unlike the gift's members below, which are integers.
    EXPECT_TRUE(offers["offers"][0]["coins"].is_string());

    const Json gift = request(DBManager::specialReward);
    for (const char* key : {"rewardId", "amount", "type", "fromAdAmount", "fromAdType"})
        EXPECT_TRUE(gift[key].is_number_integer()) << key;

    EXPECT_EQ(request(DBManager::scorePeriodCheck)["multiplier"], 3);
    Lang::suffix = "tr";
}
