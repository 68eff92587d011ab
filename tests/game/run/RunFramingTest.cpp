// What the camera shows of the characters: the runner's share of the screen,
// his head kept in the frame, and figures hidden when the camera is in them.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunFraming.h"
#include "support/GameSceneFixture.h"

using engine::GameObject;
using velimo_test::GameSceneFixture;

namespace {

void startRunning(GameSceneFixture& run) {
    run.frames(2);
    run.game().OnStartButtonClicked();
    ASSERT_TRUE(run.until([&] { return run.game().isGameRunning; }, 60 * 6));
    // The camera eases from the intro pose into the follow pose.
    run.frames(90);
}

// The top of the runner's figure, as a share of the half frame above the centre.
float headTop(GameSceneFixture& run) {
    const engine::Camera& cam = *engine::Camera::main();
    const RunFraming::Extent e = RunFraming::extentOf(cam, run.player().gameObject());
    EXPECT_TRUE(e.seen);
    return e.top / std::tan(glm::radians(cam.fieldOfView) * 0.5f);
}

}  // namespace

// Portrait (the headless screen is 720 x 1280): the runner takes at most 30 %
// of the height while running, the view ahead stays wide, and he is never hidden.
TEST(RunFraming, RunnerLeavesTheStreetInView) {
    for (bool looks : {false, true}) {
        GameSceneFixture::Options o;
        o.looks = looks;  // the stand-in boxes and the dressed figure
        GameSceneFixture run(o);
        startRunning(run);
        GameObject& runner = run.player().gameObject();
        auto* fade = runner.GetComponent<NearCameraFade>();
        ASSERT_NE(fade, nullptr);
        float most = 0.0f, least = 1.0f;
        for (int i = 0; i < 60 * 5; ++i) {
            run.frames(1);
            const float share = RunFraming::screenShare(*engine::Camera::main(), runner);
            most = std::max(most, share);
            least = std::min(least, share);
            EXPECT_FALSE(fade->hidingNow());
        }
        EXPECT_LE(most, 0.30f) << looks;
        EXPECT_GT(least, 0.1f) << looks;  // still plainly there
        EXPECT_FLOAT_EQ(engine::Camera::main()->fieldOfView, RunFraming::kBaseFieldOfView);
    }
}

// A super jump and a flight lift the runner above the follow pose: the view
// opens so his head stays inside the frame, then closes again.
TEST(RunFraming, HeadStaysInTheFrameInSuperJumpAndFlight) {
    for (int power = 0; power < 2; ++power) {
        GameSceneFixture run;
        startRunning(run);
        if (power == 0) {
            run.player().StartSuperJumpPowerUp();
            run.player().SwipeUp();
        } else {
            run.player().StartFlyPowerUp();
        }
        float highest = -1.0f, widest = 0.0f;
        for (int i = 0; i < 60 * 4; ++i) {
            run.frames(1);
            highest = std::max(highest, headTop(run));
            widest = std::max(widest, engine::Camera::main()->fieldOfView);
        }
        EXPECT_LE(highest, 1.0f) << power;
        EXPECT_LE(widest, RunFraming::kMaxFieldOfView) << power;
    }
}

// A character nearer to the camera than the fade distance is not drawn; once
// it is away again exactly the parts that were drawn come back.
TEST(RunFraming, CharactersNearTheCameraAreHidden) {
    GameSceneFixture run;
    run.frames(2);
    GameObject& pursuer = *run.player().pursuer;
    auto* fade = pursuer.GetComponent<NearCameraFade>();
    ASSERT_NE(fade, nullptr);
    auto drawn = [&] {
        int n = 0;
        for (auto* r : pursuer.GetComponentsInChildren<engine::MeshRenderer>())
            n += r->visible && r->gameObject().activeInHierarchy();
        return n;
    };
    // A part its owner hid stays hidden through the fade.
    auto parts = pursuer.GetComponentsInChildren<engine::MeshRenderer>();
    ASSERT_FALSE(parts.empty());
    parts.front()->visible = false;
    const int before = drawn();
    ASSERT_GT(before, 0);

    const glm::vec3 away = pursuer.transform().position();
    const glm::vec3 eye = engine::Camera::main()->transform().position();
    struct Case {
        glm::vec3 offset;  // from the camera, to the pursuer's feet
        bool hidden;
    };
    for (const Case c : {Case{{0.0f, -0.5f, 0.3f}, true}, Case{{0.0f, -0.5f, 0.9f}, true},
                         Case{{0.0f, -0.5f, 3.0f}, false}}) {
        pursuer.transform().setPosition(eye + c.offset);
        run.frames(1);
        EXPECT_EQ(fade->hidingNow(), c.hidden) << c.offset.z;
        EXPECT_EQ(drawn(), c.hidden ? 0 : before) << c.offset.z;
    }
    pursuer.transform().setPosition(away);
    run.frames(1);
    EXPECT_EQ(drawn(), before);
    EXPECT_FALSE(parts.front()->visible);
}

// Run over, the flattened runner lands on the glass whole: in front of the
// near plane, inside the frame, and taking well under the whole screen (not
// a runner-sized figure around the lens).
TEST(RunFraming, TheSmashedRunnerLandsWholeOnTheGlass) {
    GameSceneFixture::Options o;
    o.looks = true;
    GameSceneFixture run(o);
    startRunning(run);
    run.game().ShowReviveMenu1(true);
    run.frames(30);  // the 0.2 s flight to the glass
    PlayerScript& p = run.player();
    ASSERT_TRUE(p.velimoSmashed->activeInHierarchy());
    const engine::Camera& cam = *engine::Camera::main();
    const RunFraming::Extent e = RunFraming::extentOf(cam, *p.velimoSmashed);
    ASSERT_TRUE(e.seen);
    const float half = std::tan(glm::radians(cam.fieldOfView) * 0.5f);
    EXPECT_GT(e.nearest, cam.nearClipPlane);
    EXPECT_LT(e.top, half);
    EXPECT_GT(e.bottom, -half);
    const float share = RunFraming::screenShare(cam, *p.velimoSmashed);
    EXPECT_GT(share, 0.3f);
    EXPECT_LT(share, 0.75f);
}
