// The run controller: difficulty and start-speed ramps, the run's states,
// the back key, death and revive.

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "game/frontend/MessageDialog.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/screens/ReviveMenu.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;
using HitState = PlayerScript::HitState;

TEST(RunController, StartsInTheMenuAndRunsAfterTheTap) {
    GameSceneFixture run;
    run.frames(5);
    EXPECT_TRUE(run.game().isMenuActive);
    EXPECT_FALSE(run.game().isGameRunning);
    const float z0 = run.playerPos().z;
    run.startRun();
    ASSERT_TRUE(run.game().isGameRunning);
    EXPECT_FALSE(run.game().isMenuActive);
    run.gameSeconds(3.0);
    EXPECT_GT(run.playerPos().z, z0 + 15.0f);
}

TEST(RunController, DifficultyGrowsWithRunningTimeOnly) {
    GameSceneFixture run;
    run.startRun();
    const double t0 = engine::Time::time();
    run.gameSeconds(100.0 - (engine::Time::time() - t0) + 0.01);
    EXPECT_NEAR(RunState::current().diffCoeff, 0.2f, 1e-4f);
    const float base = run.game().timeScaleStart;
    EXPECT_FLOAT_EQ(base, 0.9f);  // the rules' start speed for skin 0
    EXPECT_FLOAT_EQ(run.game().timeScale, base + RunState::current().diffCoeff);
    run.frames(1);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), run.game().timeScale);

    // A pause of any length leaves the coefficient where it was.
    run.game().pauseTime(true);
    const float paused = RunState::current().diffCoeff;
    run.frames(60 * 30);
    EXPECT_EQ(RunState::current().diffCoeff, paused);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    run.game().unPauseTime(true);
    EXPECT_TRUE(run.game().isGameRunning);
    run.gameSeconds(2.05);
    EXPECT_NEAR(RunState::current().diffCoeff, paused + 0.004f, 1e-5f);
}

// The runner starts at 5 and gains 0.5 every 0.2 s up to its normal speed;
// then the pursuer closes right up for the first seconds.
TEST(RunController, StartSpeedRamp) {
    struct Case {
        float defRunSpeed;
        int steps;
        float endSpeed;
    };
    for (const Case c : {Case{10.0f, 10, 10.0f}, Case{9.2f, 9, 9.5f}}) {
        GameSceneFixture run;
        run.frames(1);
        run.player().defRunSpeed = c.defRunSpeed;
        run.startRun();
        const double t0 = engine::Time::time();
        EXPECT_FLOAT_EQ(run.player().runSpeed, 5.0f);
        int steps = 0;
        float last = run.player().runSpeed;
        run.until([&] {
            if (run.player().runSpeed != last) {
                ++steps;
                EXPECT_FLOAT_EQ(run.player().runSpeed - last, 0.5f);
                last = run.player().runSpeed;
                if (run.player().runSpeed < c.endSpeed) {
                    EXPECT_EQ(run.player().hitState, HitState::Normal);
                }
            }
            return run.player().hitState == HitState::Tackled;
        });
        EXPECT_EQ(steps, c.steps) << c.defRunSpeed;
        EXPECT_FLOAT_EQ(run.player().runSpeed, c.endSpeed) << c.defRunSpeed;
        EXPECT_NEAR(engine::Time::time() - t0, 0.2 * c.steps, 0.03) << c.defRunSpeed;
        // The stumble state wears off after 5 s (plus the difficulty's share).
        run.gameSeconds(5.1);
        EXPECT_EQ(run.player().hitState, HitState::Normal);
    }
}

TEST(RunController, BackKeyInTheMenuOpensOneQuitDialog) {
    GameSceneFixture run;
    run.frames(3);
    run.pressKey(engine::Key::Escape);
    run.frames(1);
    run.pressKey(engine::Key::Escape);
    run.frames(1);
    int dialogs = 0;
    for (auto* go : engine::World::get().allObjects(false))
        if (go->GetComponent<MessageDialog>()) ++dialogs;
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(run.game().timeScale, 0.0f);
    EXPECT_FALSE(run.game().isGameRunning);
    ASSERT_TRUE(MessageDialog::instance);
    EXPECT_EQ(MessageDialog::instance->msgText,
              Lang::getText("ARE_YOU_SURE_YOU_WANT_TO_QUIT_THE_GAME"));
    // Cancelling gives the time scale back without starting anything.
    MessageDialog::instance->cancelClicked();
    run.until([&] { return !MessageDialog::instance; }, 120);
    EXPECT_FLOAT_EQ(run.game().timeScale, run.game().timeScaleStart);
    EXPECT_TRUE(run.game().isMenuActive);
}

TEST(RunController, BackKeyDuringTheRunPausesAndAsksToQuitToMenu) {
    GameSceneFixture run;
    run.startRun();
    run.gameSeconds(1.0);
    run.pressKey(engine::Key::Escape);
    EXPECT_FALSE(run.game().isGameRunning);
    EXPECT_EQ(run.game().timeScale, 0.0f);
    ASSERT_TRUE(MessageDialog::instance);
    EXPECT_EQ(MessageDialog::instance->msgText,
              Lang::getText("ARE_YOU_SURE_YOU_WANT_TO_QUIT_TO_MENU"));
    const float z = run.playerPos().z;
    run.frames(60);
    EXPECT_EQ(run.playerPos().z, z);
    MessageDialog::instance->cancelClicked();
    run.until([&] { return run.game().isGameRunning; }, 120);
    EXPECT_TRUE(run.game().isGameRunning);
}

namespace {
engine::GameObject* obstacleAt(glm::vec3 p, const char* tag = "Obstacle") {
    auto* go = engine::GameObject::Create("TestObstacle");
    go->setTag(tag);
    go->transform().setPosition(p);
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = {1.6f, 1.5f, 1.0f};
    box->center = {0, 0.75f, 0.5f};
    return go;
}
}  // namespace

// Run into a parked obstacle: caught; the revive screen 2 s later; a revive
// clears what lies within 15 and runs again 3 s later; a second death counts 2.
TEST(RunController, DeathReviveAndSecondDeath) {
    GameSceneFixture run;
    run.startRun();
    run.gameSeconds(3.0);
    obstacleAt(run.playerPos() + glm::vec3(0, 0, 4));
    ASSERT_TRUE(run.until([&] { return !run.game().isGameRunning; }, 600));
    EXPECT_EQ(RunState::current().deaths, 1);
    EXPECT_EQ(run.player().hitState, HitState::Hit);
    const double died = engine::Time::time();
    ASSERT_TRUE(run.until([&] { return run.game().reviveMenu->activeSelf(); }, 600));
    EXPECT_NEAR(engine::Time::time() - died, 2.0, 0.05);
    EXPECT_FLOAT_EQ(ReviveMenu::instance->offerSeconds, 6.0f);

    const glm::vec3 at = run.playerPos();
    engine::Ref<engine::GameObject> near = obstacleAt(at + glm::vec3(0, 0, 14.9f));
    engine::Ref<engine::GameObject> far = obstacleAt(at + glm::vec3(0, 0, 15.0f));
    engine::Ref<engine::GameObject> coin = obstacleAt(at + glm::vec3(2, 1, 6), "Coin");
    run.game().Revive();
    EXPECT_FALSE(run.game().reviveMenu->activeSelf());
    EXPECT_EQ(run.player().hitState, HitState::Normal);
    run.gameSeconds(1.0);
    EXPECT_FALSE(near);
    EXPECT_FALSE(coin);
    EXPECT_TRUE(far);
    EXPECT_EQ(run.game().poofEffectList.size(), 3u);  // with the one that caught the runner
    EXPECT_FALSE(run.game().isGameRunning);
    run.gameSeconds(2.05);
    EXPECT_TRUE(run.game().isGameRunning);
    EXPECT_TRUE(run.game().poofEffectList.empty());
    EXPECT_FLOAT_EQ(run.player().runSpeed, run.player().defRunSpeed);
    EXPECT_EQ(run.player().hitState, HitState::Normal);

    // The one 15 away is still in the way.
    ASSERT_TRUE(run.until([&] { return !run.game().isGameRunning; }, 600));
    EXPECT_EQ(RunState::current().deaths, 2);
}

// The word of the day: a new word starts its letter count again, the same
// word keeps it; the reply's state says whether it is already solved.
TEST(RunController, WordStepKeepsTheCountOfTheSameWord) {
    GameSceneFixture run;
    run.frames(1);
    SecuredPlayerPrefs::SetString("wordOfTheDay", "KALEM");
    SecuredPlayerPrefs::SetInt("collectedLetterCount", 3);
    run.game().wordStep({true, R"({"word": "KALEM", "state": "ok"})"});
    EXPECT_EQ(Profile::current().wordOfTheDay, "KALEM");
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("collectedLetterCount"), 3);
    EXPECT_FALSE(Profile::current().wordSucceed);

    run.game().wordStep({true, R"({"word": "SEHIR", "state": "succeed"})"});
    EXPECT_EQ(SecuredPlayerPrefs::GetString("wordOfTheDay"), "SEHIR");
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("collectedLetterCount"), 0);
    EXPECT_TRUE(Profile::current().wordSucceed);

    // Another state leaves the flag; a failed request leaves the word.
    run.game().wordStep({true, R"({"word": "SEHIR", "state": "later"})"});
    EXPECT_TRUE(Profile::current().wordSucceed);
    run.game().wordStep({false, "no_internet"});
    EXPECT_EQ(Profile::current().wordOfTheDay, "SEHIR");
}

// The word's answer may come once the run is under way (a slow server): the
// run keeps its ramp's speed, and a paused run stays paused.
TEST(RunController, ALateWordAnswerLeavesTheRunsSpeedAndPauseAlone) {
    GameSceneFixture run;
    run.startRun();
    run.gameSeconds(10.0);
    const float ramped = run.game().timeScale;
    ASSERT_GT(ramped, run.game().timeScaleStart);
    run.game().wordStep({false, "no_internet"});
    run.frames(2);
    EXPECT_GE(run.game().timeScale, ramped);

    run.game().pauseTime(true);
    run.game().wordStep({false, "no_internet"});
    run.frames(2);
    EXPECT_EQ(run.game().timeScale, 0.0f);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
}

// A run's mission totals stay in memory while it is in play (the running
// frame writes nothing) and are stored once it stops or the app goes to the
// background.
TEST(RunController, MissionTotalsAreStoredWhenTheRunStopsOrTheAppLeaves) {
    GameSceneFixture f;
    f.startRun();
    auto stored = [] {
        return SecuredPlayerPrefs::GetString(UserManager::kGameDataKey).find("scoreTotal") !=
               std::string::npos;
    };
    ASSERT_TRUE(f.until([] { return UserManager::getGameData("missions", "scoreTotal") > 0; }));
    EXPECT_FALSE(stored());
    f.app->setFocus(false);
    f.frames(1);
    EXPECT_TRUE(stored());
    f.app->setFocus(true);
    const std::int32_t before = UserManager::getGameData("missions", "scoreTotal");
    ASSERT_TRUE(
        f.until([&] { return UserManager::getGameData("missions", "scoreTotal") > before; }));
    f.game().pauseTime(true);
    f.frames(1);
    EXPECT_NE(SecuredPlayerPrefs::GetString(UserManager::kGameDataKey)
                  .find("\"scoreTotal\":" +
                        std::to_string(UserManager::getGameData("missions", "scoreTotal"))),
              std::string::npos);
}
