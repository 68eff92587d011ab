// The connectivity checker and its two dialogs in the real game scene, with
// the platform's reachability forced by the test.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Network.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SpriteRegistry.h"
#include "game/frontend/NetCheckerArt.h"
#include "game/frontend/PrefabsCache.h"
#include "game/online/NetChecker.h"
#include "game/online/QuorRules.h"
#include "game/profile/Lang.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/NetCheckerDialog.h"
#include "game/screens/PrizePanels.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

namespace {

// The built-in rules with both connection rules set.
void requireConnection(bool removedAds = true) {
    auto doc = QuorRules::builtIn();
    // The built-in "market:" address is one the desktop's opener refuses.
    doc["rules"]["androidLink"] = "https://store.example/velimo";
    doc["rules"]["internetRequired2.1"] = true;
    doc["rules"]["internetRequiredRemovedAds"] = removedAds;
    QuorRules::UseDocumentForTests(doc);
}

// With the network forced on, the opening chain's gift check must not reach
// whatever listens on the default server address.
struct Reachability {
    explicit Reachability(bool up) {
        GiftAds::available = [] { return false; };
        set(up);
    }
    ~Reachability() { engine::Network::setReachableForTests(std::nullopt); }
    void set(bool up) { engine::Network::setReachableForTests(up); }
};

double now() {
    return engine::Time::realtimeSinceStartup();
}

// Real seconds until `pred` holds (frames of 1/60 s), or -1 past `limit`.
double secondsUntil(GameSceneFixture& f, const std::function<bool()>& pred, double limit) {
    const double start = now();
    while (!pred()) {
        if (now() - start > limit) return -1.0;
        f.frames(1);
    }
    return now() - start;
}

std::size_t objectsNamed(const std::string& name) {
    std::size_t n = 0;
    for (engine::GameObject* go : engine::World::get().allObjects(true))
        if (go->name() == name && !go->isDestroying()) ++n;
    return n;
}

bool netShown() {
    return NetCheckerDialog::isActive() && NetCheckerDialog::type == "net";
}

}  // namespace

TEST(NetChecker, LostDuringARunPausesAndShowsTheDialogUntilTheNetworkIsBack) {
    GameSceneFixture f;
    Reachability net(true);
    requireConnection();
    f.startRun();
    NetChecker::init();
    // Past the first two rounds, connected.
    ASSERT_GE(secondsUntil(
                  f, [] { return NetChecker::instance()->rounds() >= 2; }, 12.0),
              0.0);
    ASSERT_TRUE(f.game().isGameRunning);
    EXPECT_FALSE(NetCheckerDialog::isActive());

    net.set(false);
    const double shownAfter = secondsUntil(f, netShown, 6.0);
    ASSERT_GE(shownAfter, 0.0) << "no dialog within 5 s of the loss";
    EXPECT_LE(shownAfter, 5.0 + 1.0 / 30);
    EXPECT_TRUE(PrefabsCache::isLive(MissionsMenu::m_instance));
    EXPECT_TRUE(MissionsMenu::isPauseMenu);
    EXPECT_FALSE(f.game().isGameRunning);
    EXPECT_EQ(f.game().timeScale, 0.0f);

    // Polled every second now: a return is seen within one second, and the
    // dialog has left after its 0.3 s closing. Meanwhile the run stays
    // paused, whatever answer arrives (the pause menu asks for the word).
    const int lostRounds = NetChecker::instance()->rounds();
    for (int frame = 0; NetChecker::instance()->rounds() < lostRounds + 3; ++frame) {
        ASSERT_LT(frame, 60 * 5) << "no polling while lost";
        f.frames(1);
        ASSERT_EQ(engine::Time::timeScale(), 0.0f) << "frame " << frame;
        ASSERT_FALSE(f.game().isGameRunning);
    }
    EXPECT_TRUE(netShown());
    net.set(true);
    const double goneAfter = secondsUntil(
        f, [] { return !NetCheckerDialog::isActive(); }, 2.0);
    ASSERT_GE(goneAfter, 0.0);
    EXPECT_LE(goneAfter, 1.0 + 0.3 + 1.0 / 30);
    // Still paused: only the player continues.
    EXPECT_TRUE(PrefabsCache::isLive(MissionsMenu::m_instance));
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_FALSE(f.game().isGameRunning);

    // A second loss while paused shows the dialog again without a second pause menu.
    net.set(false);
    ASSERT_GE(secondsUntil(f, netShown, 6.0), 0.0);
    EXPECT_EQ(objectsNamed("MissionsMenu"), 1u);
}

// A pause made in the frame in which the difficulty ramp steps (at every
// offset of its one-second wait) keeps the game still.
TEST(NetChecker, APauseInTheFrameOfARampStepHolds) {
    GameSceneFixture f;
    f.startRun();
    for (int offset = 0; offset < 75; ++offset) {
        f.game().pauseTime(true);
        f.frames(3);
        ASSERT_EQ(f.game().timeScale, 0.0f) << "offset " << offset;
        ASSERT_EQ(engine::Time::timeScale(), 0.0f) << "offset " << offset;
        f.game().unPauseTime(true);
        f.frames(1);
    }
}

TEST(NetChecker, LostInTheMenuShowsTheDialogAndPausesNothing) {
    GameSceneFixture f;
    Reachability net(false);
    requireConnection();
    NetChecker::init();
    f.frames(1);
    ASSERT_TRUE(f.game().isMenuActive);
    ASSERT_GE(secondsUntil(f, netShown, 5.5), 0.0);
    EXPECT_FALSE(PrefabsCache::isLive(MissionsMenu::m_instance));
    EXPECT_EQ(engine::Time::timeScale(), f.game().timeScale);
}

TEST(NetChecker, StopsAtTheFirstRoundWhenTheRuleIsOff) {
    GameSceneFixture f;
    Reachability net(false);
    requireConnection(/*removedAds=*/false);
    NetChecker::init();
    ASSERT_TRUE(NetChecker::instance()->polling());
    f.frames(60 * 5 + 2);
    EXPECT_FALSE(NetChecker::instance()->polling());
    f.frames(60 * 10);
    EXPECT_FALSE(NetCheckerDialog::isActive());
    // A later init starts nothing more in this app run.
    NetChecker::init();
    EXPECT_FALSE(NetChecker::instance()->polling());
}

TEST(NetChecker, InitTwiceStartsOnePollingChain) {
    GameSceneFixture f;
    Reachability net(true);
    requireConnection();
    NetChecker::init();
    NetChecker::init();
    f.frames(60 * 10 + 10);
    EXPECT_EQ(NetChecker::instance()->rounds(), 2);
}

TEST(NetChecker, RulesAskingForAConnectionStartTheChecker) {
    GameSceneFixture f;
    requireConnection();
    QuorRules::instance()->parseJson();
    EXPECT_TRUE(NetChecker::instance()->polling());
}

TEST(NetCheckerDialog, UpdateVariantStaysThroughLossAndReturnAndOpensTheStorePage) {
    GameSceneFixture f;
    Reachability net(true);
    requireConnection();
    std::vector<std::string> opened;
    engine::UrlOpener::setLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // An outdated build: the run controller blocks it with the update dialog.
    RulesState::current().serverRequiredVersion = Common::requiredVersion() + 1;
    f.app->loadScene("Game");
    // Start-up answers come from the HTTP worker, which headless frames do not wait for.
    ASSERT_TRUE(f.untilWall([] { return NetCheckerDialog::isActive(); }));
    EXPECT_EQ(NetCheckerDialog::type, "update");
    NetChecker::init();

    net.set(false);
    f.frames(60 * 7);
    EXPECT_EQ(NetCheckerDialog::type, "update");
    EXPECT_EQ(objectsNamed("NetCheckerDialog"), 1u);
    net.set(true);
    f.frames(60 * 6);
    ASSERT_TRUE(NetCheckerDialog::isActive());
    EXPECT_EQ(NetCheckerDialog::type, "update");

    auto buttons =
        NetCheckerDialog::m_instance->gameObject().GetComponentsInChildren<engine::Button>();
    ASSERT_EQ(buttons.size(), 1u);
    const glm::vec2 at =
        buttons[0]->gameObject().GetComponent<engine::RectTransform>()->screenBounds().center();
    f.app->tap(at, 3);
    f.frames(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QuorRules::json()["rules"]["androidLink"].get<std::string>());
    EXPECT_TRUE(NetCheckerDialog::isActive());  // the button leaves it up
    engine::UrlOpener::setLauncher(nullptr);
    RulesState::current().serverRequiredVersion = 0;
}

TEST(NetCheckerDialog, PictureFollowsTheLanguageAndCarriesItsMessage) {
    GameSceneFixture f;
    const std::string saved = Lang::suffix;
    struct Case {
        const char* suffix;
        const char* type;
        const char* sprite;
    };
    for (const Case c : {Case{"tr", "net", "NetLost1"}, Case{"en", "net", "NetLost0"},
                         Case{"tr", "update", "Update1"}, Case{"de", "update", "Update0"}}) {
        Lang::suffix = c.suffix;
        NetCheckerDialog::show(c.type, nullptr);
        ASSERT_TRUE(NetCheckerDialog::isActive());
        EXPECT_EQ(NetCheckerDialog::m_instance->insideImage->sprite, c.sprite) << c.suffix;
        engine::Destroy(&NetCheckerDialog::m_instance->gameObject());
        f.frames(1);
    }
    Lang::suffix = saved;
    // The English and Turkish pictures differ only by their painted words.
    netCheckerArt::ensure();
    for (bool update : {false, true}) {
        const auto en = engine::SpriteRegistry::find(netCheckerArt::spriteName(update, 0));
        const auto tr = engine::SpriteRegistry::find(netCheckerArt::spriteName(update, 1));
        ASSERT_TRUE(en && tr && en->picture && tr->picture);
        EXPECT_EQ(en->picture->width, netCheckerArt::kWidth);
        EXPECT_NE(en->picture->rgba, tr->picture->rgba);
    }
}

TEST(Network, RouteTableNeedsAnUpRouteBeyondLoopback) {
    const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n";
    struct Case {
        std::string rows;
        bool reachable;
    };
    const Case cases[] = {
        {"", false},
        {"lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\n", false},
        {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n", true},
        {"wlan0\t000200C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\n", false},  // not up
        {"garbage\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::Network::routeTableHasRoute(header + c.rows), c.reachable) << c.rows;
}
