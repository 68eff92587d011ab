// The store over the game scene's menu: the upgrades tab and its rows,
// buying levels, the tab buttons while a tab builds, and the balances the
// menu shows after closing.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/frontend/MessageDialog.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"
#include "game/screens/MainMenu.h"
#include "game/store/Store.h"
#include "game/store/UpgradeItem.h"
#include "support/GameSceneFixture.h"
#include "support/ScreenLayout.h"

using velimo_test::GameSceneFixture;

namespace {

struct StoreFixture : GameSceneFixture {
    StoreFixture() { frames(1); }
    void realSeconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    // Opens the store and lets its upgrades tab build.
    Store* open() {
        Store::show();
        Store* store = Store::m_instance.get();
        until([store] { return !store->isWaiting; });
        realSeconds(0.5);  // the last row's pop
        return store;
    }
    static UpgradeItem* row(Store* store, int id) {
        for (const auto& child : store->itemsRoot->gameObject().children())
            if (auto* item = child->GetComponent<UpgradeItem>(); item && item->upgrageId == id)
                return item;
        return nullptr;
    }
    static int colouredCells(const UpgradeItem* item) {
        int n = 0;
        for (const auto& c : item->cells) n += c->color == item->fullCellColor ? 1 : 0;
        return n;
    }
    static bool buyShown(const UpgradeItem* item) {
        return item->buyText->gameObject().parentObject()->activeSelf();
    }
};

TEST(Store, ANewPlayerSeesFiveRowsAtLevelZeroEachPriced500) {
    StoreFixture f;
    Store* store = f.open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->menuState, "upgrades");
    EXPECT_EQ(store->rowCount(), 5);
    const char* keys[] = {"shield", "super_jump", "double_score", "magnet", "cloak"};
    for (int id = 0; id < 5; ++id) {
        UpgradeItem* item = StoreFixture::row(store, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->upgradeType, keys[id]);
        EXPECT_EQ(item->level, 0);
        EXPECT_EQ(item->priceText->text(), "500");
        EXPECT_EQ(StoreFixture::colouredCells(item), 0);
        EXPECT_TRUE(StoreFixture::buyShown(item));
        // Laid out 316 apart, 930 x 300, fully popped in.
        EXPECT_FLOAT_EQ(item->rect->anchoredPosition().y, -316.0f * id);
        EXPECT_FLOAT_EQ(item->transform().localScale().x, 1.0f);
    }
    EXPECT_FLOAT_EQ(store->itemsRoot->sizeDelta().y, 316.0f * 4 + 300.0f);
}

TEST(Store, BuyingWithExactly500) {
    StoreFixture f;
    Common::setCoins(500);
    Store* store = f.open();
    const std::int32_t spentBefore =
        MissionProgress::current().missionData[MissionType::spendCoins];
    UpgradeItem* shield = StoreFixture::row(store, 0);
    shield->onBuyClicked();
    EXPECT_EQ(Common::coins(), 0);
    EXPECT_EQ(StoreFixture::colouredCells(shield), 1);
    EXPECT_EQ(shield->priceText->text(), "1500");
    EXPECT_EQ(UserManager::getGameData("upgrades", "shield"), 1);
    EXPECT_EQ(MissionProgress::current().missionData[MissionType::spendCoins], spentBefore + 500);
    // The run reads the level: 3 s more of helmet.
    EXPECT_EQ(PlayerInfo::GetTimeShield(), 13);

    // Short of the next 1500: the alert, nothing else.
    shield->onBuyClicked();
    EXPECT_EQ(Common::coins(), 0);
    EXPECT_EQ(shield->level, 1);
    EXPECT_EQ(UserManager::getGameData("upgrades", "shield"), 1);
}

TEST(Store, TheLevelFiveRowAndTheFullRow) {
    StoreFixture f;
    UserManager::setGameData("upgrades", "magnet", 5);
    Common::setCoins(60000);
    Store* store = f.open();
    UpgradeItem* magnet = StoreFixture::row(store, 3);
    EXPECT_EQ(magnet->priceText->text(), "60000");
    EXPECT_EQ(StoreFixture::colouredCells(magnet), 5);

    magnet->onBuyClicked();
    EXPECT_EQ(Common::coins(), 0);
    EXPECT_EQ(StoreFixture::colouredCells(magnet), 6);
    EXPECT_FALSE(StoreFixture::buyShown(magnet));
    EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 6);

    // At the top a press only says so.
    Common::setCoins(100000);
    magnet->onBuyClicked();
    ASSERT_TRUE(MessageDialog::m_instance);
    EXPECT_EQ(MessageDialog::m_instance->msgText,
              Lang::getText("YOU_HAVE_REACHED_THE_MAXIMUM_LEVEL_OF_THIS_UPGRADE"));
    EXPECT_EQ(Common::coins(), 100000);
    EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 6);
}

TEST(Store, TabButtonsAreIgnoredWhileATabBuildsAndOnTheCurrentTab) {
    StoreFixture f;
    Store::show();
    Store* store = Store::m_instance.get();
    f.realSeconds(0.4);  // the rows are coming in
    ASSERT_TRUE(store->isWaiting);
    store->onOffersClicked();
    EXPECT_EQ(store->menuState, "upgrades");
    f.until([store] { return !store->isWaiting; });
    f.realSeconds(0.5);
    EXPECT_EQ(store->rowCount(), 5);

    // The current tab's button rebuilds nothing: the rows stay the same objects.
    UpgradeItem* first = StoreFixture::row(store, 0);
    store->onUpgradesClicked();
    EXPECT_FALSE(store->isWaiting);
    f.realSeconds(0.5);
    EXPECT_EQ(StoreFixture::row(store, 0), first);
    EXPECT_EQ(store->rowCount(), 5);

    // The other tab folds the rows away first (offline: the answer fails).
    store->onOffersClicked();
    EXPECT_TRUE(store->isWaiting);
    EXPECT_EQ(store->menuState, "offers");
    EXPECT_EQ(store->rowCount(), 0);  // on their way out
    f.realSeconds(0.6);
    EXPECT_FALSE(store->isWaiting);
    EXPECT_EQ(store->itemsRoot->gameObject().children().size(), 0u);
}

// On each screen the title, the corner buttons, the tabs and the list are on
// screen, apart and inside the panel, a row as many reference units tall as
// upright; lying, a row's BUY and the close button take taps.
TEST(Store, LaysOutOnEachScreenAndTakesTapsLying) {
    using velimo_test::boundsOf;
    StoreFixture f;
    Common::setCoins(2000);
    engine::Screen::setSize(540, 960);
    f.frames(2);
    Store* store = f.open();
    const auto unit = velimo_test::pixelsPerUnit;
    auto rowRect = [&] {
        return StoreFixture::row(store, 2)
            ->gameObject()
            .GetComponent<engine::RectTransform>()
            ->screenBounds();
    };
    const float rowUnits = rowRect().height / unit({540, 960});
    for (const glm::ivec2 size : {glm::ivec2{540, 960}, glm::ivec2{960, 540},
                                  glm::ivec2{2400, 1080}, glm::ivec2{1024, 768}}) {
        engine::Screen::setSize(size.x, size.y);
        f.frames(2);
        const std::vector<velimo_test::ScreenPart> parts = {
            {"TitleText", velimo_test::inkOf("TitleText")},
            {"HomeButton", boundsOf("HomeButton")},
            {"CloseButton", boundsOf("CloseButton")},
            {"UPGRADESButton", boundsOf("UPGRADESButton")},
            {"OFFERSButton", boundsOf("OFFERSButton")},
            {"ItemsViewport", boundsOf("ItemsViewport")},
        };
        velimo_test::expectOnScreenAndApart(parts, size);
        const engine::UiRect panel = boundsOf("InsidePanel");
        for (const auto& p : parts)
            EXPECT_TRUE(velimo_test::within(p.r, panel)) << p.name << " at " << size.x;
        EXPECT_NEAR(rowRect().height / unit(size), rowUnits, 1.0f) << size.x;
    }
    engine::Screen::setSize(960, 540);
    f.frames(2);
    UpgradeItem* item = StoreFixture::row(store, 0);
    ASSERT_TRUE(item);
    f.app->tap(item->buyText->gameObject()
                   .parentObject()
                   ->GetComponent<engine::RectTransform>()
                   ->screenBounds()
                   .center());
    f.frames(2);
    EXPECT_EQ(Common::coins(), 1500);
    f.app->tap(boundsOf("CloseButton").center());
    f.frames(2);
    EXPECT_TRUE(store->isHiding);
    f.realSeconds(0.5);
    EXPECT_FALSE(Store::m_instance);
    engine::Screen::setSize(720, 1280);
}

TEST(Store, TheMenuShowsTheBalanceAfterClosing) {
    StoreFixture f;
    Common::setCoins(2000);
    auto* menu = engine::GameObject::Find("MainMenu")->GetComponent<MainMenu>();
    menu->refresh();
    Store* store = f.open();
    StoreFixture::row(store, 2)->onBuyClicked();
    // The menu behind is not told while the store is up...
    menu->coinText->setText("2000");
    store->onHomeClicked();
    // ...but as it closes.
    EXPECT_EQ(menu->coinText->text(), "1500");
    f.realSeconds(0.5);
    EXPECT_FALSE(Store::m_instance);
    // A fresh store is built from the template again, on its upgrades tab.
    Store* again = f.open();
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(StoreFixture::row(again, 2)->priceText->text(), "1500");
}

}  // namespace
