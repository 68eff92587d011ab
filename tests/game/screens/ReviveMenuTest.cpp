// The revive screen: prices and buttons per death, the captions, the
// results-or-end decision at the countdown's end, and skip taps.

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/platform/LocalAdNetworks.h"
#include "engine/ui/RectTransform.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/online/ScoreReport.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/run/Game.h"
#include "game/screens/ReviveMenu.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using velimo_test::GameSceneFixture;

namespace {

// A run that dies with `score` against a stored best; `priorDeaths` earlier
// deaths in the same run. Returns once the revive screen is up.
void dieWith(GameSceneFixture& run, float score, int best, int priorDeaths = 0) {
    run.startRun();
    run.frames(2);
    Common::setScore(best);
    RunState::current().bestBeforeRun = best;
    RunState::current().deaths = priorDeaths;
    RunState::current().score = score;
    run.game().ShowReviveMenu1(false);
    ASSERT_TRUE(run.until([&] { return run.game().reviveMenu->activeSelf(); }, 600));
}

bool shown(const engine::Ref<engine::Text>& t) {
    return t->gameObject().activeSelf();
}

struct AdReady {
    explicit AdReady(bool ready) {
        ReviveMenu::isRewardedReady = [ready] { return ready; };
    }
    ~AdReady() {
        ReviveMenu::isRewardedReady = [] { return AdsManager::isRewardedReady(); };
    }
};

}  // namespace

TEST(ReviveMenu, PriceAndButtonsByDeath) {
    struct Case {
        int death;
        bool adReady;
        const char* price;
        bool adButton, akbilButton;
    };
    // The built-in rules allow akbil revives up to the third death.
    const Case cases[] = {
        {1, true, "1", true, true},  {1, false, "1", false, true}, {2, true, "2", false, true},
        {3, true, "4", false, true}, {4, true, "8", false, false},
    };
    for (const auto& c : cases) {
        AdReady ad(c.adReady);
        GameSceneFixture run;
        dieWith(run, 10.0f, 500, c.death - 1);
        ReviveMenu& menu = *ReviveMenu::instance;
        ASSERT_EQ(RunState::current().deaths, c.death);
        EXPECT_EQ(menu.textAkbilSpend->text(), c.price) << c.death;
        EXPECT_EQ(menu.watchVideoButton->activeSelf(), c.adButton) << c.death;
        EXPECT_EQ(menu.akbilButton->activeSelf(), c.akbilButton) << c.death;
        EXPECT_FLOAT_EQ(menu.duration, 6.0f);
    }
}

// The best is stored (truncated) at the death; the decision and captions use
// the best that stood before the run, so a whole-number new best (300 after
// 100) reaches the results scene like 234.5 does.
TEST(ReviveMenu, CaptionsAndResultsDecision) {
    struct Case {
        float score;
        int best;
        const char* shownScore;
        bool newBestCaption;
        bool resultsScene;
    };
    const Case cases[] = {
        {1200.0f, 1500, "301", false, false},
        // A tie shows no new-best caption: the results scene will not follow.
        {1500.0f, 1500, "1", false, false},
        {1500.5f, 1500, "1500", true, true},
        {234.5f, 100, "234", true, true},
        {300.0f, 100, "300", true, true},
    };
    for (const auto& c : cases) {
        GameSceneFixture run;
        run.startRun();
        run.frames(2);
        Common::setScore(c.best);
        RunState::current().score = c.score;
        run.game().ShowReviveMenu1(false);  // the real submission path notes the old best
        ASSERT_TRUE(run.until([&] { return run.game().reviveMenu->activeSelf(); }, 600));
        ReviveMenu& menu = *ReviveMenu::instance;
        EXPECT_EQ(menu.textScore->text(), c.shownScore) << c.score;
        EXPECT_EQ(shown(menu.textScoreLine21), c.newBestCaption) << c.score;
        EXPECT_EQ(shown(menu.textScoreLine22), c.newBestCaption) << c.score;
        EXPECT_EQ(shown(menu.textScoreLine11), !c.newBestCaption) << c.score;

        const std::uint64_t loads = engine::SceneManager::LoadCount();
        ASSERT_TRUE(run.until(
            [&] {
                return engine::SceneManager::ActiveSceneName() == "HighScoreMenu" ||
                       engine::SceneManager::LoadCount() != loads;
            },
            60 * 12));
        EXPECT_EQ(engine::SceneManager::ActiveSceneName() == "HighScoreMenu", c.resultsScene)
            << c.score;
    }
}

TEST(ReviveMenu, SixSkipTapsEndAFreshCountdown) {
    GameSceneFixture run;
    dieWith(run, 10.0f, 500);
    ReviveMenu& menu = *ReviveMenu::instance;
    for (int i = 0; i < 5; ++i) menu.OnSkipButtonClicked();
    run.frames(1);
    EXPECT_TRUE(menu.isTimerActive);
    const std::uint64_t loads = engine::SceneManager::LoadCount();
    menu.OnSkipButtonClicked();
    run.frames(1);
    EXPECT_FALSE(run.game().reviveMenu->activeSelf());
    // The game scene is built again (a fresh Game may sit where the old one was).
    ASSERT_TRUE(run.until([&] { return engine::SceneManager::LoadCount() != loads; }, 60 * 5));
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
}

TEST(ReviveMenu, RingAtAQuarter) {
    GameSceneFixture run;
    dieWith(run, 10.0f, 500);
    ReviveMenu& menu = *ReviveMenu::instance;
    menu.isTimerActive = false;
    menu.timeLeft = 4.5f;
    menu.isTimerActive = true;
    run.frames(1);  // a frame's time off 4.5 s: still just past a quarter
    auto rot = [](const engine::Ref<engine::Image>& i) {
        float r = i->gameObject().GetComponent<engine::RectTransform>()->rotationZ();
        return r > 180.0f ? r - 360.0f : r;
    };
    EXPECT_TRUE(menu.timerRight->gameObject().activeSelf());
    EXPECT_NEAR(rot(menu.timerRight), -90.0f, 3.0f);
    EXPECT_NEAR(rot(menu.timerLeft), 0.0f, 1e-3f);
}

// Too few akbils: the shortage alert holds the countdown until its OK.
TEST(ReviveMenu, ShortageAlertHoldsTheCountdown) {
    GameSceneFixture run;
    dieWith(run, 10.0f, 500, 2);  // third price: 4
    Common::setAkbils(3);
    ReviveMenu& menu = *ReviveMenu::instance;
    menu.akbilButton->SetActive(true);
    menu.OnReviveAkbilButtonClicked();
    EXPECT_FALSE(menu.isTimerActive);
    EXPECT_EQ(Common::akbils(), 3);
    const float left = menu.timeLeft;
    run.frames(30);
    EXPECT_FLOAT_EQ(menu.timeLeft, left);

    Common::setAkbils(4);
    menu.isTimerActive = true;
    menu.OnReviveAkbilButtonClicked();
    EXPECT_EQ(Common::akbils(), 0);
    EXPECT_FALSE(run.game().reviveMenu->activeSelf());  // revived
}

// Past the rules' last paid revive nothing is paid, even by a press the
// screen would not offer (the model holds the limit, so a replay can too).
TEST(ReviveMenu, NoPaidReviveBeyondTheRulesLimit) {
    GameSceneFixture run;
    dieWith(run, 10.0f, 500, 3);  // a fourth death; the built-in rules allow three
    Common::setAkbils(50);
    ReviveMenu& menu = *ReviveMenu::instance;
    EXPECT_FALSE(menu.akbilButton->activeSelf());
    menu.akbilButton->SetActive(true);
    menu.OnReviveAkbilButtonClicked();
    EXPECT_EQ(Common::akbils(), 50);
    EXPECT_TRUE(run.game().reviveMenu->activeSelf());
}

// The advertisement revive through the ad manager and its local network: the
// button at a first death, the clip over the paused game, the revive on its
// reward; a skipped clip leaves the offer running.
TEST(ReviveMenu, WatchingTheAdvertisementRevivesAFirstDeath) {
    for (const engine::AdFill fill : {engine::AdFill::Fill, engine::AdFill::Skip}) {
        GameSceneFixture run;
        engine::LocalAdNetworks::setFill(fill, engine::AdFill::NoFill);
        AdsManager::attach(*engine::GameObject::Create("QuorRules"), QuorRules::builtIn()["Ads"]);
        dieWith(run, 50.0f, 1000);
        ReviveMenu& menu = *ReviveMenu::instance;
        ASSERT_TRUE(menu.watchVideoButton->activeSelf()) << engine::adFillName(fill);
        const int akbils = Common::akbils();
        menu.OnReviveWatchADButtonClicked();
        run.frames(2);
        EXPECT_TRUE(engine::LocalAdNetworks::instance().clipShowing());
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);  // the game waits under the clip
        const bool earned = fill == engine::AdFill::Fill;
        ASSERT_TRUE(
            run.until([] { return !engine::LocalAdNetworks::instance().clipShowing(); }, 60 * 10));
        run.frames(2);
        EXPECT_EQ(run.game().reviveMenu->activeSelf(), !earned) << engine::adFillName(fill);
        EXPECT_EQ(Common::akbils(), akbils);
        if (earned) {
            EXPECT_TRUE(run.until([&] { return run.game().isGameRunning; }, 60 * 5));
            // The second death offers no advertisement.
            run.game().ShowReviveMenu1(false);
            ASSERT_TRUE(run.until([&] { return run.game().reviveMenu->activeSelf(); }, 600));
            EXPECT_EQ(RunState::current().deaths, 2);
            EXPECT_FALSE(menu.watchVideoButton->activeSelf());
        } else {
            EXPECT_TRUE(menu.isTimerActive);  // the countdown runs on
        }
    }
}

// Lying, the panel turns wide and its parts keep their upright size: each
// inside the panel and none over another; upright again, every part is back
// where it was built.
TEST(ReviveMenu, LaysOutLyingAndComesBackUpright) {
    using velimo_test::boundsOf;
    using velimo_test::inkOf;
    AdReady ad(true);
    GameSceneFixture run;
    engine::Screen::setSize(540, 960);
    dieWith(run, 5000.0f, 100);
    ASSERT_TRUE(run.game().reviveMenu->activeSelf());
    const char* boxes[] = {"SkipButton", "AkbilButton", "WatchVideoButton", "CoinTotal",
                           "AkbilTotal"};
    const char* texts[] = {"REVIVE_TITLE", "REVIVE_NEW_HIGH_SCORE_1", "TextScore",
                           "REVIVE_NEW_HIGH_SCORE_2"};
    std::vector<glm::vec2> upright;
    auto places = [&] {
        std::vector<glm::vec2> out;
        for (const char* n : boxes) out.push_back(boundsOf(n).center());
        for (const char* n : texts) out.push_back(boundsOf(n).center());
        return out;
    };
    upright = places();
    for (const glm::ivec2 size :
         {glm::ivec2{960, 540}, glm::ivec2{2400, 1080}, glm::ivec2{1024, 768}}) {
        engine::Screen::setSize(size.x, size.y);
        run.frames(2);
        std::vector<velimo_test::ScreenPart> parts;
        for (const char* n : boxes) parts.push_back({n, boundsOf(n)});
        for (const char* n : texts) parts.push_back({n, inkOf(n)});
        velimo_test::expectOnScreenAndApart(parts, size);
        const engine::UiRect panel = boundsOf("Panel");
        for (const auto& p : parts)
            EXPECT_TRUE(velimo_test::within(p.r, panel)) << p.name << " at " << size.x;
        // Readable: the skip ring about as big against the short side as upright (420 of 1080).
        EXPECT_GT(boundsOf("SkipButton").height / static_cast<float>(size.y), 0.28f) << size.x;
    }
    engine::Screen::setSize(540, 960);
    run.frames(2);
    const std::vector<glm::vec2> back = places();
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], upright[i]) << i;
    engine::Screen::setSize(720, 1280);
}
