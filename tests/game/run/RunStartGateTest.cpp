// A run starts only once the client knows the server still takes this build.
// The version check waits on the word of the day's answer, which the test's
// server holds until the test lets it go.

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

class HeldWordServer {
public:
    HeldWordServer() {
        fake_.http().Post(std::string("/") + protocol::endpoint::kGetWord,
                          [this](const httplib::Request&, httplib::Response& res) {
                              std::unique_lock<std::mutex> lock(m_);
                              asked_ = true;
                              cv_.wait(lock, [this] { return released_; });
                              res.set_content(Encryption::Encrypt("{}"), "text/plain");
                          });
    }
    // Before the server stops: it waits for its handlers.
    ~HeldWordServer() { release(); }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    bool asked() {
        std::lock_guard<std::mutex> lock(m_);
        return asked_;
    }
    std::string base() const { return fake_.url("/"); }

private:
    velimo_test::FakeHttpServer fake_;
    std::mutex m_;
    std::condition_variable cv_;
    bool asked_ = false, released_ = false;
};

void tapPlayArea(velimo_test::GameSceneFixture& f) {
    engine::GameObject* area = engine::GameObject::Find("PlayArea");
    ASSERT_NE(area, nullptr);
    f.app->tap(area->GetComponent<engine::RectTransform>()->screenBounds().center());
    f.frames(3);
}

}  // namespace

// The rules are in and the server's version is known; the word's answer comes
// after the player's first tap. That tap starts nothing; once the answer is in,
// an outdated build gets the update dialog and never a run, a current one
// starts on the next tap.
TEST(RunStartGate, NoRunBeforeTheVersionCheckNorOnAnOutdatedBuild) {
    for (const bool outdated : {true, false}) {
        SCOPED_TRACE(outdated ? "outdated" : "current");
        velimo_test::GameSceneFixture f;
        HeldWordServer server;
        engine::Network::setReachableForTests(true);
        GiftAds::available = [] { return false; };
        RulesState::current().siteRoot = server.base();
        RulesState::current().serverRequiredVersion =
            Common::requiredVersion() + (outdated ? 1 : 0);
        f.app->loadScene("Game");
        ASSERT_TRUE(f.untilWall([&] { return server.asked(); }));
        f.frames(60);

        tapPlayArea(f);
        EXPECT_TRUE(f.game().isMenuActive);
        f.game().OnStartButtonClicked();
        EXPECT_TRUE(f.game().isMenuActive);
        EXPECT_FALSE(NetCheckerDialog::isActive());

        server.release();
        if (outdated) {
            ASSERT_TRUE(f.untilWall([] { return NetCheckerDialog::isActive(); }));
            EXPECT_EQ(NetCheckerDialog::type, "update");
            tapPlayArea(f);
            f.game().OnStartButtonClicked();
            f.frames(60);
            EXPECT_TRUE(f.game().isMenuActive);
            EXPECT_FALSE(f.game().isGameRunning);
        } else {
            ASSERT_TRUE(f.untilWall([&] { return f.game().mayStartRun; }));
            tapPlayArea(f);
            EXPECT_FALSE(f.game().isMenuActive);
            EXPECT_FALSE(NetCheckerDialog::isActive());
        }
        engine::Network::setReachableForTests(std::nullopt);
        RulesState::current().serverRequiredVersion = 0;
    }
}
