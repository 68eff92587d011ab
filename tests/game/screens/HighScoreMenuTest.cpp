// The results scene: the count-up, the slow-down and the way back.

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/Game.h"
#include "game/screens/HighScoreMenu.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

TEST(HighScoreMenu, CountsUpSlowsDownAndReturnsToTheGame) {
    GameSceneFixture run;
    PlayerInfo::setCurrentScore(1234.7f);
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
