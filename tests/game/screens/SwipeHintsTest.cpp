// The first run's swipe hints: each kind once per install, as its first
// obstacle comes up, and stored so a later run shows none of them again.

#include <set>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/run/AutoplayBot.h"
#include "game/screens/SwipeHints.h"
#include "support/GameSceneFixture.h"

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
