// Slide-in panels on an upright and a sideways screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"
#include "game/frontend/PrefabsCache.h"
#include "game/screens/LevelInfoDialog.h"
#include "game/screens/MissionsMenu.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

namespace {

struct ScreenSize {
    ~ScreenSize() { engine::Screen::setSize(w0, h0); }
    int w0 = engine::Screen::width(), h0 = engine::Screen::height();
};

}  // namespace

// Sideways, the canvas alone would show a portrait panel at 56 % of its upright
// size: it grows back as far as the height allows (the tall missions menu) or
// to its upright size (the short level dialog), and stays whole on screen.
TEST(PopupScreen, APanelFillsASidewaysScreenUpToItsUprightSize) {
    GameSceneFixture run;
    ScreenSize restore;
    struct Screenful {
        int w, h;
    };
    const Screenful sizes[] = {{540, 960}, {960, 540}, {2400, 1080}};
    float missionsUpright = 0.0f, levelUpright = 0.0f;
    for (const Screenful s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        engine::Screen::setSize(s.w, s.h);
        run.frames(2);
        const engine::UiRect screen{0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};

        MissionsMenu::show(false);
        run.frames(60);  // the slide runs on real time: the menu pauses the game
        ASSERT_TRUE(PrefabsCache::isLive(MissionsMenu::m_instance));
        const engine::UiRect missions = MissionsMenu::m_instance->insideRect->screenBounds();
        EXPECT_TRUE(screen.contains(missions.min()) && screen.contains(missions.max()));
        engine::Destroy(&MissionsMenu::m_instance->gameObject());

        LevelInfoDialog::getInstance()->showClass(nullptr);  // whatever the day of the month
        run.frames(60);  // the slide runs on real time: the menu pauses the game
        ASSERT_TRUE(PrefabsCache::isLive(LevelInfoDialog::m_instance));
        const engine::UiRect level = LevelInfoDialog::m_instance->insideRect->screenBounds();
        EXPECT_TRUE(screen.contains(level.min()) && screen.contains(level.max()));
        engine::Destroy(&LevelInfoDialog::m_instance->gameObject());
        run.frames(2);

        if (s.w < s.h) {
            missionsUpright = missions.height / static_cast<float>(s.w);
            levelUpright = level.height / static_cast<float>(s.w);
            continue;
        }
        // Measured against the short side, which the upright design is drawn for.
        const float shortSide = static_cast<float>(std::min(s.w, s.h));
        EXPECT_GT(missions.height, 0.9f * static_cast<float>(s.h));
        EXPECT_NEAR(level.height / shortSide, levelUpright, 0.05f * levelUpright);
        EXPECT_LE(missions.height / shortSide, missionsUpright * 1.01f);
    }
}
