// The start-of-run intro and the menu's camera drift and pulsing prompt.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/run/CamMenuAnim.h"
#include "game/run/TapToPlay.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

// The player gets control 2.7 s of game time after the tap with skin 0 and
// 1.2 s with skin 1; with any other skin the run never begins.
TEST(StartIntro, HandsOverAfterTheSkinsIntro) {
    struct Case {
        int skin;
        double handOver;  // < 0: never
    };
    for (const Case c : {Case{0, 2.7}, Case{1, 1.2}, Case{2, -1.0}}) {
        GameSceneFixture::Options o;
        o.skin = c.skin;
        GameSceneFixture run(o);
        run.frames(2);
        run.game().OnStartButtonClicked();
        EXPECT_FALSE(run.game().isMenuActive);
        const double t0 = engine::Time::time();
        const bool began = run.until([&] { return run.game().isGameRunning; }, 60 * 6);
        if (c.handOver < 0) {
            EXPECT_FALSE(began) << c.skin;
            continue;
        }
        ASSERT_TRUE(began) << c.skin;
        const double took = engine::Time::time() - t0;
        // Sequences resume once per frame: at most one frame late.
        EXPECT_GE(took, c.handOver - 1e-6) << c.skin;
        EXPECT_LT(took, c.handOver + 0.02) << c.skin;
        // The begin-running step: both figures face down the street.
        EXPECT_NEAR(run.player().transform().eulerAngles().y, 0.0f, 1e-3f);
    }
}

TEST(StartIntro, SkinDressesTheSceneAndSetsTheBaseSpeed) {
    for (int skin : {0, 1}) {
        GameSceneFixture::Options o;
        o.skin = skin;
        GameSceneFixture run(o);
        run.frames(1);
        EXPECT_EQ(run.game().velimo0->activeSelf(), skin == 0);
        EXPECT_EQ(run.game().skin0Otobus->activeSelf(), skin == 0);
        EXPECT_EQ(run.game().velimo1->activeSelf(), skin == 1);
        EXPECT_EQ(run.game().skin1Bench->activeSelf(), skin == 1);
        EXPECT_EQ(run.player().velimosTurn, skin == 1);
        // The built-in rules: 0.9 for skin 0, 0.95 for skin 1.
        EXPECT_FLOAT_EQ(run.game().timeScaleStart, skin == 0 ? 0.9f : 0.95f);
    }
}

// While the menu is up the camera drifts by at most 0.0002 per axis per
// frame and the prompt breathes between 0.8 and 1.2; after the tap both stop.
TEST(StartIntro, MenuDriftAndPulse) {
    GameSceneFixture run;
    run.frames(1);
    auto* prompt = engine::GameObject::Find("TAP_TO_PLAY");
    ASSERT_NE(prompt, nullptr);
    EXPECT_NEAR(prompt->transform().localScale().x, (std::sin(-0.98f) + 5.0f) / 5.0f, 1e-6f);

    engine::Transform* cam = run.player().camTransform;
    float lo = 10, hi = 0;
    glm::vec3 last = cam->position();
    for (int i = 0; i < 400; ++i) {
        run.frames(1);
        const glm::vec3 step = glm::abs(cam->position() - last);
        EXPECT_LE(std::max({step.x, step.y, step.z}), 0.0002f + 1e-6f);
        last = cam->position();
        lo = std::min(lo, prompt->transform().localScale().x);
        hi = std::max(hi, prompt->transform().localScale().x);
    }
    EXPECT_NEAR(lo, 0.8f, 1e-3f);
    EXPECT_NEAR(hi, 1.2f, 1e-3f);

    run.game().OnStartButtonClicked();
    run.frames(1);
    const float scale = prompt->transform().localScale().x;
    const glm::vec3 cam0 = cam->position();
    auto* drift = cam->gameObject().GetComponent<CamMenuAnim>();
    const float phase = drift->xPos;
    run.frames(10);
    EXPECT_EQ(drift->xPos, phase);
    EXPECT_EQ(prompt->transform().localScale().x, scale);
    // The intro's first camera tween starts 1.2 s in: until then the camera stays.
    EXPECT_EQ(cam->position(), cam0);
}
