// A run starts only once the client knows the server still takes this build:
// the rules' answer, which comes after the login's, is held by the test's
// server until the test lets it go.

#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/core/GameObject.h"
#include "engine/platform/Network.h"
#include "engine/ui/RectTransform.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/screens/NetCheckerDialog.h"
#include "game/screens/PrizePanels.h"
#include "protocol/Endpoints.h"
#include "support/GameSceneFixture.h"
#include "support/OnlineFixture.h"

namespace {

// Logs in with the given required version; every other request but the
// rules' is answered at once (404).
class HeldRulesServer {
public:
    explicit HeldRulesServer(int requiredVersion) {
        const std::string login =
            Encryption::Encrypt(R"({"requiredVersion":)" + std::to_string(requiredVersion) + "}");
        fake_.http().Post(std::string("/") + protocol::endpoint::kLogin,
                          [login](const httplib::Request&, httplib::Response& res) {
                              res.set_content(login, "text/plain");
                          });
        fake_.http().Get(std::string("/") + QuorRules::kEndpoint, [this](const httplib::Request&,
                                                                         httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_);
            asked_ = true;
            cv_.wait(lock, [this] { return released_; });
            res.set_content(Encryption::Encrypt(QuorRules::builtIn().dump()), "text/plain");
        });
    }
    // Before the server stops: it waits for its handlers.
    ~HeldRulesServer() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }
    bool asked() {
        std::lock_guard<std::mutex> lock(m_);
        return asked_;
    }
    std::string base() const { return fake_.url("/"); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool asked_ = false, released_ = false;
    velimo_test::FakeHttpServer fake_;
};

void tapPlayArea(velimo_test::GameSceneFixture& f) {
    engine::GameObject* area = engine::GameObject::Find("PlayArea");
    ASSERT_NE(area, nullptr);
    f.app->tap(area->GetComponent<engine::RectTransform>()->screenBounds().center());
    f.frames(3);
}

}  // namespace

// The login has answered, the rules have not: the player's tap starts
// nothing. Once they are in, an outdated build gets the update dialog and
// never a run; a current one starts on the next tap.
TEST(RunStartGate, NoRunBeforeTheVersionIsKnownNorOnAnOutdatedBuild) {
    for (const bool outdated : {true, false}) {
        SCOPED_TRACE(outdated ? "outdated" : "current");
        velimo_test::GameSceneFixture f;
        HeldRulesServer server(Common::requiredVersion() + (outdated ? 1 : 0));
        QuorRules::ResetForTests();
        engine::Network::setReachableForTests(true);
        GiftAds::available = [] { return false; };
        RulesState::current().siteRoot = server.base();
        f.app->loadScene("Game");
        ASSERT_TRUE(f.untilWall([&] { return server.asked(); }));
        f.frames(60);

        tapPlayArea(f);
        EXPECT_TRUE(f.game().isMenuActive);
        f.game().OnStartButtonClicked();
        EXPECT_TRUE(f.game().isMenuActive);
        EXPECT_FALSE(NetCheckerDialog::isActive());

        server.release();
        ASSERT_TRUE(f.untilWall([] { return RulesState::current().isInitialized; }));
        f.frames(2);
        EXPECT_EQ(NetCheckerDialog::isActive(), outdated);
        if (outdated) {
            EXPECT_EQ(NetCheckerDialog::type, "update");
            f.game().OnStartButtonClicked();
            f.frames(60);
            EXPECT_TRUE(f.game().isMenuActive);
            EXPECT_FALSE(f.game().isGameRunning);
        } else {
            tapPlayArea(f);
            EXPECT_FALSE(f.game().isMenuActive);
        }
        engine::Network::setReachableForTests(std::nullopt);
        QuorRules::ResetForTests();
    }
}
