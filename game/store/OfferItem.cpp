/*
 * Turns one offer from the server into a store row and handles its button. init copies the JSON,
 * reads title and amounts, takes the state from the player's stored keys and starts the picture
 * download, whose answer arrives later through a callback. A tap either runs a rewarded ad and
 * pays out when it was earned, or opens the link and leaves the row in the store's
 * validateOfferItem for the return. Server fields are read through textOf and amountOf, which turn
 * missing or wrongly typed values into an empty text or 0.
 */
#include "game/store/OfferItem.h"

#include <charconv>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Picture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PopupArt.h"
#include "game/frontend/UiArt.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/store/Store.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// Gives the empty text for a missing key and for a value that is not a string, so callers need no
// type checks. The offer itself must be an object.
std::string textOf(const Json& offer, const char* key) {
    const auto it = offer.find(key);
    return it != offer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A decimal amount; anything else, or below 0, grants nothing.
std::int32_t amountOf(const Json& offer, const char* key) {
    const std::string text = textOf(offer, key);
    std::int32_t v = 0;
    // The amount has to be a JSON string that is a number to its last character. "50" gives 50;
    // "12a" stops before the end, "-3" is negative and "99999999999" overflows, so all three give
    // 0 with a warning. An unquoted 50 reads as empty and gives 0 silently.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) {
        if (!text.empty() && text != "0")
            Log::warning("offer: \"" + std::string(key) + "\" is not a number of 0 or more");
        return 0;
    }
    return v;
}

}  // namespace

// --- server input ------------------------------------------------------------------

std::string OfferItem::refusal(const Json& offer) {
    // The object check comes first because the field lookups after it rely on it. A tag that is
    // not a string counts as missing.
    if (!offer.is_object()) return "an offer that is not an object";
    const std::string tag = textOf(offer, "offer_tag");
    if (tag.empty()) return "an offer without an \"offer_tag\"";
    if (stored_key::isGameKey(tag))
        return "an offer whose \"offer_tag\" names a key of the game: " + tag;
    return {};
}

std::string OfferItem::titleIn(const std::string& title, const std::string& lang) {
    std::string text = title;
    // Makes {'en':'Gift'} parseable. Every single quote is replaced, so the texts themselves must
    // not contain an apostrophe.
    for (char& c : text)
        if (c == '\'') c = '"';
    // With exceptions off, bad input gives a discarded value, which the next test catches along
    // with arrays and plain values.
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::warning("offer: a title that is not a JSON object");
        return {};
    }
    // Every language but "tr" falls back to "tr", and "tr" falls back to "en". A code whose value
    // is not a string is passed over like a missing one.
    const std::string other = lang == "tr" ? "en" : "tr";
    for (const std::string& code : {lang, other}) {
        const auto it = doc.find(code);
        if (it != doc.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

std::shared_ptr<Picture> OfferItem::decodePicture(const std::string& bytes, std::string* error) {
    // The same byte limit, 2 x 1048576 = 2097152, is given to the download in loadPicture; this
    // check adds the limit of 1024 on the sides.
    return Picture::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error,
                           kMaxPictureSide, kMaxPictureBytes);
}

// --- the row -------------------------------------------------------------------------

bool OfferItem::isAdOffer() const {
    // The link field doubles as the offer's kind: this fixed word in place of an address means a
    // rewarded ad.
    return textOf(json, "android_offer_link") == kAdLink;
}

std::string OfferItem::offerTag() const {
    return textOf(json, "offer_tag");
}

void OfferItem::init(const Json& offer, Store* store) {
    owner = store;
    // Kept as a copy because onClick and offerTag read the link and the tag long after init has
    // returned.
    json = offer;
    if (titleText) titleText->setText(titleIn(textOf(offer, "title"), Lang::suffix));
    coins = amountOf(offer, "coins");
    akbils = amountOf(offer, "akbils");
    const bool showCoins = coins > 0;
    // The row has room for one amount, and coins win: 0 coins and 3 akbils show "3" with the
    // second sprite, while 5 coins and 3 akbils show "5" with the coin.
    if (rewardText) rewardText->setText(std::to_string(showCoins ? coins : akbils));
    if (rewardImage) rewardImage->sprite = rewardSprites[showCoins ? 0 : 1];
    const std::string tag = offerTag();
    // Only the presence of the key counts, not its value. An offer without a tag cannot be marked
    // and stays available.
    state = !tag.empty() && SecuredPlayerPrefs::HasKey(tag) ? 1 : 0;
    // Hidden ahead of the request, since the answer's callback is what turns it on. If the
    // download or decoding fails it stays hidden and the placeholder remains visible.
    if (iconImage) iconImage->gameObject().SetActive(false);
    loadPicture(textOf(offer, "image_link"));
    setState();
}

void OfferItem::loadPicture(const std::string& url) {
    if (!UrlOpener::isOpenable(url)) {
        Log::warning("eror: the picture address is not an http or https address");
        return;
    }
    Ref<OfferItem> self = this;
    HttpClient::instance().get(
        url,
        [self](const HttpResponse& r) {
            // The row may have been destroyed while the picture was loading.
            if (!self) return;
            // Starts with the transport's error; after a successful download decodePicture can put
            // its own reason here, so the log line below serves both failures.
            std::string error = r.error;
            std::shared_ptr<Picture> picture;
            if (r.ok) picture = decodePicture(r.body, &error);
            if (!picture) {
                Log::debug("eror: " + error);
                return;
            }
            if (self->iconImage) {
                self->iconImage->picture = std::move(picture);
                self->iconImage->sprite.clear();
                self->iconImage->gameObject().SetActive(true);
            }
        },
        kMaxPictureBytes);
}

void OfferItem::setState() {
    if (buyObjects[0]) buyObjects[0]->SetActive(state == 0);
    if (buyObjects[1]) buyObjects[1]->SetActive(state == 1);
}

void OfferItem::onClick() {
    if (isAdOffer()) {
        Ref<OfferItem> self = this;
        // The state is left at 0, so an ad offer can be taken again. Both amounts are paid, also
        // the one the row does not show.
        AdsManager::showRewarded([self](bool earned) {
            if (!earned || !self) return;
            UserManager::addCoin(self->coins, true);
            UserManager::addAkbil(self->akbils);
            UserManager::commitWallet();  // a reward is not left to the next group
            if (self->owner) self->owner->hideClass();
        });
        return;
    }
    // Set before the link opens, so the store already knows the row when the player leaves. For a
    // taken row it is cleared: the link opens again, but no reward is pending.
    if (owner) owner->validateOfferItem = state == 0 ? Ref<OfferItem>(this) : Ref<OfferItem>();
    // A link that did not open sends nobody away, so it earns nothing on return.
    if (!UrlOpener::open(textOf(json, "android_offer_link")) && owner)
        owner->validateOfferItem = nullptr;
}

void OfferItem::buildTemplate(GameObject& root) {
    art::ensure();
    popupArt::ensure();
    auto* rt = root.GetComponent<RectTransform>();
    // The root may come with a rectangle of its own, which is then reused.
    if (!rt) rt = root.AddComponent<RectTransform>();
    UiPlace::at({0.5f, 1.0f}, {0, 0}, {930, 240}).applyTo(*rt);
    auto* item = root.AddComponent<OfferItem>();
    ui::makeImage(&root, "RowBackground", UiPlace::stretch(), art::kNavySolid)->sprite = "panel";
    // Until its picture arrives (or when none does) the row shows a gift symbol.
    art::icon(&root, "IconPlaceholder", UiPlace::at({0, 0.5f}, {24, 0}, {180, 180}), "IconVideo");
    // Has the same place and size as the placeholder and is added after it, so an arriving picture
    // covers the symbol.
    Image* icon =
        ui::makeImage(&root, "IconImage", UiPlace::at({0, 0.5f}, {24, 0}, {180, 180}), art::kWhite);
    item->iconImage = icon;
    item->titleText = ui::makeText(&root, "TitleText", UiPlace::stretch({230, 100}, {-290, -16}),
                                   "", 36, TextAnchor::MiddleLeft, art::kWhite);
    item->titleText->bold = true;
    GameObject* reward =
        ui::makeElement(&root, "Reward", UiPlace::stretch({230, 16}, {-290, -150}));
    item->rewardImage =
        art::icon(reward, "RewardImage", UiPlace::at({0, 0.5f}, {0, 0}, {64, 64}), "IconCoin");
    item->rewardText = ui::makeText(reward, "RewardText", UiPlace::stretch({76, 0}, {0, 0}), "0",
                                    48, TextAnchor::MiddleLeft, art::kGold);
    item->rewardText->bold = true;

    Ref<OfferItem> self = item;
    Button* take = ui::makeButton(&root, "FREE", UiPlace::at({1, 0.5f}, {-22, 0}, {250, 130}),
                                  art::kGreen, Lang::getText("FREE"), 34);
    art::dressButton(take);
    take->onClick.AddListener([self] {
        if (self) self->onClick();
    });
    if (Text* caption = take->gameObject().GetComponentInChildren<Text>())
        caption->gameObject().setName("FREE");
    // The index must equal the state value it stands for, because setState compares against 0 and
    // 1.
    item->buyObjects[0] = &take->gameObject();
    // Taken: a tick in place of the button; pressing it opens the link again.
    Button* taken = ui::makeButton(
        &root, "TakenButton", UiPlace::at({1, 0.5f}, {-22, 0}, {250, 130}), art::kNavy, "", 10);
    art::dressButton(taken);
    art::icon(&taken->gameObject(), "TakenIcon", UiPlace::center({0, 0}, {96, 96}), "IconTick");
    taken->onClick.AddListener([self] {
        if (self) self->onClick();
    });
    item->buyObjects[1] = &taken->gameObject();
    // Matches the initial state of 0 until init calls setState.
    taken->gameObject().SetActive(false);
}
