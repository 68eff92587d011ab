/*
 * Drives a single upgrade row from the saved game data to its look and back. init turns the id
 * into a game-data key, and refreshCells reads the level under that key, fills the cells and shows
 * the next price. Update compares the wallet with the last balance drawn and recolours the row
 * when they differ. A purchase takes the coins, stores the new level and then calls refreshCells,
 * so the row shows what was stored, not a guess.
 */
#include "game/store/UpgradeItem.h"

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/UiArt.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/UserManager.h"

using namespace engine;

namespace {

// Shared by the read in refreshCells and the write in onBuyClicked, which must use the same
// section.
constexpr const char* kUpgrades = "upgrades";

// The position in this table is the upgrade's id. The first string is the key levels are saved
// under, so changing one cuts the row off from levels already stored.
const UpgradeItem::Kind kKinds[] = {
    {"shield", "HELMET", "HELMET_INFO"},
    {"super_jump", "SUPER_JUMP", "SUPER_JUMP_INFO"},
    {"double_score", "DOUBLE_SCORE", "DOUBLE_SCORE_INFO"},
    {"magnet", "MAGNET", "MAGNET_INFO"},
    {"cloak", "CLOAK", "CLOAK_INFO"},
};

// Finds the button through its caption, so the caption must remain a direct child of the button.
GameObject* buyButtonOf(const Ref<Text>& caption) {
    return caption ? caption->gameObject().parentObject() : nullptr;
}

}  // namespace

const UpgradeItem::Kind* UpgradeItem::kindOf(std::int32_t id) {
    if (id < 0 || id >= static_cast<std::int32_t>(std::size(kKinds))) return nullptr;
    return &kKinds[id];
}

void UpgradeItem::init(std::int32_t id, const std::string& sprite) {
    upgrageId = id;
    if (itemImage) itemImage->sprite = sprite;
    // An id outside the table leaves upgradeType empty on a new row; the level then reads as 0 and
    // onBuyClicked refuses to sell.
    if (const Kind* kind = kindOf(id)) {
        upgradeType = kind->key;
        if (titleText) titleText->setText(Lang::getText(kind->title));
        if (infoText) infoText->setText(Lang::getText(kind->info));
    }
    // Needs upgradeType, so it has to follow the lookup above.
    refreshCells();
    // Rows pop in one after the other.
    transform().setLocalScale(glm::vec3(0.0f));
    // OutBack goes slightly past full size before settling. Real time lets the row appear even
    // when game time is stopped.
    Tween::scale(&gameObject(), glm::vec3(1.0f), 0.4f).setEase(Ease::OutBack).setRealTime();
}

void UpgradeItem::refreshCells() {
    level = upgradeType.empty() ? 0 : std::max(0, UserManager::getGameData(kUpgrades, upgradeType));
    if (buyText) buyText->setText(Lang::getText("BUY"));
    for (int i = 0; i < kMaxLevel; ++i)
        if (cells[i]) cells[i]->color = i < level ? fullCellColor : emptyCellColor_;
    GameObject* button = buyButtonOf(buyText);
    // Returns before prices[level] is read, as the last valid index is kMaxLevel - 1.
    if (level >= kMaxLevel) {
        if (button) button->SetActive(false);
        if (priceText) priceText->gameObject().SetActive(false);
        return;
    }
    if (button) button->SetActive(true);
    if (priceText) {
        priceText->gameObject().SetActive(true);
        // At level 2 this shows prices[2], 4000, the cost of reaching level 3.
        priceText->setText(std::to_string(prices[level]));
    }
    showAffordable();
}

bool UpgradeItem::affordable() const {
    // The level test comes first and guards the index. At level 3 the price is 10000, so 9999
    // coins give false and 10000 give true.
    return level < kMaxLevel && Common::coins() >= prices[std::max(0, level)];
}

void UpgradeItem::showAffordable() {
    // Remembers the balance these colours stand for, so Update stays idle until it changes.
    shownCoins_ = Common::coins();
    const bool can = affordable();
    // Changes the colour but does not disable the button, so taps still reach onBuyClicked.
    if (GameObject* button = buyButtonOf(buyText))
        if (auto* b = button->GetComponent<Button>())
            b->normalColor = can ? UiColor{1, 1, 1, 1} : UiColor{0.5f, 0.5f, 0.5f, 0.8f};
    if (buyText) buyText->setAlpha(can ? 1.0f : 0.6f);
    if (priceText) priceText->color = can ? art::kGold : UiColor{0.95f, 0.45f, 0.4f, 1.0f};
}

void UpgradeItem::Update() {
    // Also catches coins spent or earned elsewhere, such as a purchase in another row.
    if (Common::coins() != shownCoins_) showAffordable();
}

void UpgradeItem::onBuyClicked() {
    if (level >= kMaxLevel) {
        MessageDialog::show(Lang::getText("YOU_HAVE_REACHED_THE_MAXIMUM_LEVEL_OF_THIS_UPGRADE"),
                            Lang::getText("OK"), "", "");
        return;
    }
    // A level stored out of range (below 0) reads as 0 above, so the index holds.
    const std::int32_t price = prices[level];
    // Leaves before anything is changed when the row has no key or the wallet check fails.
    if (upgradeType.empty() || !UserManager::checkCoin(price)) return;
    UserManager::addCoin(-price, true);
    PlayerInfo::addToMissionData(MissionType::spendCoins, price);
    // From level 1 the purchase takes 1500 coins, adds 1500 to the spending mission and stores
    // level 2. refreshCells must come after this line, since it reads the level back.
    UserManager::setGameData(kUpgrades, upgradeType, level + 1);
    UserManager::commitWallet();  // the price and the level land together, at once
    refreshCells();
}

void UpgradeItem::buildTemplate(GameObject& root) {
    art::ensure();
    auto* rt = root.GetComponent<RectTransform>();
    if (!rt) rt = root.AddComponent<RectTransform>();
    UiPlace::at({0.5f, 1.0f}, {0, 0}, kSize).applyTo(*rt);
    auto* item = root.AddComponent<UpgradeItem>();
    item->rect = rt;
    ui::makeImage(&root, "RowBackground", UiPlace::stretch(), art::kNavySolid)->sprite = "panel";
    item->itemImage = art::icon(&root, "ItemImage", UiPlace::at({0, 0.5f}, {24, 10}, {190, 190}),
                                "PowerUpShield");
    item->titleText = ui::makeText(&root, "TitleText", UiPlace::at({0, 1}, {240, -18}, {420, 64}),
                                   "", 46, TextAnchor::MiddleLeft, art::kGold);
    item->titleText->bold = true;
    // The description keeps clear of the price and button column on the right.
    item->infoText = ui::makeText(&root, "InfoText", UiPlace::at({0, 1}, {240, -84}, {390, 120}),
                                  "", 26, TextAnchor::UpperLeft, art::kMuted);
    const UiColor empty{1.0f, 1.0f, 1.0f, 0.18f};
    // Kept so that refreshCells can paint unfilled cells in the colour they were built with.
    item->emptyCellColor_ = empty;
    for (int i = 0; i < kMaxLevel; ++i) {
        // Steps of 62 with cells 52 wide leave gaps of 10; six cells stand at x = 240 to 550.
        Image* cell = ui::makeImage(&root, "Cell" + std::to_string(i + 1),
                                    UiPlace::at({0, 0}, {240.0f + 62.0f * i, 30}, {52, 52}), empty);
        cell->sprite = "panel";
        item->cells[i] = cell;
    }
    Ref<UpgradeItem> self = item;
    Button* buy = ui::makeButton(&root, "BuyButton", UiPlace::at({1, 0}, {-22, 22}, {270, 130}),
                                 art::kGreen, "BUY", 40);
    art::dressButton(buy);
    buy->onClick.AddListener([self] {
        if (self) self->onBuyClicked();
    });
    // Picks up the caption that makeButton created for the "BUY" label; refreshCells later sets
    // its translated text.
    item->buyText = buy->gameObject().GetComponentInChildren<Text>();
    item->buyText->gameObject().setName("BuyText");
    // The price sits above the button, with the coin symbol.
    GameObject* price = ui::makeElement(&root, "Price", UiPlace::at({1, 0}, {-22, 160}, {270, 64}));
    art::icon(price, "PriceCoin", UiPlace::at({0, 0.5f}, {30, 0}, {56, 56}), "IconCoin");
    item->priceText = ui::makeText(price, "PriceText", UiPlace::stretch({96, 0}, {0, 0}), "", 44,
                                   TextAnchor::MiddleLeft, art::kGold);
    item->priceText->bold = true;
}
