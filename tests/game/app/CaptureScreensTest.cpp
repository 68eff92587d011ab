// The screens a capture asks for are reached as a player reaches them: the
// missions menu and the settings through the main menu's buttons, the pause
// menu through the HUD's pause button, and past each one by its own close or
// continue button; the level dialogs open by themselves on their occasion.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/screens/LevelInfoDialog.h"
#include "game/screens/LevelResetDialog.h"
#include "support/HeadlessRunFixture.h"

namespace {

using Screen = AutoplayDirector::Screen;

class CaptureScreens : public velimo_test::HeadlessRunFixture {
protected:
    CaptureScreens() { forgetDialogs(); }
    ~CaptureScreens() override {
        run_.reset();
        forgetDialogs();
    }
    void start(Screen holdAt, std::function<void()> setUp = nullptr) {
        LaunchOptions o;
        o.headless = o.autoplay = true;
        AutoplayDirector::Options d = HeadlessRun::directorOptions(o);
        d.holdAt = holdAt;
        startRun(o, d, 1.0 / 60.0, std::move(setUp));
    }
    AutoplayDirector& director() { return run_->director(); }
    // Frames until the director sees `s`, for at most `seconds` of simulated time.
    bool reach(Screen s, double seconds = 60.0) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
            if (director().screen() == s) return true;
            run_->frame();
        }
        return director().screen() == s;
    }
    // The dialogs' fakes stay the process's, whichever world runs.
    static void forgetDialogs() {
        LevelInfoDialog::localDate = nullptr;
        LevelResetDialog::periodCheck = nullptr;
    }
};

}  // namespace

TEST_F(CaptureScreens, MenuScreensThroughTheirButtons) {
    start(Screen::Missions);
    ASSERT_TRUE(reach(Screen::Missions));
    director().setHoldAt(Screen::Settings);
    ASSERT_TRUE(reach(Screen::Menu)) << "the missions menu was not closed";
    ASSERT_TRUE(reach(Screen::Settings));
    director().setHoldAt(Screen::Pause);
    ASSERT_TRUE(reach(Screen::Hud));
    ASSERT_TRUE(reach(Screen::Pause));
    EXPECT_FALSE(Game::instance->isGameRunning);
    director().setHoldAt(Screen::Results);
    ASSERT_TRUE(reach(Screen::Hud));
    // Continued: the countdown gives the run back.
    for (int i = 0; i < 240 && !Game::instance->isGameRunning; ++i) run_->frame();
    EXPECT_TRUE(Game::instance->isGameRunning);
}

TEST_F(CaptureScreens, StagedLevelDialogsOpenAtTheStartAndAreClosed) {
    start(Screen::LevelInfo, [] { AutoplayDirector::stageOpeningDialogs(true, true); });
    ASSERT_TRUE(reach(Screen::LevelInfo));
    director().setHoldAt(Screen::LevelReset);
    ASSERT_TRUE(reach(Screen::LevelReset));
    EXPECT_EQ(LevelResetDialog::m_instance->multiplierText->text(), "12");
    director().setHoldAt(Screen::None);
    ASSERT_TRUE(reach(Screen::Menu));
    ASSERT_TRUE(reach(Screen::Hud)) << "the run did not start after the dialogs";
}
