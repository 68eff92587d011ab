// Every sprite name the screens use has art behind it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRegistry.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/UiArt.h"
#include "game/screens/PowerUpItem.h"
#include "support/GameSceneFixture.h"

using engine::SpriteRegistry;
using velimo_test::GameSceneFixture;

// Names are gathered from the images in the world, from the lists held by PowerUpItem and
// SceneTransition, and from a few fixed names. The set removes repeats before each name is looked
// up.
TEST(UiArt, SpritesTheScreensNameAllResolve) {
    GameSceneFixture run;
    run.frames(2);
    SceneTransition::LoadScene("Game", true);  // the transition's cover and bar
    run.frames(2);
    std::set<std::string> named;
    for (engine::GameObject* go : engine::World::get().allObjects(true))
        if (const auto* img = go->GetComponent<engine::Image>(); img && !img->sprite.empty())
            named.insert(img->sprite);
    // Built just to read its list of icon names.
    const PowerUpItem item;
    for (const std::string& s : item.powerUpImages) named.insert(s);
    for (const std::string& s : SceneTransition::instance->loadingSprites) named.insert(s);
    for (const char* s : {"QuorLogo", "SecondLogo", "spinner", "panel"}) named.insert(s);
    // Guards against an empty pass: with few names collected, the loop below would prove little.
    EXPECT_GT(named.size(), 20u);
    for (const std::string& s : named) EXPECT_TRUE(SpriteRegistry::has(s)) << s;
    // The power-up icons paint (the ones the timer column shows first).
    for (const std::string& s : item.powerUpImages) {
        const engine::Sprite* sp = SpriteRegistry::find(s);
        // Both pointers are checked before the width is read, because a registered sprite need not
        // have a picture.
        ASSERT_TRUE(sp && sp->picture) << s;
        EXPECT_EQ(sp->picture->width, 128) << s;
    }
}
