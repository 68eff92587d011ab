// The missions menu, from the main menu and as the pause menu: missions and
// prices, skipping, the word of the day and its countdown, and the way out.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/SceneTransition.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "game/screens/GameMenu.h"
#include "game/screens/MissionsMenu.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using velimo_test::GameSceneFixture;

namespace {

struct MenuFixture : GameSceneFixture {
    MenuFixture() { frames(1); }
    ~MenuFixture() {
        Profile::current().wordOfTheDay = "notConnected";
        Profile::current().wordSucceed = false;
        Profile::current().timeLeft = "1";
        engine::AudioListener::setVolume(1.0f);
    }
    // At `level` (1-based) with the counters as given, no banner shown.
    static void atLevel(int level) {
        MissionProgress::current().missions->currentMissionSet = level - 1;
    }
    static MissionsMenu* open(bool pause) {
        MissionsMenu::show(pause);
        return MissionsMenu::m_instance.get();
    }
    void realSeconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    static engine::Button* skipButton(MissionsMenu* m, int i) {
        return m->missionPriceTexts[i]->gameObject().parentObject()->GetComponent<engine::Button>();
    }
    static std::string prices(MissionsMenu* m) {
        std::string out;
        for (const auto& t : m->missionPriceTexts) out += t->text() + " ";
        return out;
    }
    // Confirms the open message dialog with its OK button and lets it close.
    void confirm() {
        ASSERT_TRUE(MessageDialog::m_instance);
        MessageDialog::m_instance->okClicked();
        realSeconds(0.5);
    }
};

}  // namespace

TEST(MissionsMenu, LevelFiveWithOneMissionMet) {
    MenuFixture f;
    MenuFixture::atLevel(5);
    MissionProgress::current().missionData[MissionType::coinTotal] =
        500;  // level 5's first mission
    MissionsMenu* m = MenuFixture::open(false);
    ASSERT_TRUE(m);
    EXPECT_EQ(MenuFixture::prices(m), "2500 2500 2500 ");
    EXPECT_EQ(m->missionBar->sprite, "MissionBar1");
    EXPECT_EQ(m->multiplierText1->text(), "X5");
    EXPECT_EQ(m->multiplierText2->text(), "X6");
    EXPECT_FALSE(MenuFixture::skipButton(m, 0)->interactable);
    EXPECT_TRUE(MenuFixture::skipButton(m, 1)->interactable);
    EXPECT_TRUE(m->completeImages[0]->gameObject().activeSelf());
    EXPECT_FALSE(m->completeImages[1]->gameObject().activeSelf());
    EXPECT_EQ(m->missionLeftTexts[0]->text(), Lang::getText("MISSION_COMPLETED"));
    EXPECT_EQ(m->missionLeftTexts[1]->text(), "30 " + Lang::getText("LEFT"));
    EXPECT_TRUE(m->missionsPanel->activeSelf());
    EXPECT_FALSE(m->maxMissionPanel->activeSelf());
}

TEST(MissionsMenu, LevelThirtyShowsOnlyTheMaximumLevelPanel) {
    MenuFixture f;
    MenuFixture::atLevel(30);
    MissionsMenu* m = MenuFixture::open(false);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->maxMissionPanel->activeSelf());
    EXPECT_FALSE(m->missionsPanel->activeSelf());
}

TEST(MissionsMenu, FromTheMainMenuNoContinueAndTheTimeScaleComesBack) {
    MenuFixture f;
    RunState::current().diffCoeff = 0.25f;
    MissionsMenu* m = MenuFixture::open(false);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->continueButton->activeSelf());
    EXPECT_EQ(f.game().timeScale, 0.0f);
    f.realSeconds(0.5);
    EXPECT_NEAR(m->insideRect->anchoredPosition().y, 0.0f, 1e-3f);  // slid in while paused
    m->onCloseClicked();
    f.realSeconds(0.5);
    EXPECT_FALSE(MissionsMenu::m_instance);
    EXPECT_FLOAT_EQ(f.game().timeScale, f.game().timeScaleStart + 0.25f);
    // Home outside the pause closes it the same way, with no question.
    MenuFixture::open(false)->OnHomeButtonClicked();
    f.realSeconds(0.5);
    EXPECT_FALSE(MissionsMenu::m_instance);
    EXPECT_FALSE(MessageDialog::m_instance);
}

TEST(MissionsMenu, SkippingAtLevelThree) {
    MenuFixture f;
    Common::setCoins(5000);
    MenuFixture::atLevel(3);
    MissionProgress::current().missionData[MissionType::slideTotal] = 30;  // met
    MissionsMenu* m = MenuFixture::open(false);
    ASSERT_TRUE(m);
    EXPECT_EQ(MenuFixture::prices(m), "1500 1500 1500 ");

    // An unmet mission that is not the last: paid, counted as spent, met.
    m->onMissionSkipClicked(1);
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText,
              Lang::getText("ARE_YOU_SURE_DO_YOU_WANT_TO_SKIP_THIS_MISSION_FOR_COINS",
                            {m->missionInfoTexts[0]->text(), "1500"}));
    f.confirm();
    EXPECT_EQ(Common::coins(), 3500);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::spendCoins], 1500);
    EXPECT_EQ(MissionProgress::current().missions->currentMissionSet, 2);
    EXPECT_FALSE(MenuFixture::skipButton(m, 0)->interactable);

    // The last unmet one is "spend 2000 coins": paying 1500 for it meets it by
    // itself and raises the level; nothing of level 4 is given away with it.
    m->onMissionSkipClicked(3);
    f.confirm();
    EXPECT_EQ(Common::coins(), 2000);
    EXPECT_EQ(MissionProgress::current().missions->currentMissionSet, 3);
    EXPECT_EQ(MenuFixture::prices(m), "2000 2000 2000 ");
    EXPECT_EQ(m->multiplierText1->text(), "X4");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(MenuFixture::skipButton(m, i)->interactable) << i;
    EXPECT_EQ(m->missionBar->sprite, "MissionBar0");
}

TEST(MissionsMenu, SkippingTheLastUnmetMissionRaisesTheLevel) {
    MenuFixture f;
    Common::setCoins(1600);
    MenuFixture::atLevel(3);
    MissionProgress::current().missionData[MissionType::slideTotal] = 30;
    MissionProgress::current().missionData[MissionType::spendCoins] = 2000;
    MissionsMenu* m = MenuFixture::open(false);
    m->onMissionSkipClicked(1);
    f.confirm();
    EXPECT_EQ(Common::coins(), 100);
    EXPECT_EQ(RunState::current().multiplier, 4);
    EXPECT_EQ(UserManager::getGameData("missions", "currentId"), 3);
    EXPECT_EQ(MenuFixture::prices(m), "2000 2000 2000 ");

    // Short of coins: the wallet's alert, no skip question, nothing paid.
    m->onMissionSkipClicked(1);
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText, Lang::getText("YOU_DONT_HAVE_ENOUGH_COINS"));
    f.confirm();
    EXPECT_EQ(Common::coins(), 100);
    EXPECT_EQ(MissionProgress::current().missions->currentMissionSet, 3);
}

TEST(MissionsMenu, WordOfTheDayReplies) {
    MenuFixture f;
    SecuredPlayerPrefs::SetString("wordOfTheDay", "KALEM");
    SecuredPlayerPrefs::SetInt("collectedLetterCount", 2);
    MissionsMenu* m = MenuFixture::open(false);
    ASSERT_TRUE(m);

    // A failed call leaves everything as it was.
    m->wordResult(ServerResult{false, "no_internet"});
    EXPECT_EQ(m->wotdText->text(), "");
    EXPECT_FALSE(m->timerTweener.isActive());

    // The same word: letters kept and coloured, the countdown runs on real time.
    m->wordResult(ServerResult{true, R"({"word":"KALEM","state":"ok","time":"23:59:50"})"});
    EXPECT_EQ(m->wotdText->text(), "<color=#F7A52BFF>K A</color> L E M");
    EXPECT_EQ(m->timeLeftText->text(), "00:00:10");
    f.realSeconds(1.05);
    EXPECT_EQ(m->timeLeftText->text(), "00:00:09");
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);

    // A new word drops the letters of the old one.
    m->wordResult(ServerResult{true, R"({"word":"KUŞ","state":"ok","time":"10:00:00"})"});
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("collectedLetterCount"), 0);
    EXPECT_EQ(SecuredPlayerPrefs::GetString("wordOfTheDay"), "KUŞ");
    EXPECT_EQ(m->wotdText->text(), "K U Ş");
    EXPECT_EQ(m->timeLeftText->text(), "14:00:00");

    // Completed today: the result line instead of the letters, no countdown.
    m->wordResult(ServerResult{true, R"({"word":"KUŞ","state":"succeed","time":"10:00:00"})"});
    EXPECT_FALSE(m->wordDataPanel->activeSelf());
    EXPECT_TRUE(m->wordDataResult->gameObject().activeSelf());
    EXPECT_EQ(m->wordDataResult->text(), Lang::getText("WORD_OF_THE_DAY_COMPLETED"));
    EXPECT_EQ(m->wotdText->text(), "<color=#F7A52BFF>KUŞ</color>");
    EXPECT_EQ(Profile::current().wordOfTheDay, "KUŞ");
    EXPECT_TRUE(m->timerTweener.isActive());  // the tick already pending runs out
}

TEST(MissionsMenu, ASucceedReplyOnAFreshMenuStartsNoCountdown) {
    MenuFixture f;
    MissionsMenu* m = MenuFixture::open(false);
    m->wordResult(ServerResult{true, R"({"word":"KALEM","state":"succeed","time":"10:00:00"})"});
    EXPECT_FALSE(m->wordDataPanel->activeSelf());
    EXPECT_FALSE(m->timerTweener.isActive());
    EXPECT_EQ(m->timeLeftText->text(), "");
}

// Pausing mutes the game; continuing must bring the sound back when it is
// switched on (it used to stay muted for the rest of the run).
TEST(MissionsMenu, PauseAndContinueRestoreTheSound) {
    for (const int soundSetting : {0, 1}) {
        MenuFixture f;
        SecuredPlayerPrefs::SetInt("SettingsSound", soundSetting);
        f.startRun();
        ASSERT_TRUE(f.game().isGameRunning);
        GameMenu::instance->OnPauseButtonClicked();
        MissionsMenu* m = MissionsMenu::m_instance.get();
        ASSERT_TRUE(m);
        EXPECT_TRUE(MissionsMenu::isPauseMenu);
        EXPECT_TRUE(m->continueButton->activeSelf());
        EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
        f.frames(2);
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);

        m->onCloseClicked();  // in the pause, closing is continuing
        f.realSeconds(2.0);
        EXPECT_FALSE(MissionsMenu::m_instance);
        EXPECT_TRUE(f.game().isGameRunning) << soundSetting;
        EXPECT_EQ(engine::AudioListener::volume(), soundSetting == 0 ? 1.0f : 0.0f) << soundSetting;
    }
}

TEST(MissionsMenu, HomeInThePauseAsksBeforeQuitting) {
    MenuFixture f;
    f.startRun();
    GameMenu::instance->OnPauseButtonClicked();
    MissionsMenu* m = MissionsMenu::m_instance.get();
    ASSERT_TRUE(m);
    m->OnHomeButtonClicked();
    MessageDialog* ask = MessageDialog::m_instance.get();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->msgText, Lang::getText("ARE_YOU_SURE_YOU_WANT_TO_QUIT_TO_MENU"));
    EXPECT_FALSE(ask->titleText->gameObject().parentObject()->activeSelf());
    ask->cancelClicked();
    f.realSeconds(0.5);
    EXPECT_TRUE(MissionsMenu::m_instance);  // NO only closes the question
    EXPECT_FALSE(SceneTransition::instance);

    m->OnHomeButtonClicked();
    f.confirm();
    ASSERT_TRUE(SceneTransition::instance);
    EXPECT_EQ(SceneTransition::instance->sceneToLoad, "Game");
    // The game scene comes back afresh with its menu, and with its sound.
    // By the load count: the new Game may sit at the old one's address.
    const std::uint64_t loads = engine::SceneManager::LoadCount();
    ASSERT_TRUE(f.until([&] {
        return Game::instance && engine::SceneManager::LoadCount() != loads &&
               Game::instance->isMenuActive && !SceneTransition::instance;
    }));
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
    EXPECT_FALSE(MissionsMenu::m_instance);
}

// The pause menu on each screen: every part inside the panel, on screen and
// apart, a mission row as many reference units tall as upright; upright
// again, each part is back where it was built; lying, HOME and CONTINUE take taps.
TEST(MissionsMenu, LaysOutLyingAndComesBackUpright) {
    using velimo_test::boundsOf;
    using velimo_test::inkOf;
    MenuFixture f;
    engine::Screen::setSize(540, 960);
    f.startRun();
    GameMenu::instance->OnPauseButtonClicked();
    f.realSeconds(1.0);  // the slide in
    ASSERT_TRUE(MissionsMenu::m_instance);
    const char* boxes[] = {"CloseButton", "MultiplierText1", "MultiplierText2", "MissionBar",
                           "MissionRow1", "MissionRow2",     "MissionRow3",     "WordPanel",
                           "HomeButton",  "SettingsButton",  "CONTINUEButton"};
    auto parts = [&] {
        std::vector<velimo_test::ScreenPart> out{{"MISSIONS", inkOf("MISSIONS")}};
        for (const char* n : boxes) out.push_back({n, boundsOf(n)});
        return out;
    };
    const std::vector<velimo_test::ScreenPart> upright = parts();
    const auto unit = velimo_test::pixelsPerUnit;
    const float rowUnits = boundsOf("MissionRow1").height / unit({540, 960});
    for (const glm::ivec2 size : {glm::ivec2{540, 960}, glm::ivec2{960, 540},
                                  glm::ivec2{2400, 1080}, glm::ivec2{1024, 768}}) {
        engine::Screen::setSize(size.x, size.y);
        f.frames(2);
        const std::vector<velimo_test::ScreenPart> now = parts();
        velimo_test::expectOnScreenAndApart(now, size);
        const engine::UiRect panel = boundsOf("InsidePanel");
        for (const auto& p : now)
            EXPECT_TRUE(velimo_test::within(p.r, panel)) << p.name << " at " << size.x;
        EXPECT_NEAR(boundsOf("MissionRow1").height / unit(size), rowUnits, 1.0f) << size.x;
    }
    engine::Screen::setSize(540, 960);
    f.frames(2);
    const std::vector<velimo_test::ScreenPart> back = parts();
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].r.center(), upright[i].r.center()) << back[i].name;
        EXPECT_EQ(back[i].r.width, upright[i].r.width) << back[i].name;
    }

    engine::Screen::setSize(960, 540);
    f.frames(2);
    f.app->tap(boundsOf("HomeButton").center());
    f.frames(2);
    ASSERT_TRUE(MessageDialog::m_instance);  // the quit question
    MessageDialog::m_instance->cancelClicked();
    f.realSeconds(0.5);
    f.app->tap(boundsOf("CONTINUEButton").center());
    f.frames(2);
    EXPECT_TRUE(MissionsMenu::m_instance && MissionsMenu::m_instance->isHiding);
    f.realSeconds(1.0);
    EXPECT_FALSE(MissionsMenu::m_instance);
    engine::Screen::setSize(720, 1280);
}
