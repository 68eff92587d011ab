// The in-run HUD: resume countdown, word-of-the-day letters, time left, and
// the power-up timer column.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/frontend/WalletLabel.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/screens/GameMenu.h"
#include "game/screens/HudFeedback.h"
#include "game/screens/MissionInfo.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/PowerUpItem.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using velimo_test::boundsOf;
using velimo_test::GameSceneFixture;
using velimo_test::inkOf;

namespace {

// fmod keeps the sign of its input, so a negative remainder is shifted up by one turn. A rotation
// of -180 reads as 180, and -270 as 90, which lets the tests compare against one fixed angle.
float rotZ(const engine::Ref<engine::Image>& img) {
    float r = img->gameObject().GetComponent<engine::RectTransform>()->rotationZ();
    r = std::fmod(r, 360.0f);
    return r < 0 ? r + 360.0f : r;
}

glm::vec2 posOf(const engine::Ref<PowerUpItem>& item) {
    return item->rect->anchoredPosition();
}

// Upright, the two usual phone shapes lying, a tall phone lying and a tablet lying.
constexpr glm::ivec2 kScreens[] = {{720, 1280}, {540, 960},   {960, 540},
                                   {1280, 720}, {2400, 1080}, {1024, 768}};

}  // namespace

TEST(GameMenu, PauseThenContinueCountsThreeTwoOneOnRealTime) {
    GameSceneFixture run;
    run.startRun();
    GameMenu* hud = GameMenu::instance.get();
    ASSERT_TRUE(hud);
    ASSERT_TRUE(run.game().isGameRunning);
    hud->OnPauseButtonClicked();
    EXPECT_FALSE(run.game().isGameRunning);
    ASSERT_TRUE(MissionsMenu::m_instance);
    EXPECT_TRUE(MissionsMenu::isPauseMenu);
    run.frames(2);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);

    MissionsMenu::m_instance->OnContinueButtonClicked();
    EXPECT_FALSE(hud->pauseButton->activeSelf());
    std::vector<std::string> shown;
    for (int i = 0; i < 120 && !run.game().isGameRunning; ++i) {
        run.frames(1);
        const std::string t = hud->unpauseTimerText->text();
        if (hud->unpauseTimerText->gameObject().activeSelf() &&
            (shown.empty() || shown.back() != t))
            shown.push_back(t);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_TRUE(run.game().isGameRunning);
    EXPECT_EQ(hud->unpauseTime, 3);
    EXPECT_TRUE(hud->pauseButton->activeSelf());
    EXPECT_FALSE(hud->unpauseTimerText->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(run.game().timeScale,
                    run.game().timeScaleStart + RunState::current().diffCoeff);
}

TEST(GameMenu, WordOfTheDayColoursTheCollectedLetters) {
    // k is how many letters are collected. With none there is no colour tag at all, and the space
    // after the last coloured letter stays outside the tag.
    struct Case {
        int k;
        std::string expected;
    };
    const Case cases[] = {
        {0, "A B C D E"},
        {2, "<color=#F7A52BFF>A B</color> C D E"},
        {5, "<color=#F7A52BFF>A B C D E</color>"},
        {9, "<color=#F7A52BFF>A B C D E</color>"},  // more than the word: all of it, no fault
    };
    for (const auto& c : cases) EXPECT_EQ(GameMenu::wotdMarkup("ABCDE", c.k), c.expected) << c.k;
    // Turkish letters are spaced whole.
    EXPECT_EQ(GameMenu::wotdMarkup("ŞİĞ", 1), "<color=#F7A52BFF>Ş</color> İ Ğ");
}

TEST(GameMenu, NotConnectedBannerShowsNothing) {
    GameSceneFixture run;
    GameMenu* hud = GameMenu::instance.get();
    // The marker text shows whether a call wrote to the label: the two calls that must show
    // nothing leave it standing, and the later "hello" proves that the method does write
    // otherwise.
    hud->missionText->setText("before");
    hud->showMissionText("notConnected");
    hud->showMissionText("");
    EXPECT_EQ(hud->missionText->text(), "before");
    hud->showMissionText("hello");
    EXPECT_EQ(hud->missionText->text(), "hello");
}

TEST(GameMenu, TimeLeftCountsDownInRealTimeWhilePaused) {
    GameSceneFixture run;
    run.startRun();
    GameMenu* hud = GameMenu::instance.get();
    run.game().pauseTime(true);
    run.frames(2);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    Profile::current().timeLeft = "22:59:30";
    hud->PrintTimeLeft();
    EXPECT_EQ(hud->timeLeftString(), "01:00:30");
    run.frames(60 * 30 + 5);
    EXPECT_EQ(hud->timeLeftString(), "01:00:00");
    run.frames(60);
    EXPECT_EQ(hud->timeLeftString(), "00:59:59");
    Profile::current().timeLeft = "1";
}

TEST(PowerUpItem, RingRotationsAndRenewal) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript* player = PlayerScript::instance.get();
    ASSERT_TRUE(player);
    struct Case {
        float remaining;
        bool topShown;
        float top, bottom;  // read back in [0, 360)
    };
    // Where the top half is hidden its angle is not compared, so -1 only fills the field. The
    // bottom half reads 90 at both 25 and 50 percent and has turned to 0 by 75.
    const Case cases[] = {
        {7.5f, true, 180.0f, 90.0f},  // p = 25: top at -180
        {5.0f, false, -1.0f, 90.0f},  // p = 50
        {2.5f, false, -1.0f, 0.0f},   // p = 75
    };
    PowerUpItem::start(MAGNET, 10.0f);
    ASSERT_EQ(PowerUpItem::items.size(), 1u);
    PowerUpItem& item = *PowerUpItem::items[0];
    for (const auto& c : cases) {
        // setTime takes the percentage already used, not the seconds left: 7.5 s left of 10 is 100
        // - 75 = 25.
        item.setTime(100.0f - c.remaining * 100.0f / 10.0f);
        EXPECT_EQ(item.timerTop->gameObject().activeSelf(), c.topShown) << c.remaining;
        if (c.topShown) {
            EXPECT_NEAR(rotZ(item.timerTop), c.top, 1e-3f) << c.remaining;
        }
        EXPECT_NEAR(rotZ(item.timerBottom), c.bottom, 1e-3f) << c.remaining;
    }
    // Starting a type that is already running must renew its item and not add a second one. The
    // new duration is read through the reference taken before the renewal, so the same object has
    // to carry it.
    PowerUpItem::start(MAGNET, 13.0f);
    EXPECT_EQ(PowerUpItem::items.size(), 1u);
    EXPECT_FLOAT_EQ(item.duration, 13.0f);
}

TEST(PowerUpItem, ColumnClosesUpAfterARemoval) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript* player = PlayerScript::instance.get();
    // An item lives by its player end time. All three are set ahead of the clock so that only the
    // one zeroed further down runs out.
    player->magnetEndTime = 10.0f;
    player->flyEndTime = 10.0f;
    player->shieldEndTime = 10.0f;
    PowerUpItem::start(MAGNET, 10.0f);
    PowerUpItem::start(FLY, 10.0f);
    PowerUpItem::start(SHIELD, 10.0f);
    ASSERT_EQ(PowerUpItem::items.size(), 3u);
    // Slots are 210 apart, starting at -400, so the third item sits at -400 - 2 * 210 = -820.
    EXPECT_EQ(posOf(PowerUpItem::items[2]), glm::vec2(130, -820));
    EXPECT_EQ(PowerUpItem::items[1]->imageIcon->sprite, "PowerUpFly");

    // The list drops the item within one frame, but its object lives on while it shrinks. This
    // handle outlasts the list entry and turns false once the object is destroyed.
    engine::Ref<PowerUpItem> first = PowerUpItem::items[0];
    player->magnetEndTime = 0.0f;
    run.frames(1);
    ASSERT_EQ(PowerUpItem::items.size(), 2u);
    EXPECT_EQ(PowerUpItem::items[0]->type, FLY);
    // Time for the remaining items to slide up one slot. The positions are compared exactly, so
    // the slide must end on the slot itself and not just near it.
    run.frames(40);
    EXPECT_EQ(posOf(PowerUpItem::items[0]), glm::vec2(130, -400));
    EXPECT_EQ(posOf(PowerUpItem::items[1]), glm::vec2(130, -610));
    EXPECT_FALSE(first);  // shrunk away and destroyed
    // The item list is static, so it is emptied by hand here.
    PowerUpItem::reset();
    EXPECT_TRUE(PowerUpItem::items.empty());
}

// Other parts write "LEVEL n"; the label shows it in the game's language.
TEST(GameMenu, LevelLabelIsLocalisedWhileTheWrittenValueStays) {
    GameSceneFixture run;
    GameMenu* hud = GameMenu::instance.get();
    ASSERT_TRUE(hud && hud->multiplierText.label);
    const std::string before = Lang::suffix;
    // Written before the label was made, and shown from the first frame.
    EXPECT_EQ(hud->multiplierText.label->text(),
              Lang::getText("LEVEL") + " " + std::to_string(RunState::current().levelShown()));
    for (const auto& [lang, shown] : {std::pair{"tr", "SEVİYE 4"}, std::pair{"en", "LEVEL 4"}}) {
        Lang::suffix = lang;
        hud->multiplierText = "LEVEL 4";
        EXPECT_EQ(hud->multiplierText, "LEVEL 4");
        EXPECT_EQ(hud->multiplierText.label->text(), shown);
    }
    hud->multiplierText = "x2";  // anything else shows as written
    EXPECT_EQ(hud->multiplierText.label->text(), "x2");
    Lang::suffix = before;
}

// Every HUD part at once (five power-up timers, the double-score badge, the
// banner at rest, the countdown, a power-up name, a "+N"): each on screen,
// none over another, and lying each keeps about its upright size.
TEST(GameMenu, PartsStayOnScreenAndApartInEveryOrientation) {
    // Filled from the first upright screen. kScreens must therefore list an upright size before
    // any lying one, or the comparison below would be against zero and pass for any button size.
    float uprightPause = 0.0f;
    for (const glm::ivec2 size : kScreens) {
        GameSceneFixture run;
        engine::Screen::setSize(size.x, size.y);
        run.startRun();
        PlayerScript& p = run.player();
        // End times far beyond the length of the test keep all five timers in the column while the
        // parts are measured.
        p.magnetEndTime = p.doubleScoreEndTime = p.superJumpEndTime = p.flyEndTime =
            p.shieldEndTime = 100.0f;
        p.scoreFactor = 2;
        // Relies on the power-up types being consecutive values from MAGNET to SHIELD; the count
        // of five is checked before the timers are measured.
        for (int type = MAGNET; type <= SHIELD; ++type) PowerUpItem::start(type, 100.0f);
        MissionInfo::showMissionComplete("Collect 100 coins");
        MissionInfo* banner = MissionInfo::m_instance.get();
        ASSERT_NE(banner, nullptr);
        GameMenu* hud = GameMenu::instance.get();
        // The countdown labels are switched on directly. A real pause would stop the run and bring
        // up the pause menu.
        hud->unpauseStartText->gameObject().SetActive(true);
        hud->unpauseTimerText->gameObject().SetActive(true);
        ASSERT_TRUE(run.until(
            [&] { return banner->rect->anchoredPosition().y == banner->shownY(); }, 60 * 2));
        run.frames(30);             // the timers have grown in
        // Called last, with no frame run before the measuring, so the popup has not yet moved or
        // faded.
        HudFeedback::prizeWon(20);  // the "+20" where it starts

        std::vector<velimo_test::ScreenPart> parts;
        for (const char* n :
             {"LevelPill", "CoinPill", "ScorePill", "PauseButton", "DoubleScoreBadge"})
            parts.push_back({n, boundsOf(n)});
        for (const char* n : {"GET_READY", "UnpauseTimerText", "CoinPopup"})
            parts.push_back({n, inkOf(n)});
        parts.push_back({"banner", banner->rect->screenBounds()});
        ASSERT_EQ(PowerUpItem::items.size(), 5u);
        for (size_t i = 0; i < PowerUpItem::items.size(); ++i)
            parts.push_back(
                {"timer" + std::to_string(i), PowerUpItem::items[i]->rect->screenBounds()});
        const std::string at = std::to_string(size.x) + "x" + std::to_string(size.y);
        // The badge hangs from the level pill, the popup from the coin pill.
        // Upright, the "+N" starts over the banner's top edge, as it always has.
        const bool upright = size.x < size.y;
        // Each allowed pair is matched one way round only, in the order in which the parts are
        // pushed above.
        auto hangs = [upright](const std::string& a, const std::string& b) {
            return (a == "LevelPill" && b == "DoubleScoreBadge") ||
                   (a == "CoinPill" && b == "CoinPopup") ||
                   (upright && a == "CoinPopup" && b == "banner");
        };
        velimo_test::expectOnScreenAndApart(parts, size, hangs);
        // The pause button's share of the screen's short side stays near its upright one
        // (the canvas alone would give it 0.56 of it lying).
        const float share =
            boundsOf("PauseButton").height / static_cast<float>(std::min(size.x, size.y));
        if (size.x < size.y && uprightPause == 0.0f) uprightPause = share;
        if (size.x > size.y) {
            // The limit of 0.7 lies above the 0.56 that the canvas alone would give, so a HUD that
            // is not enlarged on a lying screen fails here.
            EXPECT_GT(share, uprightPause * 0.7f) << at;
        }
        // The static list would otherwise carry this screen's timers into the next pass, which
        // expects exactly five.
        PowerUpItem::reset();
    }
    // The screen size is global and stays after the fixture is gone, so the upright default is put
    // back for later tests.
    engine::Screen::setSize(720, 1280);
}

// Lying, the pause button still takes the tap and opens the pause menu.
TEST(GameMenu, PauseButtonTakesATapInLandscape) {
    GameSceneFixture run;
    engine::Screen::setSize(960, 540);
    run.startRun();
    ASSERT_TRUE(run.game().isGameRunning);
    const engine::UiRect r = boundsOf("PauseButton");
    // The tap goes in at a screen position instead of calling the handler, so the button's
    // placement and touch area in landscape are tested along with what it does.
    run.app->tap(r.center());
    run.frames(3);
    EXPECT_FALSE(run.game().isGameRunning);
    EXPECT_TRUE(MissionsMenu::m_instance && MissionsMenu::isPauseMenu);
    engine::Screen::setSize(720, 1280);
}

// The HUD's coin counter counts the run's coins the whole run long, also when
// a death stores a new best and tells the wallet's labels; the menu's coin
// label is the wallet's.
TEST(GameMenu, CoinCounterCountsTheRunThroughADeathThatBeatsTheBest) {
    GameSceneFixture run;
    Common::setCoins(100);
    run.startRun();
    PlayerScript& p = run.player();
    p.AddCoin(nullptr);
    p.AddBigCoin(nullptr);
    GameMenu* hud = GameMenu::instance.get();
    ASSERT_TRUE(hud && hud->coinText.label);
    const std::string runCoins = std::to_string(RunState::current().coins);
    ASSERT_NE(runCoins, std::to_string(Common::coins()));
    EXPECT_EQ(hud->coinText.label->text(), runCoins);

    RunState::current().score = static_cast<float>(Common::score() + 5000);
    Game::instance->ShowReviveMenu1(false);
    run.frames(3);
    EXPECT_EQ(Common::score(), static_cast<int>(RunState::current().score));
    EXPECT_EQ(hud->coinText.label->text(), runCoins);

    ASSERT_TRUE(Game::instance->mainMenu);
    int walletCoinLabels = 0;
    for (WalletLabel* l : Game::instance->mainMenu->GetComponentsInChildren<WalletLabel>(true))
        if (l->shows() == WalletLabel::Shows::Coins) {
            ++walletCoinLabels;
            EXPECT_EQ(l->gameObject().GetComponent<engine::Text>()->text(),
                      std::to_string(Common::coins()));
        }
    EXPECT_EQ(walletCoinLabels, 1);
    EXPECT_FALSE(hud->coinText.label->gameObject().GetComponent<WalletLabel>());
}

// The score, coins and level labels follow the run's figures as they change
// (the star doubling the level shown), and the HUD of a scene that was left
// without ever coming on screen stops listening.
TEST(GameMenu, LabelsFollowTheRunAndALeftHudStopsListening) {
    GameSceneFixture run;
    MissionProgress::current().missions->currentMissionSet = 2;
    RunState::current().multiplier = 3;
    // A scene left before its HUD came on: its listeners go at the next change.
    run.app->loadScene(scene_name::kGame);
    run.game().stages = {{GameSceneFixture::kFlatStage, 0}};
    run.startRun();
    GameMenu* hud = GameMenu::instance.get();
    ASSERT_TRUE(hud);
    run.frames(30);
    RunState& state = RunState::current();
    EXPECT_GT(state.wholeScore(), 0);
    EXPECT_EQ(hud->scoreText.label->text(), std::to_string(state.wholeScore()));
    EXPECT_EQ(state.score.changed.size(), 1u);
    EXPECT_EQ(state.coins.changed.size(), 1u);
    EXPECT_EQ(state.multiplier.changed.size(), 1u);

    PlayerScript& p = run.player();
    p.AddBigCoin(nullptr);
    EXPECT_EQ(hud->coinText, "20");
    EXPECT_EQ(hud->scoreText, std::to_string(state.wholeScore()));  // the coin's points at once
    EXPECT_EQ(hud->multiplierText, "LEVEL 3");
    p.StartDoubleScorePowerUp();
    EXPECT_EQ(hud->multiplierText, "LEVEL 6");
    run.gameSeconds(static_cast<double>(PlayerInfo::GetTimeScore()) + 1.0);
    EXPECT_EQ(hud->multiplierText, "LEVEL 3");
}
