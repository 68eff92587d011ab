// The HUD's feedback for pickups and hits: coins fly to the counter, which
// bumps as each lands; big coins and prizes say "+N"; a power-up's name shows
// for a moment in the game's language; hits flash the screen. All of it ends
// by itself and its pieces are reused.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunFeedback.h"
#include "game/screens/HudFeedback.h"
#include "support/GameSceneFixture.h"

using velimo_test::GameSceneFixture;

namespace {

// Headless frames are 1/60 s of real time; a couple more for the edges.
int framesFor(float seconds) {
    return static_cast<int>(std::ceil(seconds * 60.0f)) + 2;
}

HudFeedback& feedback() {
    return *HudFeedback::instance;
}

engine::GameObject* coinPill() {
    return engine::GameObject::Find("CoinPill");
}

// A coin touching the runner, as the pickup hands it over.
engine::GameObject* coinAtRunner(GameSceneFixture& run) {
    auto* c = engine::GameObject::Create("Coin");
    c->transform().setPosition(run.playerPos() + glm::vec3(0, 1, 0));
    return c;
}

}  // namespace

TEST(HudFeedback, TakenCoinFliesToTheCounterWhichBumpsAndSettles) {
    GameSceneFixture run;
    run.startRun();
    ASSERT_TRUE(HudFeedback::instance);
    run.player().AddCoin(coinAtRunner(run));
    EXPECT_EQ(feedback().flyersInFlight(), 1);
    EXPECT_EQ(feedback().popupsShown(), 0) << "a plain coin says nothing";
    EXPECT_FLOAT_EQ(feedback().counterScale(), 1.0f) << "the counter waits for the coin";

    float biggest = 1.0f;
    for (int i = 0; i < framesFor(HudFeedback::kFlySeconds + HudFeedback::kBumpSeconds); ++i) {
        run.frames(1);
        biggest = std::max(biggest, coinPill()->transform().localScale().x);
    }
    EXPECT_EQ(feedback().flyersInFlight(), 0);
    EXPECT_GT(biggest, 1.15f) << "the counter bumps when the coin lands";
    EXPECT_EQ(coinPill()->transform().localScale(), glm::vec3(1.0f)) << "and settles exactly";
}

// Upright and lying, the coin ends its flight on the counter's icon (the HUD
// is scaled when the screen lies, the flyers' points with it).
TEST(HudFeedback, CoinLandsOnTheCounterInBothOrientations) {
    for (const glm::ivec2 size : {glm::ivec2{540, 960}, glm::ivec2{960, 540}}) {
        GameSceneFixture run;
        engine::Screen::setSize(size.x, size.y);
        run.startRun();
        // No coin of the street in the way: the run stands still, the feedback goes on.
        ASSERT_TRUE(run.until([] { return feedback().flyersInFlight() == 0; }, 60));
        run.frames(framesFor(HudFeedback::kBumpSeconds));
        engine::Time::setTimeScale(0.0f);
        auto* flyer = engine::GameObject::Find("CoinFlyer")->GetComponent<engine::Image>();
        const glm::vec2 icon = engine::GameObject::Find("CoinIcon")
                                   ->GetComponent<engine::RectTransform>()
                                   ->screenBounds()
                                   .center();
        run.player().AddCoin(coinAtRunner(run));
        glm::vec2 first{-1.0f}, last{-1.0f};
        for (int i = 0; i < framesFor(HudFeedback::kFlySeconds); ++i) {
            run.frames(1);
            if (flyer->alpha() <= 0.0f) continue;
            last = flyer->rectTransform()->screenBounds().center();
            if (first.x < 0.0f) first = last;
        }
        ASSERT_GE(first.x, 0.0f) << size.x;
        EXPECT_LT(glm::distance(last, icon), 0.15f * glm::distance(first, icon))
            << size.x << ": ends at " << last.x << "," << last.y << ", icon at " << icon.x << ","
            << icon.y;
        EXPECT_TRUE(last.x >= 0 && last.y >= 0 && last.x <= size.x && last.y <= size.y);
        engine::Time::setTimeScale(1.0f);
    }
    engine::Screen::setSize(720, 1280);
}

// More coins at once than there are flyers: the oldest lands early and flies
// again; every flyer comes back and the next coin still gets one.
TEST(HudFeedback, FlyersAreReusedWhenCoinsComeFasterThanTheyLand) {
    GameSceneFixture run;
    run.startRun();
    const auto census = [] { return engine::World::get().allObjects(true).size(); };
    const std::size_t objects = census();
    for (int i = 0; i < HudFeedback::kFlyers + 3; ++i) run.player().AddCoin(nullptr);
    EXPECT_EQ(feedback().flyersInFlight(), HudFeedback::kFlyers);
    EXPECT_EQ(census(), objects) << "a pickup makes no object";
    run.frames(framesFor(HudFeedback::kFlySeconds + HudFeedback::kBumpSeconds));
    EXPECT_EQ(feedback().flyersInFlight(), 0);
    EXPECT_FLOAT_EQ(feedback().counterScale(), 1.0f);
    run.player().AddCoin(nullptr);
    EXPECT_EQ(feedback().flyersInFlight(), 1);
}

TEST(HudFeedback, BigCoinAndTheWordPrizeSayWhatTheyAreWorth) {
    GameSceneFixture run;
    run.startRun();
    run.player().AddBigCoin(nullptr);
    ASSERT_EQ(feedback().popupsShown(), 1);
    EXPECT_EQ(feedback().popup(0)->text(), "+20");
    EXPECT_GT(feedback().popup(0)->alpha(), 0.0f);

    Profile::current().wordOfTheDay = "AB";
    Profile::current().wordSucceed = false;
    SecuredPlayerPrefs::SetInt("collectedLetterCount", 1);
    run.player().GotLetter();
    EXPECT_EQ(feedback().nameLabel()->text(), "B") << "the letter taken shows";
    ASSERT_EQ(feedback().popupsShown(), 2);
    EXPECT_EQ(feedback().popup(1)->text(), "+500");

    run.frames(framesFor(HudFeedback::kPopupSeconds));
    EXPECT_EQ(feedback().popupsShown(), 0);
    EXPECT_EQ(feedback().popup(0)->alpha(), 0.0f);
    EXPECT_EQ(feedback().popup(1)->alpha(), 0.0f);
    velimo_test::FreshPrefs::restart();
}

// Each power-up shows its own name, from the table in the game's language,
// and the name is gone after its time.
TEST(HudFeedback, PowerUpNameShowsInTheGameLanguageAndGoes) {
    GameSceneFixture run;
    run.startRun();
    PlayerScript& p = run.player();
    struct Case {
        void (PlayerScript::*start)();
        const char* key;
    };
    const Case cases[] = {{&PlayerScript::StartMagnetPowerUp, "MAGNET"},
                          {&PlayerScript::StartDoubleScorePowerUp, "DOUBLE_SCORE"},
                          {&PlayerScript::StartSuperJumpPowerUp, "SUPER_JUMP"},
                          {&PlayerScript::StartFlyPowerUp, "CLOAK"},
                          {&PlayerScript::StartShieldPowerUp, "HELMET"}};
    for (const char* language : {"en", "tr"}) {
        Lang::suffix = language;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.key);
            (p.*c.start)();
            ASSERT_TRUE(feedback().nameShown());
            EXPECT_FALSE(Lang::getText(c.key).empty());
            EXPECT_EQ(feedback().nameLabel()->text(), Lang::getText(c.key));
            run.frames(framesFor(0.3f));
            EXPECT_GT(feedback().nameLabel()->alpha(), 0.5f);
        }
    }
    EXPECT_EQ(feedback().nameLabel()->text(), "KASK");
    run.frames(framesFor(HudFeedback::kNameSeconds));
    EXPECT_FALSE(feedback().nameShown());
    EXPECT_EQ(feedback().nameLabel()->alpha(), 0.0f);
    Lang::suffix = "tr";
}

// A stumble flashes briefly; a catch and a crash flash longer, and the crash
// leaves sparks that clear themselves away.
TEST(HudFeedback, HitsFlashAndTheCrashSparks) {
    GameSceneFixture run;
    run.startRun();
    run.player().PlayerTackle();
    EXPECT_GT(feedback().flashAlpha(), 0.0f);
    run.frames(framesFor(0.25f));
    EXPECT_EQ(feedback().flashAlpha(), 0.0f);

    run.game().ShowReviveMenu1(true);
    EXPECT_GT(feedback().flashAlpha(), 0.5f);
    engine::GameObject* sparks = engine::GameObject::Find("ImpactBurst(Clone)");
    ASSERT_NE(sparks, nullptr);
    EXPECT_GT(sparks->transform().position().z, run.playerPos().z) << "where the vehicle struck";
    engine::Ref<engine::GameObject> ref = sparks;
    run.frames(framesFor(HudFeedback::kFlySeconds));
    EXPECT_EQ(feedback().flashAlpha(), 0.0f);
    run.gameSeconds(0.5);  // the sparks play in game time
    EXPECT_FALSE(ref);
}
