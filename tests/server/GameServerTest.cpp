/*
 * Checks the game server's answers end to end: scores and ranks by monthly period, the level
 * check, the word of the day, phone entries, offers, gifts, rules and wallet restores. Requests
 * are built as JSON documents, enciphered and mostly handed straight to handlePost in process; a
 * few go over HTTP, where paths, form fields and body size matter. The fixture gives each of its
 * tests a server of its own with its clock set to a fixed moment, and tests move that clock or the
 * period to cross a day or a month. The seed tests open servers of their own from small files.
 */
#include "server/GameServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <string>

#include "game/profile/Encryption.h"
#include "support/GameRequests.h"
#include "support/OnlineFixture.h"

using server::GameServer;
using Json = nlohmann::ordered_json;
using velimo_test::LoopbackGameServer;
using velimo_test::TempDir;

namespace {

// 2025-01-15T10:20:30Z and friends.
std::int64_t at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    // struct tm counts years from 1900 and months from 0, so 15 January 2025 is stored as 125, 0,
    // 15. timegm reads the fields as UTC, which keeps the results the same in whatever time zone
    // the tests run; mktime would shift them by the local offset.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&tm));
}

// A complete, valid set of the common members. Tests add what an endpoint needs on top, or spoil
// one member to see the request refused. The coin 10 and akbil 5 differ from the amounts a wallet
// restore grants further down.
Json caller(const std::string& id, const std::string& name = "runner") {
    return Json{{"requiredVersion", 3}, {"gameUserId", id},    {"username", name},
                {"platform", "Linux"},  {"appVersion", "1.0"}, {"deviceName", "Linux x86_64"},
                {"coin", 10},           {"akbil", 5}};
}

// One request to the in-process server, deciphered; null unless status 200.
Json call(GameServer& s, const std::string& endpoint, const Json& doc, int* status = nullptr) {
    // As the client does: broken UTF-8 goes out as U+FFFD.
    const GameServer::Answer a = s.handlePost(
        endpoint, Encryption::Encrypt(doc.dump(-1, ' ', false, Json::error_handler_t::replace)), "",
        velimo_test::keyFor(doc));
    // Set before the early return, so a caller can still learn the status of a refused request.
    if (status) *status = a.status;
    if (a.status != 200) return Json();
    Json answer = Json::parse(Encryption::Decrypt(a.body));
    // The counterpart of keyFor above: it gets the request together with its answer, so that a
    // user's later requests can carry the key the server gave out.
    velimo_test::keepKey(doc, answer);
    return answer;
}

// Plays one finished run and returns the server's answer, which holds the current period and the
// user's best score in it. A resubmission is the same request with multiplier and jumps at -1 and
// scorePeriod naming a month.
Json score(GameServer& s, const std::string& id, int value, int multiplier, int jumps = 10,
           int scorePeriod = 0, const std::string& name = "runner") {
    Json doc = caller(id, name);
    doc["score"] = value;
    doc["multiplier"] = multiplier;
    doc["jumps"] = jumps;
    doc["scorePeriod"] = scorePeriod;
    return call(s, "sendScore3.php", doc);
}

// Keeps the order of the answer, so comparing the result checks the ranking and not just who is
// listed.
std::vector<std::string> ids(const Json& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u["game_user_id"].get<std::string>());
    return out;
}

// GoogleTest builds a new fixture object for each test, so scores, sent words and a changed clock
// do not carry over from one test to the next.
class ServerFixture : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }
    // The tests expect values that follow from this moment: period 202501 and the time 10:20:30.
    LoopbackGameServer server{at(2025, 1, 15, 10, 20, 30)};
    GameServer& game() { return server.game(); }
};

}  // namespace

TEST(GameServerPeriods, MonthsAndTheirPredecessors) {
    EXPECT_EQ(GameServer::periodOf(at(2025, 1, 15)), 202501);
    // The last second of December still belongs to 202412; one second later, on the next line, the
    // period is 202501.
    EXPECT_EQ(GameServer::periodOf(at(2024, 12, 31, 23, 59, 59)), 202412);
    EXPECT_EQ(GameServer::periodOf(at(2025, 1, 1, 0, 0, 0)), 202501);
    struct Case {
        int period, previous;
    };
    // Subtracting 1 works inside a year, 202412 to 202411, but from January it would give 202500,
    // so the step has to go back to December of the year before.
    for (const Case c :
         {Case{202501, 202412}, Case{202412, 202411}, Case{202403, 202402}, Case{200001, 199912}})
        EXPECT_EQ(GameServer::previousPeriod(c.period), c.previous) << c.period;
}

TEST_F(ServerFixture, LoginTellsVersionPeriodAndPrizeShows) {
    const Json a = call(game(), "login.php", caller("g1"));
    EXPECT_EQ(a["requiredVersion"], 3);
    EXPECT_EQ(a["period"], 202501);
    EXPECT_EQ(a["showMonthlyRewards"], 2);
    EXPECT_EQ(a["setFromDB"], 0);
}

TEST_F(ServerFixture, BestScoreHighestLevelAndRanksWithTies) {
    score(game(), "alice", 500, 3);
    score(game(), "bob", 800, 5);
    score(game(), "carol", 500, 30);                  // ties alice, reached later
    // The answer reports the stored best of 800, not the 300 just sent.
    const Json lower = score(game(), "bob", 300, 2);  // a worse run keeps the best and the level
    EXPECT_EQ(lower["period"], 202501);
    EXPECT_EQ(lower["score"], 800);

    // The list is the same whoever asks, but rank is the caller's own place: carol has alice's 500
    // points and reached them later, so she is third. With no scores in December, rankLast is 0
    // and usersLast is empty.
    const Json board = call(game(), "leaderboard.php", caller("carol"));
    EXPECT_EQ(ids(board["users"]), (std::vector<std::string>{"bob", "alice", "carol"}));
    EXPECT_EQ(board["users"][0]["score"], "800");  // scores are texts of digits
    EXPECT_EQ(board["rank"], 3);
    EXPECT_EQ(board["rankLast"], 0);
    EXPECT_TRUE(board["usersLast"].empty());

    // A new best moves carol to the top.
    score(game(), "carol", 900, 1);
    // The caller x has no score and still gets the whole board.
    EXPECT_EQ(ids(call(game(), "leaderboard.php", caller("x"))["users"]),
              (std::vector<std::string>{"carol", "bob", "alice"}));

    // The level check returns the highest multiplier of the named period, tracked apart from the
    // best score. Bob keeps 5 after a run at 2, carol keeps 30 although her best score of 900 came
    // at level 1, and a user without runs gets 1.
    auto levelOf = [&](const std::string& id) {
        Json doc = caller(id);
        doc["scorePeriod"] = 202501;
        return call(game(), "scorePeriodCheck.php", doc)["multiplier"].get<int>();
    };
    EXPECT_EQ(levelOf("bob"), 5);
    EXPECT_EQ(levelOf("carol"), 30);
    EXPECT_EQ(levelOf("nobody"), 1);
}

// The client's -1, -1 resubmission of its stored best counts as a score of
// the period it names, never as a level or a jump count.
TEST_F(ServerFixture, ResubmissionCountsOnlyForItsOwnPeriod) {
    score(game(), "dan", 100, 7);
    // December is not the current period, so the 5000 is not counted and the answer still shows
    // January's 100.
    EXPECT_EQ(score(game(), "dan", 5000, -1, -1, /*scorePeriod=*/202412)["score"], 100);
    EXPECT_EQ(score(game(), "dan", 700, -1, -1, /*scorePeriod=*/202501)["score"], 700);
    // Still 7, from the real run: the -1 of the resubmission did not replace it.
    Json doc = caller("dan");
    doc["scorePeriod"] = 202501;
    EXPECT_EQ(call(game(), "scorePeriodCheck.php", doc)["multiplier"], 7);
    // A resubmission with no run this period still counts, at level 1.
    EXPECT_EQ(score(game(), "erin", 650, -1, -1, 202501)["score"], 650);
    doc = caller("erin");
    doc["scorePeriod"] = 202501;
    EXPECT_EQ(call(game(), "scorePeriodCheck.php", doc)["multiplier"], 1);
}

TEST_F(ServerFixture, LastPeriodAcrossTheNewYear) {
    // The clock is moved on the same running server, so December's scores are still stored when
    // January begins.
    game().setNow(at(2024, 12, 20));
    score(game(), "a", 300, 2);
    score(game(), "b", 900, 4);
    game().setNow(at(2025, 1, 2));
    score(game(), "a", 50, 1);
    // Only a has played in January and ranks first with 50. December's list is ordered by its own
    // scores, b with 900 before a with 300, which makes rankLast 2.
    const Json board = call(game(), "leaderboard.php", caller("a"));
    EXPECT_EQ(ids(board["users"]), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(board["usersLast"]), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(board["rank"], 1);
    EXPECT_EQ(board["rankLast"], 2);
    Json check = caller("b");
    // The level comes from the period the request names, not the current one, so b's December run
    // still counts.
    check["scorePeriod"] = 202412;
    EXPECT_EQ(call(game(), "scorePeriodCheck.php", check)["multiplier"], 4);
}

// A fixed period wins over the clock's month: login, scores and the level
// check all use it, and going back to the clock gives the month again.
TEST_F(ServerFixture, PeriodOptionSetsTheCurrentPeriod) {
    // The clock stays in January 2025 throughout, so 202611 can only come from the option.
    game().setPeriod(202611);
    EXPECT_EQ(call(game(), "login.php", caller("fay"))["period"], 202611);
    EXPECT_EQ(score(game(), "fay", 400, 12)["period"], 202611);
    game().setPeriod(202612);
    // A lower level in a new period leaves the older period's 12 alone, since levels are kept per
    // period.
    score(game(), "fay", 100, 3);
    auto levelIn = [&](int period) {
        Json doc = caller("fay");
        doc["scorePeriod"] = period;
        return call(game(), "scorePeriodCheck.php", doc)["multiplier"].get<int>();
    };
    EXPECT_EQ(levelIn(202611), 12);
    EXPECT_EQ(levelIn(202612), 3);
    // Period 0 has no runs, so the level is the default of 1.
    EXPECT_EQ(levelIn(0), 1);
    game().setPeriod(std::nullopt);
    EXPECT_EQ(call(game(), "login.php", caller("fay"))["period"], 202501);
}

TEST_F(ServerFixture, AnonymousUsersAreNeverStoredOrRanked) {
    for (const char* anon : {"none", ""}) {
        // The request succeeds and tells the period like any other; only the score is dropped,
        // which the empty board below shows.
        const Json a = score(game(), anon, 99999, 9);
        EXPECT_EQ(a["period"], 202501) << anon;
        const Json board = call(game(), "leaderboard.php", caller(anon));
        EXPECT_TRUE(board["users"].empty()) << anon;
        EXPECT_EQ(board["rank"], 0);
        // Unlike a score, a word or a phone entry from an anonymous user is answered with the
        // state error, still under status 200.
        EXPECT_EQ(call(game(), "sendWord.php", caller(anon))["state"], "error");
        // Name and number are both within the limits, so the error can only come from the id.
        Json phone = caller(anon);
        phone["realname"] = "Ayse Yilmaz";
        phone["phone"] = "5321234567";
        EXPECT_EQ(call(game(), "sendPhone.php", phone)["state"], "error");
    }
}

// Names come back clean, so the client's unescaping never meets an escape.
TEST_F(ServerFixture, HostileUsernameIsCleanedOnTheWayIn) {
    // Mixes a quote, a backslash, a line break, a colour tag, a two-byte letter and a lone lead
    // byte of UTF-8. The helper's dump replaces that last byte with U+FFFD, since the JSON library
    // would otherwise throw on it.
    const std::string hostile = "Rob\"ert'); DROP TABLE scores;--\\n <color=#FF0000FF>Ş\xC3";
    score(game(), "g-7", 1234, 2, 10, 0, hostile);
    // Goes around call() because parsing resolves escapes: a backslash could only be seen in the
    // deciphered text itself.
    const GameServer::Answer raw =
        game().handlePost("leaderboard.php", Encryption::Encrypt(caller("g-7").dump()));
    ASSERT_EQ(raw.status, 200);
    const std::string text = Encryption::Decrypt(raw.body);
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    const Json board = Json::parse(text);
    ASSERT_EQ(board["users"].size(), 1u);
    // Six letters, four, five and six with three spaces between them make exactly 24 characters,
    // so the hyphens that follow are cut off although hyphens are allowed in a name.
    EXPECT_EQ(board["users"][0]["username"], "Robert DROP TABLE scores");  // and cut at 24
    EXPECT_EQ(board["users"][0]["score"], "1234");

    struct Case {
        const char* in;
        const char* out;
    };
    // In turn: outer spaces are trimmed and inner runs become one; a name with nothing left
    // becomes player; Turkish letters, digits, underscore, hyphen and full stop stay; 26 letters
    // are cut to 24, ending at x.
    for (const Case c : {Case{"  Ali   Veli ", "Ali Veli"}, Case{"\"\\<>", "player"},
                         Case{"İğneada_Koşucu-7.", "İğneada_Koşucu-7."},
                         Case{"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"}})
        EXPECT_EQ(GameServer::cleanUsername(c.in), c.out) << c.in;
}

TEST_F(ServerFixture, WordOfTheDayPerLanguageAndDay) {
    // Both requests come from the same user at the same moment, so only the language can make the
    // two words differ.
    Json tr = caller("w1");
    tr["lang"] = "tr";
    Json en = caller("w1");
    en["lang"] = "en";
    const Json a = call(game(), "getWord.php", tr);
    const Json b = call(game(), "getWord.php", en);
    EXPECT_EQ(a["state"], "ok");
    EXPECT_EQ(a["time"], "10:20:30");
    EXPECT_NE(a["word"], b["word"]);
    Json other = en;
    other["lang"] = "xx";  // an unknown language gets the default one
    // Equal to the Turkish word, as Turkish is the default language of the seed used here.
    EXPECT_EQ(call(game(), "getWord.php", other)["word"], a["word"]);

    // Sending a word needs no language. It marks the day as done for this user alone, so w2 below
    // is still offered the word.
    EXPECT_EQ(call(game(), "sendWord.php", caller("w1"))["state"], "ok");
    EXPECT_EQ(call(game(), "getWord.php", tr)["state"], "succeed");
    EXPECT_EQ(call(game(), "getWord.php", en)["state"], "succeed");  // one word a day, any language
    tr["gameUserId"] = "w2";
    EXPECT_EQ(call(game(), "getWord.php", tr)["state"], "ok");

    // One second past midnight UTC is enough for a new day: w1 may play again and gets a different
    // word.
    game().setNow(at(2025, 1, 16, 0, 0, 1));
    tr["gameUserId"] = "w1";
    const Json next = call(game(), "getWord.php", tr);
    EXPECT_EQ(next["state"], "ok");
    EXPECT_NE(next["word"], a["word"]);
    EXPECT_EQ(next["time"], "00:00:01");
}

TEST_F(ServerFixture, PhoneEntriesAreChecked) {
    struct Case {
        std::string name, phone, state;
    };
    // A name takes 3 to 20 characters, spaces included, and a phone number exactly ten digits.
    // Length is counted in characters, not bytes: the longest accepted name has 20 characters but
    // 27 bytes in UTF-8, and would fail a limit counted in bytes.
    const Case cases[] = {
        {"Ali", "5321234567", "ok"},
        {"Şükrü Öztürk Çağlayan", "5321234567", "error"},  // 21 letters
        {"Şükrü Öztürk Çağlaya", "5321234567", "ok"},      // 20 letters, many of two bytes
        {"Al", "5321234567", "error"},
        {"Ali", "532123456", "error"},
        {"Ali", "53212345678", "error"},
        {"Ali", "53212a4567", "error"},
    };
    // The same user sends every case, so an accepted entry does not block a later one.
    for (const auto& c : cases) {
        Json doc = caller("p1");
        doc["realname"] = c.name;
        doc["phone"] = c.phone;
        EXPECT_EQ(call(game(), "sendPhone.php", doc)["state"], c.state) << c.name << " " << c.phone;
    }
}

TEST_F(ServerFixture, OffersGiftsAndRules) {
    const Json offers = call(game(), "offers.php", caller("g1"));
    ASSERT_TRUE(offers["offers"].is_array());
    EXPECT_EQ(offers["offers"][0]["android_offer_link"], "googleAd");

    // This endpoint takes an empty document without the common members, so the request is built by
    // hand instead of through call().
    const GameServer::Answer gift =
        game().handlePost("specialReward.php", Encryption::Encrypt("{}"));
    ASSERT_EQ(gift.status, 200);
    const Json g = Json::parse(Encryption::Decrypt(gift.body));
    EXPECT_EQ(g["rewardId"], 12);
    EXPECT_EQ(g["amount"], 100);
    EXPECT_EQ(g["fromAdAmount"], 2);

    const GameServer::Answer rules = game().handleRules();
    ASSERT_EQ(rules.status, 200);
    // DailyRewards sits beside the rules member in the document, not inside it.
    const Json doc = Json::parse(Encryption::Decrypt(rules.body));
    EXPECT_TRUE(doc["rules"].contains("startSpeed"));
    EXPECT_TRUE(doc.contains("DailyRewards"));
}

// Whatever is wrong with a request, the answer is the same.
TEST_F(ServerFixture, MalformedRequestsGetOneIdenticalAnswer) {
    // Each document departs from a valid one in a single way, so each refusal has one cause: a
    // member left out, a number sent as text, an id with spaces. The last two are valid for
    // login.php but lack what sendScore3.php and getWord.php need.
    Json missing = caller("g1");
    missing.erase("coin");
    Json wrongType = caller("g1");
    wrongType["akbil"] = "5";
    Json badId = caller("bad id with spaces");
    Json noScore = caller("g1");
    Json noLang = caller("g1");

    struct Case {
        const char* endpoint;
        std::string data;
    };
    const Case cases[] = {
        {"login.php", "not base64 at all!"},
        {"login.php", "{\"gameUserId\":\"g1\"}"},  // plain JSON, not enciphered
        {"login.php", ""},
        {"login.php", Encryption::Encrypt("null")},
        {"login.php", Encryption::Encrypt("[1,2]")},
        {"login.php", Encryption::Encrypt("{broken")},
        {"login.php", Encryption::Encrypt(missing.dump())},
        {"login.php", Encryption::Encrypt(wrongType.dump())},
        {"login.php", Encryption::Encrypt(badId.dump())},
        {"sendScore3.php", Encryption::Encrypt(noScore.dump())},
        {"getWord.php", Encryption::Encrypt(noLang.dump())},
        {"specialReward.php", Encryption::Encrypt("[]")},
    };
    for (const auto& c : cases) {
        // Uses handlePost directly, since call() would drop the body, and the body must be the
        // same constant in every case so that it does not tell which check failed.
        const GameServer::Answer a = game().handlePost(c.endpoint, c.data);
        EXPECT_EQ(a.status, 400) << c.endpoint << " " << c.data;
        EXPECT_EQ(a.body, GameServer::kBadRequestBody);
    }
    // Nothing of the bad requests was kept.
    EXPECT_TRUE(call(game(), "leaderboard.php", caller("g1"))["users"].empty());
}

TEST_F(ServerFixture, OverHttpOversizedUnknownAndFieldless) {
    // Cuts the last six characters, the length of /game/, because the client takes only the
    // scheme, host and port; the paths are given in full below.
    httplib::Client http(server.baseUrl().substr(0, server.baseUrl().size() - 6));
    // In a form body a bare plus sign is read as a space, so the enciphered text has to be
    // percent-encoded to arrive unchanged.
    const std::string good =
        "data=" + engine::HttpClient::percentEncode(Encryption::Encrypt(caller("g1").dump()));
    // A request without any HTTP answer gives -1, which matches none of the expected statuses.
    auto post = [&](const std::string& path, const std::string& body) {
        const auto r = http.Post(path, body, "application/x-www-form-urlencoded");
        return r ? r->status : -1;
    };
    EXPECT_EQ(post("/game/login.php", good), 200);
    EXPECT_EQ(post("/login.php", good), 200);  // also at the root
    EXPECT_EQ(post("/game/nothing.php", good), 404);
    EXPECT_EQ(post("/game/login.php", "other=1"), 400);
    EXPECT_EQ(post("/game/login.php", "data=%zz"), 400);
    // The data field is good and would be accepted alone. The padding has kMaxBody characters by
    // itself, so the body as a whole is over the limit.
    EXPECT_EQ(post("/game/login.php", good + "&pad=" + std::string(GameServer::kMaxBody, 'a')),
              413);
    const auto rules = http.Get("/game/quorRules3.php");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->status, 200);
    EXPECT_FALSE(Encryption::Decrypt(rules->body).empty());
}

// The offers' pictures come from the server itself, by plain name only.
TEST_F(ServerFixture, OfferPicturesAreServedFromTheSeedsFolder) {
    httplib::Client http(server.baseUrl().substr(0, server.baseUrl().size() - 6));
    const Json offers = call(game(), "offers.php", caller("g1"));
    // Without this, an empty list would let the loop below pass without fetching a single picture.
    ASSERT_GE(offers["offers"].size(), 2u);
    for (const Json& o : offers["offers"]) {
        const std::string link = o["image_link"];
        // Keeps only the path from /img/ on, so the request goes to this test's server whatever
        // host and port the link names.
        const std::string path = link.substr(link.find("/img/"));
        const auto r = http.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
        // A PNG file begins with a byte outside ASCII followed by the letters PNG, so the
        // comparison starts at the second byte.
        EXPECT_EQ(r->body.substr(1, 3), "PNG");
    }
    // A file that does not exist, the seed one folder up by plain and by encoded dots, a file in
    // the folder that is not a picture, and an empty name all get the same 404.
    for (const char* bad : {"/img/nothing.png", "/img/../seed.json", "/img/%2e%2e/seed.json",
                            "/img/make_pictures.py", "/img/"}) {
        const auto r = http.Get(bad);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->status, 404) << bad;
    }
}

TEST(GameServerSeed, UnsafeOrBrokenSeedsAreRefusedAndRestoresApplyOnce) {
    TempDir dir;
    // Returns the path as text, the form seedPath takes.
    auto write = [&](const std::string& name, const std::string& text) {
        const auto p = dir.path() / name;
        std::ofstream(p) << text;
        return p.string();
    };
    // In a raw string the backslash reaches the file, so JSON reads the word as A, a double quote
    // and B. The next seed hides its backslash in texts while its words are fine, so texts are
    // checked as well.
    const std::string quote = write("quote.json", R"({"words": {"tr": ["A\"B"]}})");
    const std::string slash =
        write("slash.json", R"({"words": {"tr": ["AB"]}, "texts": {"x": "a\\b"}})");
    const std::string noWords = write("nowords.json", R"({"offers": []})");
    const std::string badRules =
        write("rules.json", R"({"words": {"tr": ["AB"]}, "rules": {"x": 1}})");
    // Each seed gets a new server, so no failed open can influence the next. The last path names a
    // file that does not exist.
    for (const auto& seed : {quote, slash, noWords, badRules, std::string("/nonexistent.json")}) {
        GameServer::Options o;
        o.seedPath = seed;
        GameServer s(o);
        std::string error;
        EXPECT_FALSE(s.open(error)) << seed;
        EXPECT_FALSE(error.empty());
        // After a failed open the server has nothing to serve, and bind answers -1 instead of a
        // port.
        EXPECT_EQ(s.bind(), -1);
    }

    const std::string restore = write("restore.json", R"({"words": {"tr": ["AB"]},
        "walletRestores": [{"gameUserId": "g9", "coin": 250, "akbil": 3}]})");
    GameServer::Options o;
    o.seedPath = restore;
    o.dbPath = (dir.path() / "db.sqlite").string();
    o.fixedNow = at(2025, 3, 1);
    GameServer s(o);
    std::string error;
    ASSERT_TRUE(s.open(error)) << error;
    // The caller reports 10 coins and 5 akbil; the answer carries the authored 250 and 3, and
    // setFromDB at 1 marks them as values to take over.
    const Json first = call(s, "login.php", caller("g9"));
    EXPECT_EQ(first["setFromDB"], 1);
    EXPECT_EQ(first["coin"], 250);
    EXPECT_EQ(first["akbil"], 3);
    // The same login again gets 0, since the restore was used up by the first one. g8 has no
    // restore in the seed and gets 0 from the start.
    EXPECT_EQ(call(s, "login.php", caller("g9"))["setFromDB"], 0);
    EXPECT_EQ(call(s, "login.php", caller("g8"))["setFromDB"], 0);
}
