#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/missions/PlayerInfo.h"

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace engine

// One row of the store's upgrades tab: a power-up's name, description, six
// level cells and the coin price of its next level. Buying writes the level
// to the game data, where the power-up durations read it.
class UpgradeItem : public engine::Component {
public:
    static constexpr int kMaxLevel = PlayerInfo::kMaxUpgradeLevel;
    // Coins for the next level, indexed by the current level.
    static constexpr std::array<std::int32_t, kMaxLevel> kPrices = {500,   1500,  4000,
                                                                    10000, 30000, 60000};
    static constexpr glm::vec2 kSize{930.0f, 300.0f};
    static constexpr float kSpacing = 316.0f;  // from one row's top to the next

    // Set in the template.
    engine::Ref<engine::RectTransform> rect;
    engine::Ref<engine::Text> titleText, infoText, priceText,
        buyText;  // buyText's parent: the button
    engine::Ref<engine::Image> itemImage;
    glm::vec4 fullCellColor{0.97f, 0.65f, 0.17f, 1.0f};
    std::array<engine::Ref<engine::Image>, kMaxLevel> cells;
    std::array<std::int32_t, kMaxLevel> prices = kPrices;

    std::int32_t upgrageId = -1;
    std::int32_t level = 0;
    std::string upgradeType;  // the key under "upgrades" in the game data

    // The game-data key, title and description labels of upgrade 0..4; null
    // for any other id.
    struct Kind {
        const char* key;
        const char* title;
        const char* info;
    };
    static const Kind* kindOf(std::int32_t id);

    void init(std::int32_t id, const std::string& sprite);
    void refreshCells();
    // The buy button looks disabled while the wallet cannot pay the next
    // level (a tap still says why); it follows the wallet as it changes.
    bool affordable() const;
    void Update() override;
    void onBuyClicked();

    static void buildTemplate(engine::GameObject& root);

private:
    void showAffordable();
    glm::vec4 emptyCellColor_{0.0f};
    std::int32_t shownCoins_ = -1;
};
