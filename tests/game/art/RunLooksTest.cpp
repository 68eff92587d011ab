// The look steps of the real game scene and its templates, run headless
// (null renderer) with looks on as the window has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Random.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/StaticBatch.h"
#include "game/art/Models.h"
#include "game/art/PropLooks.h"
#include "game/track/StreetProps.h"
#include "support/GameSceneFixture.h"

using engine::GameObject;
using velimo_test::GameSceneFixture;

namespace {

GameSceneFixture::Options authored(bool looks) {
    GameSceneFixture::Options o;
    o.track = GameSceneFixture::Track::Authored;
    o.looks = looks;
    return o;
}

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

std::string pathOf(const GameObject& go) {
    std::string path = go.name();
    for (const GameObject* p = go.parentObject(); p; p = p->parentObject())
        path = p->name() + "/" + path;
    return path;
}

// What the game logic sees: every object that carries a component besides
// the drawn ones, by its path, with its components and where it is.
std::vector<std::string> behaviourGraph() {
    std::vector<std::string> out;
    for (GameObject* go : engine::World::get().allObjects(true)) {
        std::string line;
        for (const auto& c : go->components()) {
            const engine::Component& comp = *c;
            if (dynamic_cast<const engine::MeshRenderer*>(&comp) ||
                dynamic_cast<const engine::StaticBatch*>(&comp) ||
                dynamic_cast<const Models::Spinner*>(&comp) ||
                dynamic_cast<const Models::FigurePose*>(&comp) ||
                dynamic_cast<const Models::GroundShadow*>(&comp) ||
                dynamic_cast<const Models::BendDrift*>(&comp) ||
                dynamic_cast<const SkyboxRotator*>(&comp) ||
                dynamic_cast<const PropLooks::NightAmbient*>(&comp))
                continue;
            line += std::string(" ") + typeid(comp).name();
        }
        if (line.empty()) continue;
        const glm::vec3 p = go->transform().position();
        out.push_back(pathOf(*go) + (go->activeSelf() ? "" : " (off)") + line + " @" +
                      std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z));
    }
    return out;
}

}  // namespace

TEST(RunLooks, CharactersGetModelsAndLimbsThatMoveWhenRunning) {
    GameSceneFixture f(authored(true));
    f.frames(1);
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

TEST(RunLooks, BlocksAndCoinsAreDressedAndBatched) {
    GameSceneFixture f(authored(true));
    f.frames(2);
    ASSERT_FALSE(placedBlocks().empty());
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

// Headless (no looks) and the window's build (looks) make the same objects
// for the game logic, draw the same random numbers and play the same run;
// headless has nothing to draw.
TEST(RunLooks, LooksChangeNothingTheGameReads) {
    std::vector<std::string> graph[2];
    std::uint32_t nextRandom[2] = {};
    int renderers[2] = {};
    for (int looks = 0; looks < 2; ++looks) {
        GameSceneFixture f(authored(looks == 1));
        f.startRun();
        f.frames(240);
        graph[looks] = behaviourGraph();
        nextRandom[looks] = engine::Random(engine::Random::global()).nextU32();
        for (GameObject* go : engine::World::get().allObjects(true))
            if (go->GetComponent<engine::MeshRenderer>()) ++renderers[looks];
    }
    EXPECT_GT(graph[0].size(), 50u);
    EXPECT_EQ(graph[0], graph[1]);
    EXPECT_EQ(nextRandom[0], nextRandom[1]);
    // The scene's own stand-ins (figures, props) draw headless too; the
    // templates' models only with looks.
    EXPECT_GT(renderers[1], renderers[0] + 100);
}

// The sky's light on the near street darkens as fast as the fog closes in
// on the far one, though the sun fades more slowly.
TEST(RunLooks, NightAmbientFollowsTheDarkerOfSunAndFog) {
    GameSceneFixture f(authored(true));
    f.frames(2);
    GameObject* sky = anyObject("SkyRotator");
    ASSERT_NE(sky, nullptr);
    auto* night = sky->GetComponent<PropLooks::NightAmbient>();
    ASSERT_NE(night, nullptr);
    engine::Light* sun = engine::RenderSettings::sun.get();
    ASSERT_NE(sun, nullptr);
    const glm::vec4 dayFog = engine::RenderSettings::fogColor;
    EXPECT_EQ(engine::RenderSettings::ambientLight, night->day);
    // Halfway into the night: the sun at 0.8, the fog already at a quarter.
    sun->intensity = 0.8f;
    engine::RenderSettings::fogColor = dayFog * 0.25f;
    f.frames(1);
    EXPECT_NEAR(engine::RenderSettings::ambientLight.r,
                glm::mix(night->night.r, night->day.r, 0.25f), 1e-4f);
    // Morning: the fog is back but the sun still low.
    sun->intensity = 0.1f;
    engine::RenderSettings::fogColor = dayFog;
    f.frames(1);
    EXPECT_NEAR(engine::RenderSettings::ambientLight.g,
                glm::mix(night->night.g, night->day.g, 0.1f), 1e-4f);
}
