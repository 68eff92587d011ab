// Boot: the language choice, the scene chain from the first scene to the
// game, and the menu's play-area tap rule.

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "game/frontend/Splash.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/run/Game.h"
#include "game/screens/MainMenu.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

// Each case stores or deletes the setting, fakes the system language and checks three results: the
// returned language, Lang::suffix and the stored number afterwards. With nothing stored, "de"
// falls back to "en" and 0 is written. With 7 stored, "en" is chosen but the 7 stays, so an
// existing value is not rewritten.
TEST(Splash, BootLanguageChoice) {
    struct Case {
        int stored;  // -1: nothing stored yet
        const char* system;
        const char* expected;
        int storedAfter;
    };
    const Case cases[] = {
        {-1, "tr", "tr", 1}, {-1, "en", "en", 0}, {-1, "de", "en", 0},
        {0, "tr", "en", 0},  {1, "en", "tr", 1},  {7, "tr", "en", 7},  // only 1 means Turkish
    };
    for (const auto& c : cases) {
        GameSceneFixture run;
        // The -1 of a case is a marker, not a value to store, so that case removes the key
        // instead.
        if (c.stored >= 0)
            SecuredPlayerPrefs::SetInt("SettingsLanguage", c.stored);
        else
            SecuredPlayerPrefs::DeleteKey("SettingsLanguage");
        // The hook captures its own copy of the text, because it is static and outlives this pass
        // of the loop.
        const std::string system = c.system;
        Splash::systemLanguage = [system] { return system; };
        EXPECT_EQ(Splash::chooseLanguage(), c.expected) << c.stored << " " << c.system;
        EXPECT_EQ(Lang::suffix, c.expected);
        EXPECT_EQ(SecuredPlayerPrefs::GetInt("SettingsLanguage"), c.storedAfter);
    }
    // The hook and the suffix are static and would carry over into later tests.
    Splash::systemLanguage = nullptr;
    Lang::suffix = "tr";
}

TEST(Splash, FirstSceneLeadsThroughSplashToTheGame) {
    GameSceneFixture run;
    Splash::systemLanguage = [] { return std::string("en"); };
    run.app->loadScene("");
    ASSERT_TRUE(run.untilWall([] { return engine::SceneManager::ActiveSceneName() == "Splash"; }));
    // 4 s of logos, the covering and the hint's minimum time.
    ASSERT_TRUE(
        run.until([] { return engine::SceneManager::ActiveSceneName() == "Game"; }, 60 * 10));
    // Reaching the scene by name is not enough: the game object must have been set up as well.
    EXPECT_TRUE(Game::instance);
    Splash::systemLanguage = nullptr;
    Lang::suffix = "tr";
}

// Each drag is purely horizontal from x = 360, so the distance is exactly `moved`. The limit is
// strict: 39 still counts as a tap and 40 does not.
TEST(PlayButton, ThirtyNinePixelsStartFortyDoNot) {
    struct Case {
        float moved;
        bool starts;
    };
    const Case cases[] = {{0.0f, true}, {39.0f, true}, {40.0f, false}, {120.0f, false}};
    for (const auto& c : cases) {
        GameSceneFixture run;
        int starts = 0;
        // The callback refers to this pass's local counter, so it is cleared again before the
        // counter goes out of scope.
        PlayButton::onStart = [&] { ++starts; };
        run.frames(2);
        ASSERT_TRUE(run.game().isMenuActive);
        run.drag({360, 600}, {360 + c.moved, 600});
        run.frames(2);
        EXPECT_EQ(starts, c.starts ? 1 : 0) << c.moved;
        PlayButton::onStart = nullptr;
    }
}

TEST(MainMenu, LabelsSpeakTheChosenLanguage) {
    struct Case {
        const char* suffix;
        const char* prompt;
        const char* missions;
    };
    for (const Case c :
         {Case{"tr", "OYNAMAK İÇİN DOKUN", "GÖREVLER"}, Case{"en", "TAP TO PLAY", "MISSIONS"}}) {
        // The suffix is set before the fixture exists, so texts written while the scene starts up
        // already use it.
        Lang::suffix = c.suffix;
        GameSceneFixture run;
        run.frames(1);
        // A failed lookup returns a text in brackets rather than a null pointer, so the failed
        // comparison itself says whether the object or its text was not found.
        auto label = [](const char* object) -> std::string {
            engine::GameObject* go = engine::GameObject::Find(object);
            if (!go) return "(no " + std::string(object) + ")";
            const engine::Text* t = go->GetComponentInChildren<engine::Text>();
            return t ? t->text() : "(no text)";
        };
        EXPECT_EQ(label("TAP_TO_PLAY"), c.prompt);
        EXPECT_EQ(label("MISSIONS"), c.missions);
    }
    Lang::suffix = "tr";
}
