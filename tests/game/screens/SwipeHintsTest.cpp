// The first run's swipe hints: each kind once per install, as its first
// obstacle comes up, and stored so a later run shows none of them again.

#include <set>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/run/AutoplayBot.h"
#include "game/run/PlayerScript.h"
#include "game/screens/SwipeHints.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using velimo_test::GameSceneFixture;

namespace {

// Plays a run with the bot for `seconds` of frames; the hints shown, in order.
std::vector<int> playAndWatch(GameSceneFixture& run, int seconds) {
    run.frames(2);
    engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
    run.game().OnStartButtonClicked();
    SwipeHints* hints = engine::GameObject::Find("SwipeHints")->GetComponent<SwipeHints>();
    std::vector<int> shown;
    int last = 0;
    for (int i = 0; i < 60 * seconds; ++i) {
        run.frames(1);
        const int now = hints->showing();
        if (now && now != last) {
            shown.push_back(now);
            EXPECT_TRUE(hints->label->gameObject().activeSelf());
            EXPECT_FALSE(hints->label->text().empty());
        }
        last = now;
    }
    return shown;
}

}  // namespace

TEST(SwipeHints, EachKindOncePerInstall) {
    GameSceneFixture::Options o;
    o.track = GameSceneFixture::Track::Authored;
    GameSceneFixture run(o);
    ASSERT_EQ(SecuredPlayerPrefs::GetInt(SwipeHints::kSeenKey), 0);
    const std::vector<int> first = playAndWatch(run, 60);
    ASSERT_FALSE(first.empty()) << "the authored street has obstacles to teach";
    std::set<int> kinds(first.begin(), first.end());
    EXPECT_EQ(kinds.size(), first.size()) << "no hint twice";
    int stored = 0;
    for (int k : first) stored |= k;
    EXPECT_EQ(SecuredPlayerPrefs::GetInt(SwipeHints::kSeenKey), stored);

    // The next game scene of the same install: only kinds not met yet may show.
    run.app->loadScene(scene_name::kGame);
    for (int k : playAndWatch(run, 30)) EXPECT_FALSE(stored & k) << k;

    // Everything seen: nothing shows.
    SecuredPlayerPrefs::SetInt(SwipeHints::kSeenKey,
                               SwipeHints::Side | SwipeHints::Up | SwipeHints::Down);
    run.app->loadScene(scene_name::kGame);
    EXPECT_TRUE(playAndWatch(run, 20).empty());
}

// A hint slows the game until the runner makes its move: the clock runs at
// the slow share of the controller's speed while it waits, the move takes the
// hint down, and the speed comes back within the ease.
TEST(SwipeHints, SlowTheGameUntilTheMoveIsMade) {
    GameSceneFixture::Options o;
    o.track = GameSceneFixture::Track::Authored;
    GameSceneFixture run(o);
    run.frames(2);
    run.game().OnStartButtonClicked();
    SwipeHints* hints = engine::GameObject::Find("SwipeHints")->GetComponent<SwipeHints>();
    PlayerScript& p = run.player();
    ASSERT_TRUE(run.until([&] { return hints->showing() != 0; }, 60 * 60));
    EXPECT_TRUE(hints->arrow->gameObject().activeSelf());
    const std::uint8_t hint = hints->showing();

    run.frames(40);  // past the ease
    ASSERT_EQ(hints->showing(), hint) << "nothing was swiped: the hint waits";
    EXPECT_FLOAT_EQ(hints->slowFactor(), SwipeHints::kSlowFactor);
    EXPECT_NEAR(engine::Time::timeScale(), run.game().timeScale * SwipeHints::kSlowFactor, 1e-5f);

    if (hint == SwipeHints::Side)
        p.lane < 1 ? p.SwipeRight() : p.SwipeLeft();
    else if (hint == SwipeHints::Up)
        p.SwipeUp();
    else
        p.SwipeDown();
    ASSERT_TRUE(run.until([&] { return hints->showing() == 0; }, 30)) << int(hint);
    EXPECT_FALSE(hints->arrow->gameObject().activeSelf());
    run.frames(40);
    EXPECT_FLOAT_EQ(hints->slowFactor(), 1.0f);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), run.game().timeScale);
}

// Each way up the hint keeps its share of the short side and stays on the
// screen, its arrow's whole stroke too, clear of the HUD's pills, the pause
// button and where a power-up's name shows.
TEST(SwipeHints, OnScreenAndClearInEveryOrientation) {
    float uprightShare = 0.0f;
    for (const glm::ivec2 size : {glm::ivec2{720, 1280}, glm::ivec2{1280, 720}}) {
        GameSceneFixture::Options o;
        o.track = GameSceneFixture::Track::Authored;
        GameSceneFixture run(o);
        engine::Screen::setSize(size.x, size.y);
        run.startRun();
        SwipeHints* hints = engine::GameObject::Find("SwipeHints")->GetComponent<SwipeHints>();
        ASSERT_TRUE(run.until([&] { return hints->showing() != 0; }, 60 * 60));
        run.frames(20);  // popped in
        const engine::UiRect plate = velimo_test::boundsOf("SwipeHintPlate");
        std::vector<velimo_test::ScreenPart> parts{{"plate", plate}};
        // The arrow's home and its stroke's ends.
        engine::UiRect arrow = velimo_test::boundsOf("SwipeHintArrowHome");
        const float reach = plate.height / 120.0f * 85.0f;
        const bool side = hints->showing() == SwipeHints::Side;
        (side ? arrow.x : arrow.y) -= reach;
        (side ? arrow.width : arrow.height) += 2 * reach;
        for (const char* n : {"LevelPill", "CoinPill", "ScorePill", "PauseButton", "PowerUpName"})
            parts.push_back({n, velimo_test::boundsOf(n)});
        velimo_test::expectOnScreenAndApart(parts, size);
        parts[0] = {"arrow", arrow};
        velimo_test::expectOnScreenAndApart(parts, size);
        const float share = plate.height / static_cast<float>(std::min(size.x, size.y));
        if (size.x < size.y) {
            uprightShare = share;
        } else {
            EXPECT_GT(share, uprightShare * 0.9f);
        }
    }
    engine::Screen::setSize(720, 1280);
}
