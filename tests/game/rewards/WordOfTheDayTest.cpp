// The word of the day against the reference server on loopback: the day's
// word in the player's language, every letter collected, the completion
// reported and the prize kept; and the word's display text.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/BuildSettings.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Network.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "game/profile/WordOfTheDay.h"
#include "game/profile/WordTimeLeft.h"
#include "game/run/Letter.h"
#include "support/GameSceneFixture.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

using velimo_test::GameSceneFixture;

TEST(WordOfTheDay, DisplayTextColoursTheCollectedLetters) {
    // The first two letters share one colour tag, and the space after them stays outside it. The
    // number counts letters, not bytes: the dotted capital takes two bytes in UTF-8, yet 4 colours
    // the whole word. With 0 there is no tag at all.
    EXPECT_EQ(wordOfTheDayMarkup("KEDİ", 2), "<color=#F7A52BFF>K E</color> D İ");
    EXPECT_EQ(wordOfTheDayMarkup("KEDİ", 0), "K E D İ");
    EXPECT_EQ(wordOfTheDayMarkup("KEDİ", 4), "<color=#F7A52BFF>K E D İ</color>");
}

TEST(WordOfTheDay, AFullWordIsCollectedOnLoopback) {
    velimo_test::TempDir db;
    velimo_test::ServerProcess server({"--db", (db.path() / "server.db").string(), "--port", "0"});
    const int port = server.pid > 0 ? server.readPort() : -1;
    ASSERT_GT(port, 0);

    GameSceneFixture run;
    engine::Network::setReachableForTests(true);
    engine::BuildSettings::setOverrideForTests("serverBaseUrl",
                                               "http://127.0.0.1:" + std::to_string(port) + "/");
    RulesState::current().siteRoot.clear();
    UserManager::setUserId("word-tester");
    UserManager::setUsername("word-tester");
    Lang::suffix = "en";

    auto ask = [&run](ServerResult& out) {
        bool answered = false;
        DBManager::getWordOfTheDay([&](const ServerResult& r) {
            out = r;
            answered = true;
        });
        return run.untilWall([&] { return answered; }, 30.0);
    };
    ServerResult first;
    ASSERT_TRUE(ask(first));
    ASSERT_TRUE(first.state) << first.info;
    EXPECT_EQ(first.json().value("state", ""), "ok");
    run.game().wordStep(first);
    // The scene's own first requests under this id may still be on their way,
    // one of them with the id's key: the word's completion is a write that needs it.
    run.untilWall([] { return engine::HttpClient::instance().pendingCount() == 0; }, 30.0);
    const std::string word = Profile::current().wordOfTheDay;
    ASSERT_NE(word, "notConnected");
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("collectedLetterCount"), 0);

    const int wallet = Common::coins();
    const std::size_t letters = letterChars(word).size();
    for (std::size_t i = 0; i < letters; ++i) run.player().GotLetter();
    EXPECT_TRUE(Profile::current().wordSucceed);
    EXPECT_EQ(Common::coins(), wallet + 500);
    EXPECT_FALSE(letterCanBePlaced());

    // The completion reached the server: today's word is done for this player.
    run.untilWall([] { return engine::HttpClient::instance().pendingCount() == 0; }, 30.0);
    ServerResult again;
    ASSERT_TRUE(ask(again));
    EXPECT_EQ(again.json().value("state", ""), "succeed") << again.info;
    EXPECT_EQ(again.json().value("word", ""), word);

    engine::Network::setReachableForTests(std::nullopt);
    engine::BuildSettings::clearOverridesForTests();
    RulesState::current().siteRoot.clear();
    Lang::suffix = "tr";
    Profile::current().wordOfTheDay = "notConnected";
    Profile::current().wordSucceed = false;
}

// The countdown to the server's midnight shows minutes and seconds 00-59;
// a malformed clock counts from 00:00:00, never from 23:59:60.
TEST(WordTimeLeft, CountsToMidnightWithFieldsUnder60) {
    const struct {
        const char* clock;
        const char* shown;
    } cases[] = {
        {"10:00:00", "14:00:00"}, {"23:59:50", "00:00:10"}, {"23:59:59", "00:00:01"},
        {"00:00:00", "24:00:00"}, {"12:34:56", "11:25:04"}, {"garbage", "24:00:00"},
        {"", "24:00:00"},         {"99:99:99", "24:00:00"}, {"10:60:00", "14:00:00"},
    };
    for (const auto& c : cases) {
        const WordTimeLeft t = WordTimeLeft::fromServerClock(c.clock);
        EXPECT_EQ(t.text(), c.shown) << c.clock;
        EXPECT_LT(t.minutes, 60);
        EXPECT_LT(t.seconds, 60);
    }
    WordTimeLeft t = WordTimeLeft::fromServerClock("23:58:59");
    EXPECT_EQ(t.text(), "00:01:01");
    t.tick();
    t.tick();
    EXPECT_EQ(t.text(), "00:00:59");
}
