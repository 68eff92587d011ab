/*
 * Checks that wallet labels follow the profile through its walletChanged listeners. Attaching a
 * label adds one listener, each wallet change rewrites the label's text, and destroying the
 * label's object removes the listener again.
 */
#include "game/frontend/WalletLabel.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"
#include "support/FrontendFixture.h"
#include "support/PrefsTestSupport.h"

// Each wallet label writes its own total on every change, hidden or not, and
// stops listening when it goes.
TEST(WalletLabel, WritesItsTotalOnEveryChangeUntilItGoes) {
    velimo_test::FreshPrefs prefs;
    FrontendFixture ui;
    // Listener counts are compared with this starting number, so listeners added by the fixture
    // itself do not matter.
    const std::size_t before = Profile::current().walletChanged.size();
    auto label = [](const char* name, WalletLabel::Shows what, bool active) {
        engine::GameObject* go = engine::GameObject::Create(name);
        // The object is switched off before the label is attached, so the coins label has been
        // inactive for its whole life.
        go->SetActive(active);
        auto* text = go->AddComponent<engine::Text>();
        WalletLabel::attach(*text, what);
        return text;
    };
    engine::Text* coins = label("Coins", WalletLabel::Shows::Coins, false);
    engine::Text* akbils = label("Akbils", WalletLabel::Shows::Akbils, true);
    engine::Text* best = label("Best", WalletLabel::Shows::Best, true);
    EXPECT_EQ(Profile::current().walletChanged.size(), before + 3);

    Common::setScore(77);
    UserManager::addCoin(30, false);
    // The expected text is read back from Common, so the test does not depend on the starting
    // balance.
    EXPECT_EQ(coins->text(), std::to_string(Common::coins()));
    EXPECT_EQ(akbils->text(), std::to_string(Common::akbils()));
    EXPECT_EQ(best->text(), "77");

    engine::Destroy(&best->gameObject());
    // A step lets the destruction finish before the listeners are counted.
    ui.app.step();
    EXPECT_EQ(Profile::current().walletChanged.size(), before + 2);
    UserManager::addAkbil(1);  // the gone label is not told
    EXPECT_EQ(akbils->text(), std::to_string(Common::akbils()));
}
