// Stages and blocks: which block comes next, where it goes, when it goes away.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/track/Pattern.h"
#include "game/track/Stage.h"
#include "support/GameSceneFixture.h"

using engine::GameObject;
using velimo_test::GameSceneFixture;

namespace {

void registerPlainBlock(const std::string& name, float maxZ) {
    engine::Templates::Register(
        name, [maxZ](GameObject& root) { root.AddComponent<Pattern>()->maxZ = maxZ; });
}

// A scene with a run controller and a player object, nothing else; no frame
// has run, so the controller's scene start stays out of the way.
struct BareScene {
    BareScene() {
        game = GameObject::Create("Game")->AddComponent<Game>();
        game->setEnabled(false);  // registered, but no scene start and no frame step
        player = GameObject::Create("Player")->AddComponent<PlayerScript>();
    }
    engine::HeadlessApp app;
    Game* game;
    PlayerScript* player;
};

}  // namespace

TEST(PatternSpawning, PoolsSwitchExactlyAtTheWindow) {
    BareScene scene;
    auto* stage = GameObject::Create("Stage")->AddComponent<Stage>();
    stage->startPattern = {"start", 25.0f};
    stage->startDistance = 100;
    stage->startPatternCount = 2;
    stage->patterns = {{"open0", 30.0f}, {"open1", 20.0f}, {"main0", 40.0f}, {"main1", 40.0f}};

    auto drawMany = [&](float nextStartPoint) {
        scene.game->nextStartPoint = nextStartPoint;
        std::map<std::string, int> seen;
        for (int i = 0; i < 200; ++i) ++seen[stage->getRandomPattern().name];
        return seen;
    };

    EXPECT_EQ(stage->getRandomPattern().name, "start");
    EXPECT_TRUE(stage->hasStarted);
    // The window is the first pool template's length plus the start distance: 130.
    const auto before = drawMany(129.99f);
    EXPECT_EQ(before.size(), 2u);
    EXPECT_TRUE(before.count("open0") && before.count("open1"));
    const auto at = drawMany(130.0f);
    EXPECT_EQ(at.size(), 2u);
    EXPECT_TRUE(at.count("main0") && at.count("main1"));
    EXPECT_GE(stage->activePatternId, 2);
}

TEST(PatternSpawning, BlockGoesOnTheFirstFramePastItsEndPlusThirty) {
    BareScene scene;
    registerPlainBlock("Test_Len40", 40.0f);
    registerPlainBlock("Test_Len0", 0.0f);
    engine::Ref<GameObject> block =
        engine::Templates::Instantiate("Test_Len40", {0, 0, 100}, glm::quat(1, 0, 0, 0));
    engine::Ref<GameObject> plain =
        engine::Templates::Instantiate("Test_Len0", {0, 0, 100}, glm::quat(1, 0, 0, 0));
    auto& p = scene.player->transform();

    p.setPosition({0, 0, 170.0f});
    scene.app.step();
    EXPECT_TRUE(block) << "exactly at 170 it stays";
    p.setPosition({0, 0, 170.01f});
    scene.app.step();
    EXPECT_FALSE(block);
    // A plain object without length goes 120 units behind the runner.
    EXPECT_TRUE(plain);
    p.setPosition({0, 0, 220.01f});
    scene.app.step();
    EXPECT_FALSE(plain);
}

TEST(PatternSpawning, RemovedLetterLetsANewOneBePlaced) {
    BareScene scene;
    registerPlainBlock("Test_Len40", 40.0f);
    GameObject* block =
        engine::Templates::Instantiate("Test_Len40", {0, 0, 0}, glm::quat(1, 0, 0, 0));
    GameObject* spot = GameObject::Create("PowerUp", &block->transform());
    GameObject::Create("Letter(Clone)", &spot->transform());
    scene.game->letterIsInScene = true;
    block->GetComponent<Pattern>()->DestroyPattern();
    EXPECT_FALSE(scene.game->letterIsInScene);
}

// Each stage opens with its own start pattern, placed where the last block
// ended rather than at the stage's start distance.
TEST(PatternSpawning, EachStageStartsWithItsStartPattern) {
    GameSceneFixture run;
    registerPlainBlock("T_StartA", 30.0f);
    registerPlainBlock("T_StartB", 35.0f);
    registerPlainBlock("T_Open", 20.0f);
    registerPlainBlock("T_Main", 40.0f);
    auto stage = [](const char* name, const char* start, float startLen) {
        engine::Templates::Register(name, [start, startLen](GameObject& root) {
            auto* s = root.AddComponent<Stage>();
            s->startPattern = {start, startLen};
            s->startPatternCount = 1;
            s->patterns = {{"T_Open", 20.0f}, {"T_Main", 40.0f}};
        });
    };
    stage("T_StageA", "T_StartA", 30.0f);
    stage("T_StageB", "T_StartB", 35.0f);
    run.game().stages = {{"T_StageA", 0}, {"T_StageB", 200}};
    run.game().spawnDistance = 60.0f;

    run.frames(1);  // scene start: stage A and its first block
    ASSERT_EQ(run.game().activeStageId, 0);
    Stage* a = run.game().activeStage.get();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->transform().childCount(), 1);
    EXPECT_EQ(a->transform().child(0)->gameObject().name(), "T_StartA(Clone)");
    EXPECT_FLOAT_EQ(a->transform().child(0)->position().z, 0.0f);
    EXPECT_FLOAT_EQ(run.game().nextStartPoint, 30.0f);

    run.startRun();
    ASSERT_TRUE(run.until([&] { return run.game().activeStageId == 1; }, 60 * 60));
    // The stage comes within spawnDistance of its start distance: 200 - 60.
    EXPECT_GT(run.playerPos().z, 140.0f - 1.0f);
    Stage* b = run.game().activeStage.get();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(run.until([&] { return b->transform().childCount() > 0; }, 60 * 20));
    EXPECT_EQ(b->transform().child(0)->gameObject().name(), "T_StartB(Clone)");
    // It starts where stage A's last block ended, not at the start distance.
    float lastEndA = 0.0f;
    for (int i = 0; i < a->transform().childCount(); ++i) {
        const engine::Transform* blk = a->transform().child(i);
        lastEndA =
            std::max(lastEndA, blk->position().z + blk->gameObject().GetComponent<Pattern>()->maxZ);
    }
    EXPECT_FLOAT_EQ(b->transform().child(0)->position().z, lastEndA);
    EXPECT_NE(lastEndA, 200.0f);
    // Stage A stays in place; its blocks go by their own rule.
    EXPECT_EQ(run.game().transform().childCount(), 2);
}

TEST(PatternSpawning, OneStageOnlyKeepsAddingBlocks) {
    GameSceneFixture run;  // the flat track: one stage
    run.startRun();
    run.gameSeconds(20.0);
    EXPECT_EQ(run.game().activeStageId, 0);
    // Blocks stay ahead of the runner by at least the spawn distance.
    EXPECT_GE(run.game().nextStartPoint - run.playerPos().z, run.game().spawnDistance - 0.5f);
    // ... and behind it they are gone.
    Stage* s = run.game().activeStage.get();
    for (int i = 0; i < s->transform().childCount(); ++i) {
        const float end = s->transform().child(i)->position().z + GameSceneFixture::kFlatLength;
        EXPECT_GE(end + 30.0f, run.playerPos().z - 1.0f);
    }
}
