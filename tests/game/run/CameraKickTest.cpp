// The camera's jolt on a hit rides on top of the run's own placing of the
// camera: it never moves the camera itself (the follow), never adds up over
// frames without a physics step, and leaves the rig exactly where the run
// puts it once it is over.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "game/run/CameraKick.h"
#include "game/run/PlayerScript.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

TEST(CameraKick, AddsToWhereTheRigIsPutAndEndsAtExactlyZero) {
    GameSceneFixture run;
    engine::GameObject* rig = engine::GameObject::Create("Rig");
    engine::GameObject* cam = engine::GameObject::Create("Cam", &rig->transform());
    cam->transform().setLocalPosition({0.3f, 2.5f, -2.0f});
    CameraKick* k = CameraKick::of(&cam->transform());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(CameraKick::of(&cam->transform()), k) << "one kick per rig";
    EXPECT_EQ(CameraKick::of(&rig->transform()), nullptr) << "a node with no parent has no rig";

    const glm::vec3 placed(0.01f, -0.02f, 0.03f);
    rig->transform().setLocalPosition(placed);
    k->kick({0.2f, 0.1f, 0.0f}, 0.3f);
    float largest = 0.0f;
    glm::vec3 base = placed;
    for (int i = 0; i < 30; ++i) {
        // Every third frame the run places the rig anew, as a physics step does.
        if (i % 3 == 0) {
            base = i % 2 ? -placed : placed;
            rig->transform().setLocalPosition(base);
        }
        run.frames(1);
        EXPECT_EQ(rig->transform().localPosition(), base + k->applied()) << "frame " << i;
        largest = std::max(largest, glm::length(k->applied()));
        EXPECT_EQ(cam->transform().localPosition(), glm::vec3(0.3f, 2.5f, -2.0f));
    }
    EXPECT_GT(largest, 0.1f);
    EXPECT_FALSE(k->active());
    EXPECT_EQ(k->applied(), glm::vec3(0.0f));
    EXPECT_EQ(rig->transform().localPosition(), base);
    run.frames(2);
    EXPECT_EQ(rig->transform().localPosition(), base);
    EXPECT_EQ(k->offsetAt(0.3f), glm::vec3(0.0f));
}

// In a run: a stumble jolts the camera, and once the jolt and the run's own
// shake are over the rig is back at the origin exactly, while the camera's
// follow went exactly as it does without the jolt.
TEST(CameraKick, StumbleLeavesTheFollowAsItWas) {
    auto trace = [](bool jolt) {
        GameSceneFixture run;
        run.startRun();
        run.frames(30);
        PlayerScript& p = run.player();
        p.PlayerTackle();
        CameraKick* k = CameraKick::of(p.camTransform);
        if (!jolt) k->kick(glm::vec3(0.0f), 0.0f);
        std::vector<glm::vec3> follow;
        float moved = 0.0f;
        for (int i = 0; i < 150; ++i) {
            run.frames(1);
            follow.push_back(p.camTransform->localPosition());
            moved = std::max(moved, glm::length(k->applied()));
        }
        EXPECT_EQ(p.camTransform->parent()->localPosition(), glm::vec3(0.0f));
        EXPECT_LE(p.shake_intensity, 0.0f);
        EXPECT_EQ(moved > 0.0f, jolt);
        return follow;
    };
    const std::vector<glm::vec3> with = trace(true), without = trace(false);
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i) EXPECT_EQ(with[i], without[i]) << "frame " << i;
}
