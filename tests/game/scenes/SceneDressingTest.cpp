// The dressing of the real game scene, run headless (null renderer). The
// process-wide listeners are not installed: the test dresses by hand what
// the listeners would, so other tests' scenes stay undressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Random.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/StaticBatch.h"
#include "game/scenes/Models.h"
#include "game/scenes/SceneDressing.h"
#include "support/GameSceneFixture.h"

using engine::GameObject;
using velimo_test::GameSceneFixture;

namespace {

GameObject* anyObject(const std::string& name) {
    for (GameObject* go : engine::World::get().allObjects(true))
        if (go->name() == name) return go;
    return nullptr;
}

std::vector<GameObject*> placedBlocks() {
    std::vector<GameObject*> out;
    for (GameObject* go : engine::World::get().allObjects(true))
        if (go->GetComponent<Pattern>()) out.push_back(go);
    return out;
}

// Dresses the scene and the blocks already placed, as the listeners would have.
void dressAll() {
    dressScene("Game");
    for (GameObject* block : placedBlocks()) {
        std::string name = block->name();
        if (auto cut = name.rfind("(Clone)"); cut != std::string::npos) name.resize(cut);
        dressInstance(name, *block);
    }
    for (GameObject* go : engine::World::get().allObjects(true))
        if (go->name() == "Coin(Clone)") dressInstance("Coin", *go);
}

}  // namespace

TEST(SceneDressing, CharactersGetModelsAndLimbsThatMoveWhenRunning) {
    GameSceneFixture f(GameSceneFixture::Options{GameSceneFixture::Track::Authored});
    f.frames(1);
    dressAll();
    for (const char* name : {"Velimo0", "Velimo1", "Sofor", "Keko"}) {
        GameObject* fig = anyObject(name);
        ASSERT_NE(fig, nullptr) << name;
        auto* pose = fig->GetComponent<Models::FigurePose>();
        ASSERT_NE(pose, nullptr) << name;
        EXPECT_TRUE(pose->armL && pose->armR && pose->legL && pose->legR) << name;
        // The scene's own parts keep their place and get the models.
        auto* body =
            fig->transform().Find("Body")->gameObject().GetComponent<engine::MeshRenderer>();
        EXPECT_EQ(body->mesh->name, "Torso") << name;
        EXPECT_FALSE(fig->transform()
                         .Find("Legs")
                         ->gameObject()
                         .GetComponent<engine::MeshRenderer>()
                         ->visible);
    }
    // Hiding a body part (as the hit effects do) hides the limbs hanging from it.
    GameObject* body = &anyObject("Velimo0")->transform().Find("Body")->gameObject();
    EXPECT_TRUE(body->transform().Find("ArmL") != nullptr);

    f.startRun();
    f.frames(5);
    GameObject* leg = &body->transform().Find("LegL")->gameObject();
    const glm::quat before = leg->transform().localRotation();
    f.frames(7);
    EXPECT_GT(std::abs(glm::dot(before, leg->transform().localRotation()) - 1.0f), 1e-4f)
        << "the stride does not move the legs";
}

TEST(SceneDressing, BlocksAreDressedAndBatchedWithoutTouchingTheGameRandom) {
    GameSceneFixture f(GameSceneFixture::Options{GameSceneFixture::Track::Authored});
    f.frames(1);
    ASSERT_FALSE(placedBlocks().empty());
    engine::Random before = engine::Random::global();
    dressAll();
    // The game's shared generator decides the run: dressing must not draw from it.
    EXPECT_EQ(before.nextU32(), engine::Random::global().nextU32());

    // Batches are built when a frame is gathered, which headless is only on request.
    engine::RenderService::get().gatherHeadless = true;
    f.frames(1);
    for (GameObject* block : placedBlocks()) {
        auto* batch = block->GetComponent<engine::StaticBatch>();
        ASSERT_NE(batch, nullptr) << block->name();
        EXPECT_TRUE(batch->isBuilt()) << block->name();
        // The road, its pavements and the three merged sides of the street at least.
        EXPECT_GE(batch->memberCount(), 6) << block->name();
        EXPECT_NE(block->transform().Find("Facades"), nullptr);
    }
    // Coins spin by themselves, out of the batch, and have a far model.
    int coins = 0;
    for (GameObject* go : engine::World::get().allObjects(false)) {
        if (go->name() != "CoinMesh") continue;
        auto* r = go->GetComponent<engine::MeshRenderer>();
        EXPECT_FALSE(r->isBatched());
        EXPECT_TRUE(r->lodMesh);
        EXPECT_NE(go->GetComponent<Models::Spinner>(), nullptr);
        ++coins;
    }
    EXPECT_GT(coins, 0);
    // The look of the scene: a sky and the bend's pivot.
    EXPECT_TRUE(engine::RenderSettings::skybox);
    EXPECT_TRUE(engine::RenderSettings::bendPivot);
    EXPECT_GT(engine::RenderSettings::bendAmount.y, 0.0f);
}
