/*
 * Puts one store screen together on first use and fills its single list with either upgrade rows
 * or offer rows. A tab switch runs as a sequence: tabStart raises isWaiting, records the tab in
 * menuState and waits while the old rows fly out, then the tab's builder takes over. Upgrade rows
 * are made one by one within that sequence, while offer rows arrive later through a server
 * callback that checks the request number and menuState first. Old and new rows can share the
 * parent for a moment, so counting and placing skip the rows listed in leaving_. The reward of a
 * link offer is paid from the pause callback, outside this flow.
 */
#include "game/store/Store.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PopupArt.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/online/DBManager.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/store/OfferItem.h"
#include "game/store/UpgradeItem.h"
#include "protocol/Messages.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// At the foot of a scrolling list: a fade and a bobbing arrow while rows lie
// below the view, so the list reads as one that scrolls.
class ScrollCue : public engine::Component {
public:
    engine::Ref<ScrollList> list;
    engine::Ref<GameObject> cue;
    engine::Ref<RectTransform> arrow;

    // Runs on the viewport's object, not on the cue, so hiding the cue leaves the object doing the
    // check untouched.
    void LateUpdate() override {
        const ScrollList* l = list.get();
        if (!l || !cue) return;
        const auto* view = l->gameObject().GetComponent<RectTransform>();
        const RectTransform* content = l->content.get();
        bool more = false;
        if (view && content) {
            const float tall = content->sizeDelta().y;
            // The content must be over one unit taller than the view, and the scroll position
            // above 0.02, so rounding at either limit does not leave a cue with nothing below it.
            more = tall > view->rect().height + 1.0f && l->verticalNormalizedPosition() > 0.02f;
        }
        if (cue->activeSelf() != more) cue->SetActive(more);
        if (more && arrow) {
            // Unscaled time keeps the arrow moving while the game's clock is stopped. It swings 10
            // units around its resting height of 24, so between 14 and 34, about once in 1.6
            // seconds.
            const float t = static_cast<float>(engine::Time::unscaledTime());
            arrow->setAnchoredPosition({0.0f, 24.0f + 10.0f * std::sin(t * 4.0f)});
        }
    }
};

void addScrollCue(GameObject& view, ScrollList& list) {
    GameObject* cue = ui::makeElement(&view, "ScrollCue", UiPlace::stretch());
    art::sprite(cue, "ScrollFade", {{0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 90}, {0, 180}}, "Fade",
                {0.09f, 0.13f, 0.24f, 0.35f})
        ->rectTransform()
        ->setRotationZ(180.0f);
    engine::Image* disc = art::sprite(
        cue, "ScrollArrow", UiPlace::at({0.5f, 0}, {0, 24}, {120, 120}), "Disc", art::kNavySolid);
    art::icon(&disc->gameObject(), "ScrollArrowIcon", UiPlace::center({0, 0}, {84, 84}),
              "HintArrow")
        ->rectTransform()
        ->setRotationZ(180.0f);
    // The moving part is the whole disc; the icon is its child and travels with it.
    engine::Image* arrow = disc;
    auto* c = view.AddComponent<ScrollCue>();
    c->list = &list;
    c->cue = cue;
    c->arrow = arrow->rectTransform();
}

constexpr const char* kUpgradesTab = "upgrades";
constexpr const char* kOffersTab = "offers";
constexpr float kOfferRowHeight = 240.0f;
constexpr float kOfferSpacing = 256.0f;
// Lying: the gap between the two columns.
constexpr float kColumnGap = 20.0f;

// Can run again when the screen has to be rebuilt, hence the Has checks before each registration.
void registerTemplates() {
    if (!Templates::Has("Store")) Templates::Register("Store", Store::buildTemplate);
    if (!Templates::Has("UpgradeItem"))
        Templates::Register("UpgradeItem", UpgradeItem::buildTemplate);
    if (!Templates::Has("OfferItem")) Templates::Register("OfferItem", OfferItem::buildTemplate);
}

// Makes a row from a template as the last child of the list.
GameObject* makeRow(const std::string& prefab, RectTransform& parent) {
    return Templates::Instantiate(prefab, &parent.transform());
}

// Getter and setter both hold a Ref, so a row destroyed in mid-flight reads as 0 and is no longer
// written to. The x is read afresh at each step, which leaves the row in its column.
TweenHandle anchoredYTo(RectTransform* rt, float y, float seconds) {
    Ref<RectTransform> ref = rt;
    return Tween::custom<float>(
               rt, [ref] { return ref ? ref->anchoredPosition().y : 0.0f; },
               [ref](const float& v) {
                   if (ref) ref->setAnchoredPosition({ref->anchoredPosition().x, v});
               },
               y, seconds)
        .setRealTime();
}

}  // namespace

// --- showing and closing ----------------------------------------------------------------

Store* Store::getInstance() {
    // A stored instance that is no longer live is replaced by a new screen. The templates must be
    // registered before makeScreen asks for "Store".
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        registerTemplates();
        m_instance = PrefabsCache::makeScreen<Store>(cache->storePrefab, "Store",
                                                     ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

void Store::show() {
    if (Store* store = getInstance()) store->showClass();
}

// Opens on the upgrades whatever tab was up last, because it starts the builder directly instead
// of going through onUpgradesClicked, which would ignore a tab already in menuState.
void Store::showClass() {
    isHiding = false;
    Lang::executeHierarchy(gameObject());
    startSequence(buildUpgrades());
    playShow();
}

void Store::onCloseClicked() {
    hideClass();
}
void Store::onHomeClicked() {
    hideClass();
}

void Store::hideClass() {
    if (isHiding) return;
    // The menu behind shows what was spent here.
    UserManager::refreshTexts();
    // An offers request may still be out when the player closes the store, so its indicator is
    // taken down with the screen.
    ActivityIndicator::hide();
    playHide(nullptr);
}

// --- tabs ---------------------------------------------------------------------------------

void Store::onUpgradesClicked() {
    // isWaiting keeps a second build from starting while one is adding rows; the menuState test
    // makes a tap on the open tab do nothing.
    if (isWaiting || menuState == kUpgradesTab) return;
    startSequence(buildUpgrades());
}

void Store::onOffersClicked() {
    if (isWaiting || menuState == kOffersTab) return;
    startSequence(buildOffers());
}

GameObject* Store::titleContainer() const {
    return titleText ? titleText->gameObject().parentObject() : nullptr;
}

// A row on its way out remains a child until its tween ends, so the number of children alone would
// be too high.
int Store::rowCount() const {
    if (!itemsRoot) return 0;
    int n = 0;
    for (const auto& child : itemsRoot->gameObject().children()) {
        const bool leaving = std::any_of(leaving_.begin(), leaving_.end(),
                                         [&](const auto& r) { return r.get() == child.get(); });
        if (!child->isDestroying() && !leaving) ++n;
    }
    return n;
}

// Returns 0 for an empty list, so the first build does not wait. Otherwise the result equals the
// length of the tweens started here; change the two together, since tabStart waits exactly this
// long before new rows come in.
float Store::removeItems() {
    if (!itemsRoot || rowCount() == 0) return 0.0f;
    // Rows from earlier clearings have been destroyed by now and their Refs are empty; dropping
    // them keeps the list from growing with each tab switch.
    std::erase_if(leaving_, [](const Ref<GameObject>& r) { return !r; });
    if (GameObject* title = titleContainer())
        Tween::scale(title, glm::vec3(1.0f, 0.0f, 1.0f), 0.3f).setRealTime();
    for (const auto& child : itemsRoot->gameObject().children()) {
        if (child->isDestroying()) continue;
        auto* rt = child->GetComponent<RectTransform>();
        // Without a RectTransform there is no position to animate, so such a child is destroyed
        // straight away.
        if (!rt) {
            Destroy(child.get());
            continue;
        }
        Ref<GameObject> row = child.get();
        // From here on rowCount and layOutRows pass over this row, and the tween alone decides
        // where it is.
        leaving_.push_back(row);
        anchoredYTo(rt, kRowOutY, 0.3f).onComplete([row] {
            if (row) Destroy(row.get());
        });
    }
    return 0.3f;
}

// Safe to repeat after any change, since it works out positions and content size from the current
// children. Example with five upgrade rows: upright, the last sits at y = -1264 and the content is
// 4 * 316 + 300 = 1564 tall; lying, they make three lines and 2 * 316 + 300 = 932.
void Store::layOutRows() {
    if (!itemsRoot) return;
    const bool offers = menuState == kOffersTab;
    const float spacing = offers ? kOfferSpacing : UpgradeItem::kSpacing;
    const float height = offers ? kOfferRowHeight : UpgradeItem::kSize.y;
    const int columns = lying_ ? 2 : 1;
    // Distance from the centre to the middle of a column: 465 + 10 = 475, so the columns stand at
    // x = -475 and 475 with the 20 unit gap between them.
    const float half = 0.5f * UpgradeItem::kSize.x + 0.5f * kColumnGap;
    int i = 0;
    for (const auto& child : itemsRoot->gameObject().children()) {
        const bool leaving = std::any_of(leaving_.begin(), leaving_.end(),
                                         [&](const auto& r) { return r.get() == child.get(); });
        auto* rt = child->GetComponent<RectTransform>();
        // Skipped children do not advance i, so the remaining rows close up without holes.
        if (child->isDestroying() || leaving || !rt) continue;
        const float x = columns == 1 ? 0.0f : (i % 2 == 0 ? -half : half);
        rt->setAnchoredPosition({x, -spacing * static_cast<float>(i / columns)});
        ++i;
    }
    // Rounds up so that an odd last row still gets its line; with no rows it is 0 and the height
    // below becomes 0 instead of negative.
    const int lines = (i + columns - 1) / columns;
    itemsRoot->setSizeDelta({columns * UpgradeItem::kSize.x + (columns - 1) * kColumnGap,
                             lines > 0 ? spacing * static_cast<float>(lines - 1) + height : 0.0f});
}

void Store::setLying(bool lying) {
    lying_ = lying;
    layOutRows();
}

// The tab name is taken by value because the sequence outlives the call that started it. menuState
// changes before the wait, so an offers reply that comes in during the animation already sees the
// new tab.
Sequence Store::tabStart(std::string tab, const char* titleLabel) {
    isWaiting = true;
    menuState = tab;
    co_await Common::WaitForRealSeconds(removeItems());
    // The container is looked up again after the wait instead of being kept across it. The text
    // changes as the title begins to unfold, so the old label is not seen growing back.
    if (GameObject* title = titleContainer())
        Tween::scale(title, glm::vec3(1.0f), 0.3f).setRealTime();
    if (titleText) titleText->setText(Lang::getText(titleLabel));
}

Sequence Store::buildUpgrades() {
    co_await tabStart(kUpgradesTab, "POWERUPS");
    for (int i = 0; i < 5; ++i) {
        if (!itemsRoot) break;
        GameObject* go = makeRow(upgradeItemPrefab, *itemsRoot);
        UpgradeItem* row = go ? go->GetComponent<UpgradeItem>() : nullptr;
        if (row) {
            go->GetComponent<RectTransform>()->setSizeDelta(UpgradeItem::kSize);
            go->transform().setLocalScale(glm::vec3(1.0f));
            layOutRows();
            // Comes after the scale is set to 1, because init drops it to 0 and starts the row's
            // pop-in.
            row->init(i, upgradeSprites[i]);
        }
        co_await Common::WaitForRealSeconds(kRowInterval);
    }
    isWaiting = false;
}

Sequence Store::buildOffers() {
    co_await tabStart(kOffersTab, "OFFERS");
    // No offer rows exist yet, so this shrinks the content to zero height while the reply is on
    // its way.
    layOutRows();
    ActivityIndicator::show(0.0f);
    // Going from offers to upgrades and back sends requests 1 and 2; once 2 is out, reply 1 no
    // longer matches and is dropped. It leaves the indicator alone, which by then belongs to
    // request 2.
    const std::uint64_t request = ++offersRequest_;
    Ref<Store> self = this;
    DBManager::offers([self, request](const ServerResult& result) {
        if (!self) {
            ActivityIndicator::hide();
            return;
        }
        if (request != self->offersRequest_) return;  // a later request answers for the tab
        self->offersResult(result);
    });
    // Released without waiting for the reply, so a slow server does not lock the tabs;
    // offersResult therefore has to check which tab is up.
    isWaiting = false;
}

void Store::offersResult(const ServerResult& result) {
    ActivityIndicator::hide();
    // Tested before the tab, so a failed request is reported even if the player has moved on to
    // the upgrades.
    if (!result.state) {
        MessageDialog::show(Lang::getText("SERVER_DOESNT_RESPONSE"), Lang::getText("OK"), "", "");
        return;
    }
    json = result.json();
    // The player went back to the upgrades meanwhile: their rows stay alone.
    if (menuState != kOffersTab) return;
    protocol::OffersAnswer answer;
    if (!protocol::OffersAnswer::decode(json, answer)) return;
    for (const Json& offer : answer.offers) {
        // An empty string means the offer is accepted. A refused one is logged and skipped, and
        // the others still get their rows.
        if (const std::string why = OfferItem::refusal(offer); !why.empty()) {
            Log::warning("offers: refused " + why);
            continue;
        }
        // The contains test must come first: reading a missing key from a const JSON object with
        // [] is not allowed.
        const bool adOffer = offer.contains("android_offer_link") &&
                             offer["android_offer_link"] == OfferItem::kAdLink;
        if (adOffer && !AdsManager::isRewardedReady()) continue;
        addOfferRow(offer);
    }
}

void Store::addOfferRow(const Json& offer) {
    if (!itemsRoot) return;
    GameObject* go = makeRow(offerItemPrefab, *itemsRoot);
    OfferItem* row = go ? go->GetComponent<OfferItem>() : nullptr;
    if (!row) return;
    // The list lays the offers out in the reply's order.
    layOutRows();
    row->init(offer, this);
}

// --- the return to the game -----------------------------------------------------------------

void Store::OnApplicationPause(bool paused) {
    // Acts on the resume, not on the pause, and only if an offer is pending. An empty Ref, as
    // after the row was destroyed, grants nothing.
    if (paused || !validateOfferItem) return;
    OfferItem& offer = *validateOfferItem;
    // Cleared before anything is paid, so another resume finds no pending offer; the reference
    // taken above still reaches the row.
    validateOfferItem = nullptr;
    SecuredPlayerPrefs::SetInt(offer.offerTag(), 1);
    UserManager::addCoin(offer.coins, true);
    UserManager::addAkbil(offer.akbils);
    UserManager::commitWallet();  // the offer's reward and its "taken" mark, at once
    offer.state = 1;
    offer.setState();
    MessageDialog::show(Lang::getText("OFFER_SUCCEED"), Lang::getText("OK"), "", "");
}

// --- template -------------------------------------------------------------------------------

void Store::buildTemplate(GameObject& root) {
    art::ensure();
    popupArt::ensure();
    auto* store = root.AddComponent<Store>();
    // Same order as the kinds in UpgradeItem.cpp, because buildUpgrades uses one index for both;
    // reorder them together.
    store->upgradeSprites = {"PowerUpShield", "PowerUpSuperJump", "PowerUpScore", "PowerUpMagnet",
                             "PowerUpFly"};
    GameObject* panel = buildPopupPanel(root, *store, 1000, 1640);
    Ref<Store> self = store;
    // Wraps a member function as a click listener; the Ref makes a click do nothing once the store
    // is gone.
    auto bind = [self](Button* b, void (Store::*fn)()) {
        b->onClick.AddListener([self, fn] {
            if (self) (self.get()->*fn)();
        });
    };
    auto iconButton = [&](const std::string& name, const UiPlace& place, UiColor color,
                          const std::string& iconSprite) {
        Button* b = ui::makeButton(panel, name, place, color, "", 10);
        art::dressButton(b);
        art::icon(&b->gameObject(), name + "Icon", UiPlace::stretch({28, 28}, {-28, -28}),
                  iconSprite);
        return b;
    };

    GameObject* title =
        ui::makeElement(panel, "TitleContainer", UiPlace::at({0.5f, 1}, {0, -40}, {660, 110}));
    // One line between the corner buttons in either language.
    store->titleText = ui::makeText(title, "TitleText", UiPlace::stretch(), "", 56,
                                    TextAnchor::MiddleCenter, art::kInk);
    store->titleText->role = engine::FontRole::Display;
    bind(iconButton("CloseButton", UiPlace::at({1, 1}, {-30, -30}, {130, 130}), art::kRed,
                    "IconClose"),
         &Store::onCloseClicked);
    bind(iconButton("HomeButton", UiPlace::at({0, 1}, {30, -30}, {130, 130}), art::kNavySolid,
                    "IconHome"),
         &Store::onHomeClicked);

    bind(makeLabelButton(panel, "UPGRADES", UiPlace::at({0.5f, 1}, {-235, -180}, {450, 120}),
                         art::kBlue, 44),
         &Store::onUpgradesClicked);
    bind(makeLabelButton(panel, "OFFERS", UiPlace::at({0.5f, 1}, {235, -180}, {450, 120}),
                         art::kOrange, 44),
         &Store::onOffersClicked);

    // The list: a clipped viewport whose content is the rows' parent.
    Image* view = ui::makeImage(panel, "ItemsViewport", UiPlace::stretch({35, 40}, {-35, -320}),
                                {0, 0, 0, 0.0f}, true);
    // Starts with no height, since layOutRows sets it from the rows.
    GameObject* content =
        ui::makeElement(&view->gameObject(), "ItemsRoot", UiPlace::at({0.5f, 1}, {0, 0}, {930, 0}));
    store->itemsRoot = content->GetComponent<RectTransform>();
    auto* scroll = view->gameObject().AddComponent<ScrollList>();
    scroll->content = store->itemsRoot;

    // Upright or lying, a cue at the list's foot says there is more below.
    addScrollCue(view->gameObject(), *scroll);

    // Lying, the panel takes the screen's width and height: the tabs stay at
    // its top, the rows stand in two columns beneath at their upright size.
    // The list's margins narrow there so that two rows fit side by side.
    orientPopup(root, *store,
                {{"InsidePanel", {0, 0}, {1920, 1000}},
                 {"InsidePanel/ItemsViewport", {0, -140}, {-2 * kColumnGap, -360}}});
    // The handler already on the frame is copied and called first, so the panel's parts are placed
    // before the rows are laid out. Replacing it outright would lose that placement.
    if (auto* frame = root.GetComponent<engine::OrientationFrame>()) {
        auto placeParts = frame->onOrientation;
        frame->onOrientation = [placeParts, self](bool lying) {
            if (placeParts) placeParts(lying);
            if (self) self->setLying(lying);
        };
        store->setLying(frame->landscape());  // the first placement has been reported
    }
}
