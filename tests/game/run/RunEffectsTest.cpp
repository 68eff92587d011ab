// The run's short effects clear themselves away, drawn puffs are soft, and the double-score star
// circles the runner's head.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/ParticleEffect.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunEffects.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

// A puff plays once and goes; however many are placed over a run, the list
// holds only those still playing (plus the newest).
TEST(RunEffects, PuffsGoAfterPlayingAndTheListStaysSmall) {
    GameSceneFixture::Options drawn;
    drawn.looks = true;  // the particles are the puff's look
    GameSceneFixture run(drawn);
    run.startRun();
    engine::GameObject* first = run.game().placePoof(run.playerPos());
    ASSERT_NE(first, nullptr);
    auto* fx = first->GetComponent<engine::ParticleEffect>();
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->isPlaying());
    EXPECT_FALSE(fx->looping);
    EXPECT_GE(first->children().size(), 4u) << "a burst of particles, not one ball";
    engine::Ref<engine::GameObject> ref = first;
    run.frames(2);
    const glm::vec3 early = ref->children().front()->transform().localPosition();
    run.gameSeconds(0.3);
    ASSERT_TRUE(ref);
    EXPECT_GT(glm::length(ref->children().front()->transform().localPosition()), glm::length(early))
        << "particles fly outwards";
    run.gameSeconds(fx->duration);
    run.frames(1);
    EXPECT_FALSE(ref) << "a played puff removes itself";

    std::size_t most = 0;
    for (int i = 0; i < 200; ++i) {
        run.game().placePoof(run.playerPos() + glm::vec3(0, 0, 5));
        most = std::max(most, run.game().poofEffectList.size());
        run.gameSeconds(0.1);
    }
    EXPECT_LE(most, 9u) << "0.6 s puffs every 0.1 s";
    run.gameSeconds(1.0);
    for (const auto& p : run.game().poofEffectList) EXPECT_FALSE(p);
}

TEST(RunEffects, FightEffectOfACatchGoesByItself) {
    GameSceneFixture run;
    run.startRun();
    run.game().ShowReviveMenu1(false);
    ASSERT_TRUE(run.player().fightEffectGO);
    auto* fx = run.player().fightEffectGO->GetComponent<engine::ParticleEffect>();
    ASSERT_NE(fx, nullptr);
    EXPECT_FALSE(fx->looping);
    run.gameSeconds(fx->duration + 0.1);
    EXPECT_FALSE(run.player().fightEffectGO);
}

// Each frame the star turns 5 degrees round the vertical through the hair
// and 5 more about its own y axis.
TEST(RunEffects, DoubleScoreStarCirclesTheHair) {
    GameSceneFixture run;
    run.startRun();
    run.player().StartDoubleScorePowerUp();
    run.frames(1);
    engine::Transform& star = run.player().star->transform();
    engine::Transform& hair = run.player().hair->transform();
    ASSERT_TRUE(run.player().star->activeSelf());
    const glm::vec3 before = star.position() - hair.position();
    const glm::quat turnBefore = star.rotation();
    run.frames(1);
    const glm::vec3 after = star.position() - hair.position();
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_NEAR(glm::length(glm::vec2(after.x, after.z)),
                glm::length(glm::vec2(before.x, before.z)), 1e-4f);
    const float turned = std::atan2(before.z, before.x) - std::atan2(after.z, after.x);
    EXPECT_NEAR(glm::degrees(std::remainder(turned, 2.0f * glm::pi<float>())), 5.0f, 0.01f);
    const glm::quat spin = star.rotation() * glm::inverse(turnBefore);
    EXPECT_NEAR(glm::degrees(glm::angle(spin)), 10.0f, 0.05f);
    EXPECT_NEAR(std::fabs(glm::normalize(glm::axis(spin)).y), 1.0f, 1e-3f);
}

// Drawn puffs are soft sprites: each faces the camera and its alpha rises,
// then fades to nothing by the end, every puff on its own.
TEST(RunEffects, DrawnPuffsFaceTheCameraAndFade) {
    GameSceneFixture::Options drawn;
    drawn.looks = true;
    GameSceneFixture run(drawn);
    run.startRun();
    engine::GameObject* puff = run.game().placePoof(run.playerPos() + glm::vec3(0, 0, 4));
    ASSERT_NE(puff, nullptr);
    auto* r = puff->children().front()->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->material && r->material->transparent);
    const float authored = r->material->color.a;
    run.frames(1);
    // A second puff fades on its own: it has its own material.
    engine::GameObject* later = run.game().placePoof(run.playerPos() + glm::vec3(0, 0, 6));
    auto* r2 = later->children().front()->GetComponent<engine::MeshRenderer>();
    EXPECT_NE(r2->material, r->material);

    std::vector<float> alphas;
    engine::Ref<engine::GameObject> ref = puff;
    while (ref) {
        alphas.push_back(r->material->color.a);
        const glm::vec3 toward = engine::Camera::main()->transform().forward();
        const glm::vec3 face = puff->children().back()->transform().rotation() * glm::vec3(0, 1, 0);
        EXPECT_NEAR(glm::dot(face, toward), -1.0f, 1e-3f) << "a sprite faces the camera";
        run.frames(1);
    }
    ASSERT_GE(alphas.size(), 10u);
    const float peak = *std::max_element(alphas.begin(), alphas.end());
    EXPECT_LE(peak, authored + 1e-6f);
    EXPECT_GT(peak, 0.9f * authored);
    EXPECT_LT(alphas.back(), 0.1f * authored) << "gone soft, not cut off";
    EXPECT_LT(alphas.front(), peak) << "it fades in";
}
