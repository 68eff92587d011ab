/*
 * Shows two panels fed by the server: a row of monthly prize pictures and a single gift earned by
 * watching a video. Both ask the server first and come into view later, so their callbacks hold
 * Refs and check that the panel still exists and is not closing. The monthly panel carries the
 * caller's next action and passes it on whether it is shown, skipped or fails. The gift panel
 * waits beside the screen until its picture has arrived, then slides in; an earned video pays the
 * gift, marks it as taken and closes the panel. Ads are reached through replaceable hooks that are
 * filled with the real ads manager at start-up.
 */
#include "game/screens/PrizePanels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/ActivityIndicator.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/online/ServerTexts.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/screens/NetCheckerDialog.h"
#include "protocol/Messages.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// Shows a downloaded picture at its pixel size, its shape kept.
void showPicture(Image* image, std::shared_ptr<const Picture> picture) {
    image->picture = std::move(picture);
    image->sprite.clear();
    // Replaces the tint the image was built with; a prize item starts as white at 8 percent
    // opacity, which would leave the picture almost invisible.
    image->color = {1, 1, 1, 1};
    image->preserveAspect = true;
    // Comes after the picture is set, since the native size is that of the picture now held.
    image->setNativeSize();
}

bool offScreenTime() {
    // The run hook may be unset, which counts as no run started.
    return (SpecialReward::runStarted && SpecialReward::runStarted()) ||
           NetCheckerDialog::isActive();
}

}  // namespace

// --- prize picture ---------------------------------------------------------------------

PrizeImageItem* PrizeImageItem::make(GameObject* parent) {
    Image* bg = ui::makeImage(parent, "PrizeImageItem", UiPlace::center({0, 0}, {900, 400}),
                              {1, 1, 1, 0.08f}, true);
    auto* item = bg->gameObject().AddComponent<PrizeImageItem>();
    item->bgrImage = bg;
    // Left without a preferred size here; init fills it in once the picture's own size is known.
    bg->gameObject().AddComponent<LayoutElement>();
    auto* button = bg->gameObject().AddComponent<Button>();
    button->targetGraphic = bg;
    Ref<PrizeImageItem> self = item;
    button->onClick.AddListener([self] {
        if (self) self->onClick();
    });
    return item;
}

void PrizeImageItem::init(const Json& _json, bool _canClick) {
    json = _json;
    canClick = _canClick;
    const std::string link = serverText::localized(json, "image_link", Lang::suffix);
    // Without a link the item stays a faint placeholder, though a tap can still open its url_link.
    if (link.empty()) return;
    Ref<PrizeImageItem> self = this;
    serverText::downloadPicture(
        link, [self](std::shared_ptr<const Picture> picture, const std::string& error) {
            if (!self) return;
            if (!picture) {
                Log::debug("eror: " + error);
                return;
            }
            Image* image = self->bgrImage.get();
            if (!image) return;
            // The size is copied out first, because the next call moves the picture away and
            // leaves this pointer null.
            const glm::vec2 size(picture->width, picture->height);
            showPicture(image, std::move(picture));
            // The row places its items by their layout element, so the picture's size has to be
            // given there as well as on the image itself.
            if (auto* layout = self->gameObject().GetComponent<LayoutElement>()) {
                layout->preferredWidth = size.x;
                layout->preferredHeight = size.y;
            }
        });
}

void PrizeImageItem::onClick() {
    if (canClick) serverText::openLink(json, "url_link", Lang::suffix);
}

// --- monthly prizes --------------------------------------------------------------------

void MonthlyRewards::buildTemplate(GameObject& root) {
    auto* panel = root.AddComponent<MonthlyRewards>();
    GameObject* inside = buildPopupFrame(root, *panel, 1000, 1500);
    Text* title =
        ui::makeText(inside, "MONTHLY_PRIZES", UiPlace::at({0.5f, 1}, {0, -90}, {900, 120}), "", 64,
                     TextAnchor::MiddleCenter, art::kInk);
    title->role = engine::FontRole::Display;
    // Leaves 50 at each side, 230 below for the close button and 200 above for the title, which is
    // 900 by 1070 in a frame of 1000 by 1500.
    GameObject* items =
        ui::makeElement(inside, "ItemsRoot", UiPlace::stretch({50, 230}, {-50, -200}));
    auto* layout = items->AddComponent<LayoutGroup>();
    layout->spacing = 24;
    layout->stretchCross = true;  // each picture centred in the row, its shape kept
    panel->itemsRoot = items->GetComponent<RectTransform>();
    Button* close = makeLabelButton(inside, "CLOSE", UiPlace::at({0.5f, 0}, {0, 100}, {500, 150}),
                                    art::kGreen, 60);
    Ref<MonthlyRewards> self = panel;
    close->onClick.AddListener([self] {
        if (self) self->onCloseClicked();
    });
}

MonthlyRewards* MonthlyRewards::getInstance() {
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        // The built-in template is registered on first need, and only if the cache names it;
        // another prefab name is passed on as it stands.
        if (cache->monthlyRewardsPrefab == "MonthlyRewards" && !Templates::Has("MonthlyRewards"))
            Templates::Register("MonthlyRewards", buildTemplate);
        m_instance = PrefabsCache::makeScreen<MonthlyRewards>(
            cache->monthlyRewardsPrefab, "MonthlyRewards", ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

void MonthlyRewards::show(const std::function<void()>& _action) {
    const std::int32_t limit = Profile::current().showMonthlyRewards;
    // The panel is skipped if it was already shown, if the profile's limit is zero or less, or if
    // the stored count has reached that limit. With a limit of 3, a stored count of 2 still shows
    // it and a count of 3 does not. A skip runs the caller's action at once, so the flow behind it
    // goes on.
    if (hasShown || limit <= 0 ||
        SecuredPlayerPrefs::GetInt(stored_key::kMonthlyRewardsShownCount) >= limit) {
        if (_action) _action();
        return;
    }
    // Set before the server answers, so a failed or empty answer also uses up this showing, while
    // the stored count stays as it was.
    hasShown = true;
    MonthlyRewards* panel = getInstance();
    if (!panel) {
        if (_action) _action();
        return;
    }
    panel->resultAction = _action;
    panel->open();
}

void MonthlyRewards::open() {
    isHiding = false;
    Lang::executeHierarchy(gameObject());
    if (bgrImage) bgrImage->color = {0, 0, 0, 0};
    // The frame waits at the hidden height while the request runs; playShow is called only after a
    // good answer.
    if (insideRect) insideRect->setAnchoredPosition({0, kHiddenY});
    ActivityIndicator::show(0);
    Ref<MonthlyRewards> self = this;
    DBManager::leaderboard([self](const ServerResult& result) {
        ActivityIndicator::hide();
        // Closed before the answer came (the panel was still off screen).
        if (!self || self->isHiding) return;
        // A failed request ends through finish, which still runs the caller's action.
        if (!result.state) return self->finish();
        const Json doc = result.json();
        self->playShow();
        Log::debug("montly rewards: " + doc.dump());
        protocol::LeaderboardAnswer board;
        protocol::LeaderboardAnswer::decode(doc, board);
        // Ending here leaves the stored count alone, so an answer without prizes does not use up
        // one of the limited showings.
        if (board.prizes.empty() || board.meetVelimo != 1) return self->finish();
        SecuredPlayerPrefs::SetInt(
            stored_key::kMonthlyRewardsShownCount,
            SecuredPlayerPrefs::GetInt(stored_key::kMonthlyRewardsShownCount) + 1);
        // Falls back to the panel itself when the template has no items root.
        GameObject* root = self->itemsRoot ? &self->itemsRoot->gameObject() : &self->gameObject();
        for (const Json& prize : board.prizes)
            if (prize.is_object()) PrizeImageItem::make(root)->init(prize, true);
    });
}

void MonthlyRewards::finish() {
    // The action is moved to a local first, so it outlives the panel and can run after Destroy.
    // The member is then set to null because a moved-from function has no defined content.
    auto next = std::move(resultAction);
    resultAction = nullptr;
    Destroy(&gameObject());
    if (next) next();
}

void MonthlyRewards::onCloseClicked() {
    if (isHiding) return;
    // Taking the action out of the member means a later finish has nothing left to run, so the
    // caller is not continued twice.
    auto next = std::move(resultAction);
    resultAction = nullptr;
    playHide(std::move(next));
}

// --- gift ------------------------------------------------------------------------------

void GiftAds::useDefaults() {
    available = [] {
        const AdsManager* ads = AdsManager::instance.get();
        // Gifts count as available only when the ads manager exists and its configuration is an
        // object with a "specialRewarded" entry.
        return ads && ads->json.is_object() && ads->json.contains("specialRewarded");
    };
    isSpecialRewardedReady = [] { return AdsManager::isSpecialRewardedReady(); };
    showRewarded = [](std::function<void(bool)> done) {
        AdsManager::showRewarded(std::move(done));
    };
    showSpecialRewarded = [](std::function<void(bool)> done) {
        AdsManager::showSpecialRewarded(std::move(done));
    };
}

namespace {
// The constructor of this one static object fills the hooks during static initialisation, so no
// start-up code has to call useDefaults.
struct GiftAdsDefaults {
    GiftAdsDefaults() { GiftAds::useDefaults(); }
} giftAdsDefaults;
}  // namespace

void SpecialReward::buildTemplate(GameObject& root) {
    art::ensure();
    auto* gift = root.AddComponent<SpecialReward>();
    fitToLandscape(root, 1100);
    // Built at kOffX, beside the screen, where init places it again; it moves to x 0 only when the
    // picture has been downloaded.
    Image* panel = ui::makeImage(&root, "GiftPanel", UiPlace::center({kOffX, 0}, {900, 1100}),
                                 {0.98f, 0.96f, 0.92f, 1.0f}, true);
    panel->sprite = "panel";
    gift->selfRect = panel->rectTransform();
    GameObject* p = &panel->gameObject();
    Text* title = ui::makeText(p, "SPECIAL_GIFT", UiPlace::at({0.5f, 1}, {0, -80}, {800, 110}), "",
                               62, TextAnchor::MiddleCenter, art::kInk);
    title->role = engine::FontRole::Display;
    gift->specialImage =
        ui::makeImage(p, "SpecialImage", UiPlace::center({0, 90}, {700, 500}), {1, 1, 1, 1});
    gift->specialImage->preserveAspect = true;
    Image* pill =
        art::sprite(p, "AmountPill", UiPlace::center({0, -200}, {520, 130}), "Pill", art::kNavy);
    gift->giftType = art::icon(&pill->gameObject(), "GiftType",
                               UiPlace::at({0, 0.5f}, {24, 0}, {90, 90}), "IconCoin");
    gift->giftAmount =
        ui::makeText(&pill->gameObject(), "GiftAmount", UiPlace::stretch({120, 0}, {-24, 0}), "0",
                     60, TextAnchor::MiddleCenter, art::kGold);
    gift->giftAmount->role = engine::FontRole::Display;
    Button* take = makeLabelButton(p, "WATCH_VIDEO", UiPlace::at({0.5f, 0}, {-190, 90}, {440, 140}),
                                   art::kGreen, 50);
    Button* close =
        makeLabelButton(p, "CLOSE", UiPlace::at({0.5f, 0}, {250, 90}, {320, 140}), art::kRed, 50);
    Ref<SpecialReward> self = gift;
    take->onClick.AddListener([self] {
        if (self) self->onTakeRewardClick();
    });
    close->onClick.AddListener([self] {
        if (self) self->close();
    });
}

SpecialReward* SpecialReward::create() {
    PrefabsCache* cache = PrefabsCache::instance();
    if (cache->specialRewardPrefab == "SpecialReward" && !Templates::Has("SpecialReward"))
        Templates::Register("SpecialReward", buildTemplate);
    SpecialReward* gift = PrefabsCache::makeScreen<SpecialReward>(
        cache->specialRewardPrefab, kObjectName, ScreenPlacement::UnderCanvas);
    // Each call makes a new panel, and this remembers just the last one. An older panel may still
    // exist, which is why hide searches by object name.
    newest_ = gift;
    return gift;
}

SpecialReward* SpecialReward::find() {
    // Kept rather than looked up by name: the capture director asks every frame.
    SpecialReward* gift = newest_.get();
    // A panel already being destroyed counts as none.
    return gift && !gift->gameObject().isDestroying() ? gift : nullptr;
}

void SpecialReward::checkAndShow() {
    if (!GiftAds::available || !GiftAds::available()) return;
    Log::debug("checkAndShow");
    // A copy of the counter marks when the request was sent. If it was 4 and hide has since raised
    // it to 5, the answer is dropped.
    const int hides = hides_;
    DBManager::specialReward([hides](const ServerResult& result) {
        // A run started, or the network went, while the answer was on its way:
        // those close the panel, so they must not meet a new one.
        if (!result.state || hides != hides_ || offScreenTime()) return;
        protocol::SpecialRewardAnswer answer;
        if (!protocol::SpecialRewardAnswer::decode(result.json(), answer)) return;
        // The answer's gift, then those of its "gifts" list (a user's own
        // and the one for everyone): the first not yet taken is offered.
        std::vector<const protocol::Gift*> offered{&answer.first};
        // These are pointers into the answer, which lives until the end of this callback and so
        // outlasts the list.
        for (const protocol::Gift& g : answer.gifts) offered.push_back(&g);
        for (const protocol::Gift* g : offered) {
            const auto id = static_cast<std::int32_t>(g->rewardId);
            const auto amount = static_cast<std::int32_t>(g->amount);
            const std::string taken = stored_key::specialRewardTaken(std::to_string(id));
            // The mere presence of the key means taken, whatever its value. If gift 7 has its key,
            // gift 9 has amount 0 and gift 12 has amount 50, gift 12 is offered.
            if (SecuredPlayerPrefs::HasKey(taken) || amount <= 0) continue;
            if (SpecialReward* gift = create())
                gift->init(g->image, amount, static_cast<std::int32_t>(g->type), id);
            // One gift per check: the loop ends here even if the panel could not be made, so the
            // ad gift below is not tried either.
            return;
        }
        // Reached only when no listed gift could be offered. The ad gift also needs a positive
        // amount, a loaded video and a clock past the waiting time set by the last earned video.
        const auto adAmount = static_cast<std::int32_t>(answer.fromAdAmount);
        if (adAmount > 0 && GiftAds::isSpecialRewardedReady && GiftAds::isSpecialRewardedReady() &&
            Time::realtimeSinceStartup() > lastSpecialVideoShown) {
            Log::debug("showFromAd");
            if (SpecialReward* gift = create())
                gift->initFromAd(answer.fromAdImage, adAmount,
                                 static_cast<std::int32_t>(answer.fromAdType));
        }
    });
}

void SpecialReward::hide() {
    // Raised even when no panel is up, so that answers still on their way are dropped when they
    // arrive.
    ++hides_;
    // Every check makes its own panel, so there may be two.
    for (GameObject* go : World::get().allObjects(false))
        if (go->name() == kObjectName && !go->isDestroying())
            if (auto* gift = go->GetComponent<SpecialReward>()) gift->close();
}

void SpecialReward::init(const std::string& _imageLink, std::int32_t _amount, std::int32_t _type,
                         std::int32_t _rewardId) {
    Lang::executeHierarchy(gameObject());
    type = _type;
    amount = _amount;
    rewardId = _rewardId;
    if (selfRect) selfRect->setAnchoredPosition({kOffX, 0});
    if (giftAmount) giftAmount->setText(std::to_string(amount));
    // Only types 0 and 1 have a sprite; the check guards the array index, and any other type keeps
    // the coin icon from the template.
    if (giftType && (type == 0 || type == 1)) giftType->sprite = giftSprites[type];
    Ref<SpecialReward> self = this;
    serverText::downloadPicture(
        _imageLink, [self](std::shared_ptr<const Picture> picture, const std::string& error) {
            // A panel closed before its picture came is already sliding out, and a slide in would
            // work against that.
            if (!self || self->closing_) return;
            if (!picture) {
                Log::debug("eror: " + error);
                // A panel without its picture is never slid in, so it is removed straight away
                // with no closing animation.
                Destroy(&self->gameObject());
                return;
            }
            if (self->specialImage) showPicture(self->specialImage.get(), std::move(picture));
            // Slides x from its present value to 0 in half a second and leaves y as it is. It runs
            // on real time, so a game time scale of 0 does not hold it.
            if (RectTransform* rt = self->selfRect.get())
                Tween::custom<float>(
                    self.get(), [rt] { return rt->anchoredPosition().x; },
                    [rt](const float& x) {
                        rt->setAnchoredPosition({x, rt->anchoredPosition().y});
                    },
                    0.0f, 0.5f)
                    .setRealTime();
        });
}

void SpecialReward::initFromAd(const std::string& _imageLink, std::int32_t _amount,
                               std::int32_t _type) {
    // The id -1 marks a gift that comes from an ad: it selects the special video and its own
    // analytics event, and no taken mark is written for it.
    init(_imageLink, _amount, _type, -1);
}

void SpecialReward::onTakeRewardClick() {
    // A second tap while the video is pending is ignored, so one panel asks for one video at a
    // time; reward clears the flag.
    if (closing_ || taking_) return;
    taking_ = true;
    Ref<SpecialReward> self = this;
    auto done = [self](bool earned) {
        if (self) self->reward(earned);
    };
    // With the chosen hook unset, the tap is treated as a video not earned, which closes the panel
    // without paying.
    const auto& show = rewardId == -1 ? GiftAds::showSpecialRewarded : GiftAds::showRewarded;
    if (show)
        show(done);
    else
        done(false);
}

void SpecialReward::reward(bool earned) {
    taking_ = false;
    if (earned) {
        AnalyticsUtils::logSimpleEvent(rewardId == -1 ? "specialRewardedFromAd"
                                                      : "specialRewarded");
        if (type == 0)
            UserManager::addCoin(amount, true);
        else if (type == 1)
            UserManager::addAkbil(amount);
        // Written only for positive ids, and before the wallet commit below so that both are saved
        // by it.
        if (rewardId > 0)
            SecuredPlayerPrefs::SetInt(stored_key::specialRewardTaken(std::to_string(rewardId)), 1);
        // The gift and its taken mark land together, at once, like every reward.
        UserManager::commitWallet();
        // Stays 0 when the rules have no such entry, and the next ad gift is then held back only
        // until the clock moves on.
        float wait = 0.0f;
        const Json& doc = QuorRules::json();
        if (const auto ads = doc.find("Ads"); ads != doc.end() && ads->is_object())
            if (const auto sr = ads->find("specialRewarded"); sr != ads->end())
                wait = static_cast<float>(protocol::readLooseInt(*sr, "waitForNextAdTime"));
        // Every earned video sets this, including one for a listed gift. Earned at 100 with a wait
        // of 30, it becomes 130, and checkAndShow offers an ad gift only once the clock is past
        // that.
        lastSpecialVideoShown = static_cast<float>(Time::realtimeSinceStartup()) + wait;
    }
    // Runs for an unearned video too; no taken mark was written then, so a later check can offer
    // the same listed gift again.
    close();
}

void SpecialReward::close() {
    if (closing_) return;
    // Set before the slide starts and not cleared again, so a tap on close and a call from hide
    // together start one slide and one Destroy.
    closing_ = true;
    RectTransform* rt = selfRect.get();
    // With nothing to slide, the panel is destroyed at once.
    if (!rt) {
        Destroy(&gameObject());
        return;
    }
    Ref<SpecialReward> self = this;
    // Slides back to kOffX on real time, and the object is destroyed only when the slide
    // completes.
    Tween::custom<float>(
        this, [rt] { return rt->anchoredPosition().x; },
        [rt](const float& x) {
            rt->setAnchoredPosition({x, rt->anchoredPosition().y});
        },
        kOffX, 0.5f)
        .setRealTime()
        .onComplete([self] {
            if (self) Destroy(&self->gameObject());
        });
}
