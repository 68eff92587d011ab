// Scene changes: covering, the progress bar rule, the hint's minimum time
// (only with the bar), and uncovering from the new scene's closer.

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/UiSystem.h"
#include "game/frontend/SceneTransition.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

namespace {

bool barShown(SceneTransition& t) {
    return t.loadingProgress->gameObject().parentObject()->activeSelf();
}

// Real seconds from the request until `scene` is the active one.
double secondsUntilActive(GameSceneFixture& run, const std::string& scene) {
    const double t0 = engine::Time::realtimeSinceStartup();
    EXPECT_TRUE(
        run.until([&] { return engine::SceneManager::ActiveSceneName() == scene; }, 60 * 10));
    return engine::Time::realtimeSinceStartup() - t0;
}

}  // namespace

// The built-in rules show loading hints for at least 1.5 s.
TEST(SceneTransition, ProgressForGameAlwaysAndTheHintsMinimumOnlyWithIt) {
    GameSceneFixture run;
    engine::SceneManager::RegisterScene("TransitionTestScene", [] {
        engine::GameObject::Create("Closer")->AddComponent<SceneTransitionCloser>();
    });
    run.frames(60);  // the game scene's own uncovering ends

    SceneTransition::LoadScene("TransitionTestScene", false);
    SceneTransition* t = SceneTransition::instance.get();
    ASSERT_TRUE(t);
    EXPECT_FALSE(barShown(*t));
    EXPECT_TRUE(t->loadingImage->gameObject().activeSelf());
    const double quick = secondsUntilActive(run, "TransitionTestScene");
    EXPECT_LT(quick, 0.75 + 0.3);  // covering, then straight in
    run.frames(60);
    EXPECT_FALSE(SceneTransition::instance);  // uncovered and gone

    SceneTransition::LoadScene("Game", false);
    t = SceneTransition::instance.get();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->showProgress);
    EXPECT_TRUE(barShown(*t));
    const double held = secondsUntilActive(run, "Game");
    EXPECT_GE(held, 0.75 + 1.5 - 0.05);
    ASSERT_TRUE(SceneTransition::instance);  // survives the change, still covering
    // The bar reached its end before the scene took its place.
    EXPECT_FLOAT_EQ(SceneTransition::instance->loadingProgress->fillAmount(), 1.0f);
    run.frames(60);
    EXPECT_FALSE(SceneTransition::instance);
}

TEST(SceneTransition, CloseWithoutTransitionOnlyUncovers) {
    GameSceneFixture run;
    run.frames(60);
    ASSERT_FALSE(SceneTransition::instance);
    SceneTransition::close();
    SceneTransition* t = SceneTransition::instance.get();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->EffectMaskRect->sizeDelta(), glm::vec2(0, 0));
    run.frames(60);
    EXPECT_FALSE(SceneTransition::instance);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
}

TEST(SceneTransition, ExecuteRunsTheActionWhenCovered) {
    GameSceneFixture run;
    run.frames(60);
    int calls = 0;
    SceneTransition::execute([&] { ++calls; }, 1.0f);
    run.frames(20);
    EXPECT_EQ(calls, 0);
    run.frames(15);
    EXPECT_EQ(calls, 1);
    run.frames(40);
    EXPECT_FALSE(SceneTransition::instance);
    EXPECT_EQ(calls, 1);
}

// Taps on the old scene are held while the screen covers, and let through
// again as soon as it uncovers.
TEST(SceneTransition, TapsAreHeldWhileCoveringOnly) {
    GameSceneFixture run;
    run.frames(60);
    const glm::vec2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
    auto blocked = [&] {
        const engine::GameObject* hit = engine::UiSystem::get().raycast(centre).object;
        return hit && hit->name() == "TapBlocker";
    };
    EXPECT_FALSE(blocked());
    SceneTransition::execute([] {}, 1.0f);
    run.frames(10);
    EXPECT_TRUE(blocked());
    run.frames(30);  // past the half: uncovering
    EXPECT_TRUE(SceneTransition::instance);
    EXPECT_FALSE(blocked());
}
