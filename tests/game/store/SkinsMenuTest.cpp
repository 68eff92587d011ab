// The "SkinsMenu" scene: the skin in focus, swipes and arrow keys, the
// labels and the select button, buying the second skin and selecting, and
// the idle variations of the character on the stage.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/Intents.h"
#include "engine/ui/Graphic.h"
#include "game/app/GameLaunch.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/SceneTransition.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/store/SkinsMenu.h"
#include "support/PrefsTestSupport.h"
#include "support/TempDataDir.h"

namespace {

// Runs the skins scene headless and checks it from outside: each test builds a fixture, drives the
// menu by drags, keys or direct calls, steps frames, then reads the menu, the camera, the stored
// preferences and the logged events. The game keeps its state in process-wide objects, so the
// fixture clears them before the app starts and again after it is gone. Frames move only when a
// test asks, so every wait is an exact count. The menu pointer belongs to the loaded scene and
// must not be used once another scene has replaced it.
class SkinsFixture {
public:
    // A negative selectedSkin leaves the preference unset, as for a new player. Any other number
    // is stored before the scene loads, even one that no skin has.
    explicit SkinsFixture(int selectedSkin = -1) : network_("VELIMO_NETWORK", std::string("off")) {
        forget();
        // Set after forget(), so that the resets there cannot undo it.
        RulesState::current().isInitialized = true;
        app = std::make_unique<engine::HeadlessApp>();
        registerGameContent();
        // The callback holds this fixture's address, so the destructor has to take it out again.
        AnalyticsUtils::platform().logEvent = [this](const std::string& name,
                                                     const AnalyticsUtils::Params&) {
            events.push_back(name);
        };
        if (selectedSkin >= 0) SecuredPlayerPrefs::SetInt("selectedSkin", selectedSkin);
        app->loadScene("SkinsMenu");
        frames(60);  // the scene's uncovering ends
        menu = engine::GameObject::Find("Canvas")->GetComponent<SkinsMenu>();
    }
    ~SkinsFixture() {
        // The app goes first, while events and the callback still exist for whatever its teardown
        // may log; only then are the platform and the shared state reset.
        app.reset();
        AnalyticsUtils::resetPlatformForTests();
        forget();
    }

    void frames(int n) { app->step(n); }
    // Counts 60 frames to the second and rounds to the nearest: 0.25 s gives 15.5, cut to 15
    // frames.
    void realSeconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    // A finger down at `from`, moved to `to` over `steps` frames, lifted.
    void drag(glm::vec2 from, glm::vec2 to, int steps = 6) {
        app->drag(from, to, steps);
        frames(1);
    }
    void pressKey(engine::Key key) {
        app->pressKey(static_cast<int>(key));
        frames(2);
    }
    float cameraX() const {
        return engine::GameObject::FindWithTag("MainCamera")->transform().position().x;
    }
    // The index of the one active model, -1 when none is active, -2 when several are. A test that
    // expects an index so also proves that the other models are hidden.
    int shownModel() const {
        int shown = -1;
        for (size_t i = 0; i < menu->skins.size(); ++i)
            if (menu->skins[i]->activeSelf()) shown = shown == -1 ? static_cast<int>(i) : -2;
        return shown;
    }
    bool selectShown() const { return menu->selectButton->activeSelf(); }
    static bool buyShown() {
        engine::GameObject* b = engine::GameObject::Find("BUYButton");
        // A button that cannot be found counts as not shown.
        return b && b->activeInHierarchy();
    }

    std::unique_ptr<engine::HeadlessApp> app;
    SkinsMenu* menu = nullptr;
    std::vector<std::string> events;

private:
    static void forget() {
        PlayerInfo::ResetForTests();
        UserManager::ResetGameDataForTests();
        UserManager::ResetAccountForTests();
        QuorRules::ResetForTests();
    }
    // Both are built before the constructor's body runs and destroyed after the destructor's body,
    // so every load, reset and teardown happens under the fresh preferences and with the network
    // off.
    velimo_test::FreshPrefs prefs_;
    velimo_test::ScopedEnv network_;
};

TEST(SkinsMenu, EnteringWithTheSecondSkinSelected) {
    SkinsFixture f(1);
    f.realSeconds(0.4);
    EXPECT_EQ(f.menu->skinIndex, 1);
    EXPECT_EQ(f.shownModel(), 1);
    EXPECT_EQ(f.menu->baloncuklar[1]->color, SkinsMenu::kFocusDotColor);
    EXPECT_EQ(f.menu->baloncuklar[0]->color, SkinsMenu::kDotColor);
    // The camera stands 10 units further along x for the second skin than for the first, which is
    // at 0.
    EXPECT_FLOAT_EQ(f.cameraX(), 10.0f);
    EXPECT_EQ(f.menu->skinNameText->text(), Lang::getText("OLD_MAN"));
    EXPECT_EQ(f.menu->skinCostText->text(), std::to_string(SkinsMenu::dedePrice()));
}

TEST(SkinsMenu, AFreshPlayerStartsOnTheFirstSkinAndABadIndexShowsIt) {
    // -1 stores nothing, 7 is stored but lies past the last skin; both must end on skin 0.
    for (int stored : {-1, 7}) {
        SkinsFixture f(stored);
        f.realSeconds(0.4);
        EXPECT_EQ(f.menu->skinIndex, 0) << stored;
        EXPECT_EQ(f.shownModel(), 0);
        EXPECT_FLOAT_EQ(f.cameraX(), 0.0f);
        EXPECT_EQ(f.menu->skinNameText->text(), Lang::getText("VELİMO"));
        EXPECT_TRUE(f.selectShown());
        EXPECT_FALSE(SkinsFixture::buyShown());
        EXPECT_EQ(f.menu->skinCostText->text(), "");
        // Every label of the scene is in the game's language.
        auto* title = engine::GameObject::Find("SKINS")->GetComponent<engine::Text>();
        EXPECT_EQ(title->text(), Lang::getText("SKINS"));
    }
}

TEST(SkinsMenu, OneSwipePerTouchHorizontalOnly) {
    SkinsFixture f;
    // A long drag to the left over several hundred pixels: one skin on.
    f.drag({650, 600}, {50, 610}, 12);
    EXPECT_EQ(f.menu->skinIndex, 1);
    f.realSeconds(0.6);
    EXPECT_FLOAT_EQ(f.cameraX(), 10.0f);
    EXPECT_EQ(f.shownModel(), 1);
    // Lifted and dragged again: one more.
    f.drag({650, 600}, {50, 600}, 12);
    EXPECT_EQ(f.menu->skinIndex, 2);
    // 150 right and 200 down: the vertical wins, no swipe.
    f.drag({300, 800}, {450, 600});
    EXPECT_EQ(f.menu->skinIndex, 2);
    // The shared swipe threshold: exactly it is not more than it.
    const float t = engine::Intents::swipePixels();
    f.drag({300, 800}, {300 + t, 800});
    EXPECT_EQ(f.menu->skinIndex, 2);
    // One pixel more than the threshold, to the right, steps back from skin 2 to skin 1.
    f.drag({300, 800}, {301 + t, 800});
    EXPECT_EQ(f.menu->skinIndex, 1);
}

TEST(SkinsMenu, TheCameraSwingsPastThenOntoTheSkin) {
    SkinsFixture f;
    f.realSeconds(0.3);
    f.menu->SwipeLeft();
    // 15 frames after the swipe the camera is still between 4.4 and 5.6, yet the name must have
    // changed: the labels do not wait for the camera.
    f.realSeconds(0.25);
    // First past the target, the labels already the new skin's.
    EXPECT_NEAR(f.cameraX(), 5.0f, 0.6f);
    EXPECT_EQ(f.menu->skinNameText->text(), Lang::getText("OLD_MAN"));
    f.realSeconds(0.3);
    EXPECT_FLOAT_EQ(f.cameraX(), 10.0f);
}

TEST(SkinsMenu, TheThirdSkinAndTheEnds) {
    SkinsFixture f;
    // Past the first end: nothing.
    f.menu->SwipeRight();
    f.pressKey(engine::Key::Right);
    EXPECT_EQ(f.menu->skinIndex, 0);
    // The keys follow the swipe's direction, so Left moves on to the next skin and Right goes
    // back.
    f.pressKey(engine::Key::Left);
    f.realSeconds(0.6);
    EXPECT_EQ(f.menu->skinIndex, 1);
    EXPECT_FALSE(f.selectShown());  // not bought
    EXPECT_TRUE(SkinsFixture::buyShown());
    f.pressKey(engine::Key::Left);
    f.realSeconds(0.6);
    EXPECT_EQ(f.menu->skinIndex, 2);
    EXPECT_FALSE(f.selectShown());
    EXPECT_FALSE(SkinsFixture::buyShown());  // nothing to buy
    EXPECT_EQ(f.menu->skinNameText->text(), Lang::getText("MEAN_PANDA"));
    EXPECT_EQ(f.menu->skinDescText->text(), Lang::getText("COMING_SOON"));
    // No cost of its own: the old man's stays.
    EXPECT_EQ(f.menu->skinCostText->text(), std::to_string(SkinsMenu::dedePrice()));
    // Buying has nothing to buy here; past the last end nothing moves.
    f.menu->OnBuySkinButtonClicked();
    EXPECT_FALSE(MessageDialog::m_instance);
    f.menu->SwipeLeft();
    EXPECT_EQ(f.menu->skinIndex, 2);
}

TEST(SkinsMenu, BuyingWithExactlyThePriceSelectsTheSkinAndGoesBackToTheGame) {
    SkinsFixture f;
    const int price = SkinsMenu::dedePrice();
    // Pinned because the dialog's text below is compared with a literal 5000.
    ASSERT_EQ(price, 5000);
    // Exactly the price must be enough, which leaves 0 coins.
    Common::setCoins(price);
    f.menu->SwipeLeft();
    f.realSeconds(0.6);
    f.menu->OnBuySkinButtonClicked();
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText,
              Lang::getText("ARE_YOU_SURE_DO_YOU_WANT_TO_BUY_THIS_COSTUME", {"5000"}));
    MessageDialog::m_instance->okClicked();
    f.realSeconds(0.5);
    EXPECT_EQ(Common::coins(), 0);
    EXPECT_TRUE(SkinsMenu::grandpaOwned());
    EXPECT_EQ(std::count(f.events.begin(), f.events.end(), "dede"), 1);
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("selectedSkin"), 1);
    EXPECT_EQ(MissionProgress::current().selectedSkinIndex, 1);
    EXPECT_TRUE(f.menu->IsSkinSelected);
    ASSERT_TRUE(SceneTransition::instance);
    EXPECT_EQ(SceneTransition::instance->sceneToLoad, "Game");
    // Input is ignored from then on.
    f.pressKey(engine::Key::Left);
    f.drag({650, 600}, {50, 600});
    EXPECT_EQ(f.menu->skinIndex, 1);
}

TEST(SkinsMenu, BuyingShortOrSayingNoChangesNothing) {
    SkinsFixture f;
    // 4999 coins, one short. The first round answers no and the second yes; neither may take
    // coins, grant the skin or select it.
    Common::setCoins(SkinsMenu::dedePrice() - 1);
    f.menu->SwipeLeft();
    f.realSeconds(0.6);
    f.menu->OnBuySkinButtonClicked();
    MessageDialog::m_instance->cancelClicked();
    f.realSeconds(0.5);
    EXPECT_FALSE(SkinsMenu::grandpaOwned());
    f.menu->OnBuySkinButtonClicked();
    MessageDialog::m_instance->okClicked();
    f.realSeconds(0.5);
    EXPECT_EQ(Common::coins(), SkinsMenu::dedePrice() - 1);
    EXPECT_FALSE(SkinsMenu::grandpaOwned());
    EXPECT_FALSE(f.menu->IsSkinSelected);
    EXPECT_TRUE(f.events.empty() || std::count(f.events.begin(), f.events.end(), "dede") == 0);
}

TEST(SkinsMenu, AnOwnedSecondSkinIsSelectable) {
    SkinsFixture f;
    // Ownership is written straight into the game data, so the select button has to come from that
    // record and not from a purchase in this session.
    UserManager::setGameData("permanentProducts", "grandpa", 1);
    f.menu->SwipeLeft();
    f.realSeconds(0.6);
    EXPECT_TRUE(f.selectShown());
    f.menu->OnSelectSkinButtonClicked();
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("selectedSkin"), 1);
    EXPECT_TRUE(
        f.app->runUntil([] { return engine::World::get().activeSceneName() == "Game"; }, 10.0));
}

TEST(SkinMenuVelimo, EverySecondIdleLoopPlaysAVariation) {
    SkinsFixture f;
    engine::GameObject* model = f.menu->skins[0].get();
    auto* idle = model->GetComponent<SkinMenuVelimo>();
    auto* anim = model->GetComponent<engine::Animator>();
    ASSERT_TRUE(idle && anim);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    // One loop's end counts, the next plays one of the eight, chosen then.
    ASSERT_TRUE(f.app->runUntil([&] { return idle->counter == 1; }, 2.1));
    EXPECT_EQ(anim->currentStateName(), "Idle");
    ASSERT_TRUE(f.app->runUntil([&] { return anim->currentStateName() != "Idle"; }, 2.1));
    EXPECT_EQ(idle->counter, 0);
    // Which variation plays is not fixed, so the test only asks that its name is in the
    // component's own list.
    const std::string played = anim->currentStateName();
    EXPECT_NE(std::find(idle->anims.begin(), idle->anims.end(), played), idle->anims.end())
        << played;
    // And back to the idle loop when it is done.
    EXPECT_TRUE(f.app->runUntil([&] { return anim->currentStateName() == "Idle"; }, 2.1));
}

}  // namespace
