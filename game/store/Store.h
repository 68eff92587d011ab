#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "game/frontend/PopupScreen.h"

namespace engine {
class GameObject;
class RectTransform;
class Text;
}  // namespace engine
struct ServerResult;
class OfferItem;

// The store: two tabs sharing one scrolling list, "upgrades" (coins buy
// power-up levels, UpgradeItem) and "offers" (free rewards the game server
// announces, OfferItem). Building a tab first folds the old rows away; while
// it builds (isWaiting) the tab buttons are ignored. Everything runs on real
// time. Closing refreshes the balances on screen.
//
// A link offer's reward is granted when the app comes back to the
// foreground after the link was opened (OnApplicationPause), once.
class Store : public PopupScreen {
public:
    static inline engine::Ref<Store> m_instance;

    static constexpr float kRowOutY = 1200.0f;  // where a cleared row flies to
    static constexpr float kRowInterval = 0.15f;

    // Set in the template.
    std::string upgradeItemPrefab = "UpgradeItem";
    std::string offerItemPrefab = "OfferItem";
    engine::Ref<engine::RectTransform> itemsRoot;
    std::array<std::string, 5> upgradeSprites;
    engine::Ref<engine::Text> titleText;  // its parent is the title's container

    bool isWaiting = false;
    engine::Ref<OfferItem> validateOfferItem;
    std::string menuState;
    nlohmann::ordered_json json;  // the last offers reply

    static void show();
    static Store* getInstance();
    void showClass();

    void onUpgradesClicked();
    void onOffersClicked();
    void onCloseClicked();
    void onHomeClicked();
    void hideClass();

    // Clears the list with an animation; how long it takes, in seconds.
    float removeItems();

    // The offers reply: rows for the offers that can be taken now.
    void offersResult(const ServerResult& result);

    // A pending link offer is granted on the return to the game.
    void OnApplicationPause(bool paused) override;

    // The rows now in the list (not those on their way out).
    int rowCount() const;
    // Places the rows one under the other upright, in two columns lying
    // (the screen's width holds two rows at their upright size).
    void layOutRows();
    void setLying(bool lying);
    bool lying() const { return lying_; }

    static void buildTemplate(engine::GameObject& root);

private:
    engine::Sequence tabStart(std::string tab, const char* titleLabel);
    engine::Sequence buildUpgrades();
    engine::Sequence buildOffers();
    void addOfferRow(const nlohmann::ordered_json& offer);
    engine::GameObject* titleContainer() const;

    // Only the reply to the latest offers request fills the list, and only
    // while the offers tab is up.
    std::uint64_t offersRequest_ = 0;
    std::vector<engine::Ref<engine::GameObject>> leaving_;  // rows flying out
    bool lying_ = false;
};
