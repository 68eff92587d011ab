// The results scene: the count-up, the slow-down and the way back.

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "game/missions/MissionSets.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/run/Game.h"
#include "game/screens/HighScoreMenu.h"
#include "game/screens/PlayAgain.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using velimo_test::GameSceneFixture;

TEST(HighScoreMenu, CountsUpSlowsDownAndReturnsToTheGame) {
    GameSceneFixture run;
    RunState::current().score = 1234.7f;
    run.app->loadScene("HighScoreMenu");
    engine::GameObject* go = engine::GameObject::Find("HighScoreMenu");
    ASSERT_TRUE(go);
    HighScoreMenu* menu = go->GetComponent<HighScoreMenu>();
    ASSERT_TRUE(menu);
    run.frames(60);
    const int midway = std::stoi(menu->scoreText->text());
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1234);
    run.frames(60 * 2);
    EXPECT_EQ(menu->scoreText->text(), "1234");
    EXPECT_FALSE(menu->slowDownActive);
    EXPECT_FLOAT_EQ(menu->animSpeed, menu->minAnimSpeed);
    EXPECT_GT(menu->particle->startSizeMultiplier, 30.0f);  // 0.4 per slowed frame

    menu->ReturnToMenu();
    ASSERT_TRUE(
        run.until([] { return engine::SceneManager::ActiveSceneName() == "Game"; }, 60 * 5));
}

// Under the score: the run's coins and akbils, the level and its missions met.
TEST(HighScoreMenu, ShowsWhatTheRunEarned) {
    GameSceneFixture run;
    run.startRun();
    run.frames(2);
    RunState::current().coins = 46;
    RunState::current().akbils = 2;
    RunState::current().score = 300.0f;
    MissionSet& set = MissionProgress::current().missions->currentSet();
    const Mission& first = set.items[0];
    PlayerInfo::SetMissionData(first.type, first.targetValue);  // one of three met
    run.app->loadScene("HighScoreMenu");
    HighScoreMenu* menu = engine::GameObject::Find("HighScoreMenu")->GetComponent<HighScoreMenu>();
    run.frames(30);
    EXPECT_EQ(menu->coinsEarnedText->text(), "+46");
    EXPECT_EQ(menu->akbilsEarnedText->text(), "+2");
    const std::string level = menu->levelText->text();
    EXPECT_NE(
        level.find(std::to_string(MissionProgress::current().missions->currentMissionSet + 1)),
        std::string::npos)
        << level;
    EXPECT_NE(level.find("1/3"), std::string::npos) << level;
    EXPECT_EQ(menu->missionTicks[0]->sprite, "IconTick");
    EXPECT_EQ(menu->missionTicks[1]->sprite, "IconTodo");
    EXPECT_FLOAT_EQ(menu->earned->alpha, 1.0f);
}

// The selected skin's runner shows, runs to (0, 0.1, -7) over 2 s with an
// ease-out (most of the way in the first half), and his animation slows by
// 0.01 a frame to the minimum; the other skin's stays hidden.
TEST(HighScoreMenu, RunnerReachesHisPlaceAndSlows) {
    for (int skin : {0, 1, 2}) {
        GameSceneFixture::Options o;
        o.skin = skin;
        GameSceneFixture run(o);
        RunState::current().score = 500.0f;
        run.app->loadScene("HighScoreMenu");
        HighScoreMenu* menu =
            engine::GameObject::Find("HighScoreMenu")->GetComponent<HighScoreMenu>();
        ASSERT_TRUE(menu->velimo0 && menu->velimo1 && menu->velimo0Animator &&
                    menu->velimo1Animator);
        run.frames(1);
        EXPECT_EQ(menu->velimo0->activeSelf(), skin == 0) << skin;
        EXPECT_EQ(menu->velimo1->activeSelf(), skin == 1) << skin;
        if (skin > 1) continue;
        engine::GameObject& model = skin == 0 ? *menu->velimo0 : *menu->velimo1;
        engine::Animator& anim = skin == 0 ? *menu->velimo0Animator : *menu->velimo1Animator;
        EXPECT_EQ(anim.currentStateName(), "Run");
        const glm::vec3 from = model.transform().position();
        const glm::vec3 place{0.0f, 0.1f, -7.0f};
        const float startSpeed = anim.speed;
        run.frames(10);
        EXPECT_NEAR(anim.speed, startSpeed - 0.1f, 0.011f) << "0.01 a frame";
        run.frames(50);  // 1 s in
        const float half = glm::distance(model.transform().position(), place);
        EXPECT_LT(half, 0.25f * glm::distance(from, place)) << "eased out";
        run.frames(62);
        EXPECT_LT(glm::distance(model.transform().position(), place), 1e-3f);
        EXPECT_FLOAT_EQ(anim.speed, menu->minAnimSpeed);
    }
}

// "Play again" goes through the game scene and starts its run, intro and all,
// without a tap on the menu.
TEST(HighScoreMenu, PlayAgainStartsTheNextRun) {
    GameSceneFixture run;
    RunState::current().score = 500.0f;
    run.app->loadScene("HighScoreMenu");
    run.frames(60 * 3);
    HighScoreMenu* menu = engine::GameObject::Find("HighScoreMenu")->GetComponent<HighScoreMenu>();
    ASSERT_TRUE(engine::GameObject::Find("PLAY_AGAIN"));
    menu->PlayAgain();
    ASSERT_TRUE(
        run.until([] { return engine::SceneManager::ActiveSceneName() == "Game"; }, 60 * 5));
    // The new scene's menu gives way by itself, then the intro hands over.
    ASSERT_TRUE(run.until([&] { return Game::instance && !Game::instance->isMenuActive; }, 60 * 5));
    EXPECT_FALSE(Game::instance->isGameRunning) << "the intro plays first";
    ASSERT_TRUE(run.until([&] { return Game::instance->isGameRunning; }, 60 * 5));
    EXPECT_FALSE(PlayAgainStarter::pending);

    // The menu button still stops at the menu.
    run.app->loadScene("HighScoreMenu");
    run.frames(60 * 3);
    engine::GameObject::Find("HighScoreMenu")->GetComponent<HighScoreMenu>()->ReturnToMenu();
    ASSERT_TRUE(
        run.until([] { return engine::SceneManager::ActiveSceneName() == "Game"; }, 60 * 5));
    run.frames(60 * 3);
    EXPECT_TRUE(Game::instance->isMenuActive);
}

// Lying, the score panel, its cup and the two buttons are on screen, apart,
// and clear of the runner, who comes to rest in the middle.
TEST(HighScoreMenu, LyingTheRunnerStaysClearOfThePanelAndButtons) {
    using velimo_test::boundsOf;
    for (const glm::ivec2 size :
         {glm::ivec2{960, 540}, glm::ivec2{2400, 1080}, glm::ivec2{1024, 768}}) {
        GameSceneFixture run;
        engine::Screen::setSize(size.x, size.y);
        RunState::current().score = 1234.0f;
        run.app->loadScene("HighScoreMenu");
        run.frames(60 * 3);
        HighScoreMenu* menu =
            engine::GameObject::Find("HighScoreMenu")->GetComponent<HighScoreMenu>();
        ASSERT_TRUE(menu && menu->velimo0);
        std::vector<velimo_test::ScreenPart> parts;
        for (const char* n : {"ScorePanel", "Trophy", "PLAY_AGAIN", "MENU"})
            parts.push_back({n, boundsOf(n)});
        // The cup stands on the panel's top edge.
        velimo_test::expectOnScreenAndApart(parts, size,
                                            [](const std::string& a, const std::string& b) {
                                                return a == "ScorePanel" && b == "Trophy";
                                            });
        const engine::Camera* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        const glm::vec3 feet = menu->velimo0->transform().position();
        for (const glm::vec3 at : {feet, feet + glm::vec3(0, 0.5f, 0), feet + glm::vec3(0, 1, 0)}) {
            const glm::vec3 p = cam->WorldToScreenPoint(at);
            ASSERT_GT(p.z, 0.0f);
            for (const auto& part : parts)
                EXPECT_FALSE(part.r.contains({p.x, p.y}))
                    << "the runner under " << part.name << " at " << size.x;
            EXPECT_TRUE(p.x > 0 && p.x < size.x && p.y > 0 && p.y < size.y) << size.x;
        }
    }
    engine::Screen::setSize(720, 1280);
}
