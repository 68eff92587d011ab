/*
 * Exercises the account side of the profile: identity texts, wallet changes and the labels that
 * show them, shortage alerts, and the exchange of best scores with a server. Each test builds an
 * AccountFixture, which puts process-wide rules, profile and reachability into a known state and
 * points the site root at the address it is given. The score tests send runs through ScoreReport
 * and pump the app while requests and replies travel. ScoreServer gives canned encrypted replies
 * and keeps what it received, while the last test checks the whole exchange against a loopback
 * game server.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/WalletLabel.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/DBManager.h"
#include "game/online/ScoreReport.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/UserManager.h"
#include "support/FrontendFixture.h"
#include "support/GameRequests.h"
#include "support/OnlineFixture.h"

using Json = nlohmann::ordered_json;
using velimo_test::FakeHttpServer;
using velimo_test::FreshPrefs;
using velimo_test::LoopbackGameServer;

namespace {

// A fresh install with the front end's templates, online, served by `baseUrl`.
struct AccountFixture {
    // The default address is on the loopback interface, so requests from a test that brings no
    // server stay on this machine.
    explicit AccountFixture(const std::string& baseUrl = "http://127.0.0.1:9/game/") {
        engine::Network::setReachableForTests(true);
        QuorRules::ResetForTests();
        RulesState::current().siteRoot = baseUrl;
        UserManager::ResetAccountForTests();
    }
    // The body runs before ui and prefs are destroyed, so the shared state is put back while the
    // app and the store still exist.
    ~AccountFixture() {
        QuorRules::ResetForTests();
        Profile::current().serverPeriod = 0;
        UserManager::ResetAccountForTests();
        engine::Network::setReachableForTests(std::nullopt);
    }
    // A label; the wallet's three ("CoinText", "AkbilText", "HiScoreText")
    // show their totals as the menus' do.
    engine::Text* label(const char* name, bool active = true) {
        // The object is switched off before any component is added, so a hidden label is hidden
        // from the start. A name other than the three gets no WalletLabel, which gives a test a
        // text that wallet changes must leave alone.
        engine::GameObject* go = engine::GameObject::Create(name);
        go->SetActive(active);
        auto* text = go->AddComponent<engine::Text>();
        const std::string n = name;
        if (n == "CoinText") WalletLabel::attach(*text, WalletLabel::Shows::Coins);
        if (n == "AkbilText") WalletLabel::attach(*text, WalletLabel::Shows::Akbils);
        if (n == "HiScoreText") WalletLabel::attach(*text, WalletLabel::Shows::Best);
        return text;
    }
    bool pumpUntil(const std::function<bool()>& pred) {
        // The namespace must be spelled out: a bare pumpUntil would name this member and not the
        // helper.
        return velimo_test::pumpUntil(ui.app, pred);
    }

    // Declared before ui, so the fresh store is there when the front end is built and outlives it.
    FreshPrefs prefs;
    FrontendFixture ui;
};

// Answers every score with the reply the test sets and keeps each request.
class ScoreServer {
public:
    ScoreServer() {
        // httplib runs handlers on its own threads while the test works on another, so the lock
        // guards both the list and the reply. The request is recorded before the response leaves:
        // a test that sees it in the list can't assume the reply has been handled.
        fake.http().Post(
            "/game/sendScore3.php", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex);
                requests.push_back(Json::parse(Encryption::Decrypt(req.get_param_value("data"))));
                res.set_content(Encryption::Encrypt(reply), "text/plain");
            });
    }
    std::string baseUrl() const { return fake.url("/game/"); }
    void setReply(std::string r) {
        std::lock_guard lock(mutex);
        reply = std::move(r);
    }
    // Returns a copy, so references into it stay valid while further requests arrive.
    std::vector<Json> received() {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    FakeHttpServer fake;
    std::mutex mutex;
    std::string reply = "{}";
    std::vector<Json> requests;
};

}  // namespace

TEST(UserManagerAccount, IdentityTextsDefaultToNone) {
    AccountFixture f;
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey("userid"));
    EXPECT_EQ(UserManager::userId(), "none");
    EXPECT_TRUE(SecuredPlayerPrefs::HasKey("userid"));  // the default is stored on first read
    for (auto get : {UserManager::username, UserManager::phone, UserManager::realname})
        EXPECT_EQ(get(), "none");
    UserManager::setUserId("g42");
    UserManager::setRealname("Ayşe Yılmaz");
    // After the restart the identity must come back from the stored prefs and not from memory, and
    // the daily word fields must show their starting values.
    FreshPrefs::restart();
    EXPECT_EQ(UserManager::userId(), "g42");
    EXPECT_EQ(UserManager::realname(), "Ayşe Yılmaz");
    EXPECT_EQ(Profile::current().wordOfTheDay, "notConnected");
    EXPECT_EQ(Profile::current().timeLeft, "1");
    EXPECT_FALSE(Profile::current().wordSucceed);
}

TEST(UserManagerAccount, WalletOperationsRefreshEveryLabelHiddenOnesToo) {
    AccountFixture f;
    engine::Text* coins = f.label("CoinText", false);
    engine::Text* akbils = f.label("AkbilText");
    engine::Text* best = f.label("HiScoreText");
    engine::Text* other = f.label("Other");
    other->setText("keep");
    // Cleared after the labels exist, so the true expected at the end has to come from the wallet
    // calls.
    MissionProgress::current().showMissionsMenu = false;

    UserManager::addCoin(120, true);
    UserManager::addCoin(-20, false);
    UserManager::addAkbil(-7);  // 5 - 7 is stored; a negative balance reads as 0
    EXPECT_EQ(Common::coins(), 100);
    EXPECT_EQ(Common::akbils(), 0);
    EXPECT_EQ(coins->text(), "100");
    EXPECT_EQ(akbils->text(), "0");
    EXPECT_EQ(best->text(), "0");
    EXPECT_EQ(other->text(), "keep");
    EXPECT_TRUE(MissionProgress::current().showMissionsMenu);
}

TEST(UserManagerAccount, ShortageShowsTheAlertAndSpendsNothing) {
    AccountFixture f;
    // The limit is inclusive: 499 is refused for a price of 500, while exactly 500 passes. The
    // check itself takes nothing, so the balance is still 499 afterwards.
    Common::setCoins(499);
    EXPECT_FALSE(UserManager::checkCoin(500));
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText, Lang::getText("YOU_DONT_HAVE_ENOUGH_COINS"));
    EXPECT_EQ(Common::coins(), 499);
    MessageDialog::m_instance->okClicked();
    // The alert has to be gone before the next check, or its absence after checkCoin(500) would
    // prove nothing.
    f.ui.app.runFor(1.0);
    EXPECT_FALSE(MessageDialog::m_instance);

    Common::setCoins(500);
    EXPECT_TRUE(UserManager::checkCoin(500));
    EXPECT_FALSE(MessageDialog::m_instance);

    Common::setAkbils(2);
    EXPECT_FALSE(UserManager::checkAkbil(3, false));
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText, Lang::getText("YOU_DONT_HAVE_ENOUGH_AKBIL"));
    EXPECT_TRUE(UserManager::checkAkbil(2, true));
}

TEST(UserManagerAccount, OfflineOrOutdatedScores) {
    AccountFixture f;
    engine::Text* best = f.label("HiScoreText", false);
    engine::Network::setReachableForTests(false);
    ScoreReport::send(900, 12, 2);
    EXPECT_EQ(Common::score(), 900);
    EXPECT_EQ(best->text(), "900");
    ScoreReport::send(400, 12, 2);  // a lower run keeps the best
    EXPECT_EQ(Common::score(), 900);

    // One above this build's own version makes the build outdated. The 5000 would beat 900, so an
    // unchanged best shows that the run was dropped and not merely lower.
    RulesState::current().serverRequiredVersion = Common::requiredVersion() + 1;
    ScoreReport::send(5000, 1, 1);  // an outdated build records nothing
    EXPECT_EQ(Common::score(), 900);
}

// The server's reply: its period and its best for the user.
TEST(UserManagerAccount, ScoreReplyHandling) {
    ScoreServer server;
    struct Case {
        const char* what;
        std::string reply;
        int expectedBest;
        int expectedServerPeriod;
        bool resubmits;
    };
    // Our best is 900 in period 202501. Within that period a lower server best makes us send 900
    // again, a higher one is adopted, and an equal one does neither. With another period or none,
    // the server's score is ignored; a new period is only noted in the profile.
    const Case cases[] = {
        {"server best below ours", R"({"period":202501,"score":300})", 900, 0, true},
        {"server best above ours", R"({"period":202501,"score":1500})", 1500, 0, false},
        {"the same best", R"({"period":202501,"score":900})", 900, 0, false},
        {"a new period", R"({"period":202502,"score":10})", 900, 202502, false},
        {"no period", R"({"score":10})", 900, 0, false},
    };
    for (const auto& c : cases) {
        // The fixture is new for each case but the server is shared, so requests are counted from
        // `before`, which must be read ahead of the send.
        AccountFixture f(server.baseUrl());
        Common::setScore(900);
        Common::setScorePeriod(202501);
        Profile::current().serverPeriod = 0;
        server.setReply(c.reply);
        const std::size_t before = server.received().size();
        ScoreReport::send(200, 7, 3);  // below the best: kept, still sent
        ASSERT_TRUE(f.pumpUntil([&] { return server.received().size() > before; })) << c.what;
        f.ui.app.step(2);
        // The predicate never holds, so this pumps for the whole limit; the cases that expect no
        // second request need that wait too.
        velimo_test::pumpUntil(
            f.ui.app, [] { return false; }, 0.2);  // let a resubmission arrive

        const std::vector<Json> got = server.received();
        const Json& run = got[before];
        EXPECT_EQ(run["score"], 200) << c.what;
        EXPECT_EQ(run["multiplier"], 3);
        EXPECT_EQ(run["jumps"], 7);
        // An exact count, which also guards the index before + 1 below.
        ASSERT_EQ(got.size() - before, c.resubmits ? 2u : 1u) << c.what;
        if (c.resubmits) {
            const Json& again = got[before + 1];
            // The resubmission carries the stored best and not the run's 200, with -1 in place of
            // the run's multiplier and jumps.
            EXPECT_EQ(again["score"], 900);
            EXPECT_EQ(again["multiplier"], -1);
            EXPECT_EQ(again["jumps"], -1);
        }
        EXPECT_EQ(Common::score(), c.expectedBest) << c.what;
        EXPECT_EQ(Profile::current().serverPeriod, c.expectedServerPeriod) << c.what;
    }
}

// End to end with the reference server: a best made offline reaches the
// server through the resubmission after the next online run.
TEST(UserManagerAccount, OfflineBestReachesTheServer) {
    LoopbackGameServer server(1736936430);  // 2025-01-15
    ASSERT_TRUE(server.ok()) << server.error();
    AccountFixture f(server.baseUrl());
    UserManager::setUserId("g77");
    UserManager::setUsername("Koşucu");
    // Matches the server's month. Under a different period the reply's best would not be compared
    // with ours, and nothing would be resubmitted.
    Common::setScorePeriod(202501);

    engine::Network::setReachableForTests(false);
    ScoreReport::send(4000, 30, 4);
    engine::Network::setReachableForTests(true);
    // The server first learns 1000, its reply shows a best below our 4000, and that sets off the
    // resubmission.
    ScoreReport::send(1000, 10, 5);

    auto serverBest = [&] {
        const Json board = Json::parse(Encryption::Decrypt(
            server.game()
                .handlePost("leaderboard.php",
                            // As another player: the first request under g77 binds it.
                            Encryption::Encrypt(velimo_test::commonMembers("watcher").dump()))
                .body));
        // The board is empty until a score arrives, so the first entry is read only when there is
        // one. Polling for "4000" also passes over the 1000 that comes first.
        return board["users"].empty() ? std::string()
                                      : board["users"][0]["score"].get<std::string>();
    };
    ASSERT_TRUE(f.pumpUntil([&] { return serverBest() == "4000"; }));
    EXPECT_EQ(Common::score(), 4000);
}
