/*
 * Works out which daily reward is due, pays it and shows the table of days in a popup. show() asks
 * countDay() for the position in the run of consecutive days, and showClass() maps it to a table
 * entry, pays that entry and fills the slots. Both the day and the payment are settled before the
 * panel appears, so closing it early loses nothing. An ad watched to its reward pays the same
 * entry once more. The run lives in two stored preferences, the last date and a count, which
 * countDay() alone changes here. The caller's callback is passed along until the panel closes, or
 * runs at once when there is nothing to show.
 */
#include "game/screens/DailyRewards.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/online/QuorRules.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "protocol/Messages.h"

using engine::GameObject;
using engine::Ref;
using engine::Tween;
using engine::UiPlace;
namespace ui = engine::ui;

namespace {

// An amount the rules grant; one past the server's bound (or no 32-bit integer) grants nothing.
std::int32_t intMember(const nlohmann::ordered_json& entry, const char* key) {
    std::int64_t v = 0;
    // Zero doubles as "no such reward": grant() skips it and DailyRewardItem::init() hides the
    // group for it.
    if (!protocol::readInt(entry, key, v) || v < 0 || v > protocol::kMaxGrant) return 0;
    return static_cast<std::int32_t>(v);
}

}  // namespace

// --- one day's slot -------------------------------------------------------------------------

void DailyRewardItem::init(std::int32_t _id, const std::string& _text, std::int32_t _gold,
                           std::int32_t _akbil, bool _done) {
    if (dayText) dayText->setText(_text);
    if (goldGroup) goldGroup->SetActive(_gold > 0);
    if (_gold > 0 && goldText) goldText->setText(std::to_string(_gold));
    if (akbilGroup) akbilGroup->SetActive(_akbil > 0);
    if (_akbil > 0 && akbilText) akbilText->setText(std::to_string(_akbil));
    if (!doneIcon) return;
    doneIcon->SetActive(_done);
    if (!_done) return;
    // The tick starts at nothing and grows. The delay per slot equals the 0.3 second duration, so
    // the ticks follow one another: slot 0 starts at once, slot 2 after 0.6 seconds.
    doneIcon->transform().setLocalScale({0.0f, 0.0f, 0.0f});
    Tween::scale(doneIcon.get(), {1.0f, 1.0f, 1.0f}, 0.3f)
        .setEase(engine::Ease::OutBack)
        .setDelay(static_cast<float>(_id) * 0.3f)
        .setRealTime();
}

// --- day counting ----------------------------------------------------------------------------

std::string DailyRewards::formatDate(const engine::Clock::Date& d) {
    char buf[16];
    // The zero padding matters: parseDate() expects exactly ten characters with slashes at
    // positions 2 and 5, so month 3 has to be written as 03. Change the two methods together.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month, d.day, d.year);
    return buf;
}

bool DailyRewards::parseDate(const std::string& text, engine::Clock::Date& out) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
    auto field = [&](std::size_t at, std::size_t len, int& v) {
        auto [p, ec] = std::from_chars(text.data() + at, text.data() + at + len, v);
        // from_chars stops quietly at the first character that is not part of the number, so the
        // end is checked too: "1x" reads as 1 but stops one short and is refused.
        return ec == std::errc() && p == text.data() + at + len;
    };
    engine::Clock::Date d;
    if (!field(0, 2, d.month) || !field(3, 2, d.day) || !field(6, 4, d.year)) return false;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
    // Written only once every check has passed; on failure the caller's date is untouched.
    out = d;
    return true;
}

std::int32_t DailyRewards::countDay() {
    // Returns the zero-based day of the run, or -1 when nothing is due. It also records the visit,
    // so a second call on the same day finds a difference of 0 and returns -1; call it once per
    // showing.
    const engine::Clock::Date today = engine::Clock::today();
    std::int32_t index = -1;
    engine::Clock::Date last;
    // A date this code did not write counts as no date: a fresh start of the table.
    const bool known = SecuredPlayerPrefs::HasKey(kDayKey) &&
                       parseDate(SecuredPlayerPrefs::GetString(kDayKey), last);
    if (!known) {
        // The stored count is the index the next consecutive day will get. The first visit returns
        // 0 and stores 1, the following day returns 1 and stores 2.
        SecuredPlayerPrefs::SetInt(kCountKey, 1);
        index = 0;
    } else {
        const std::int64_t days = engine::Clock::dayNumber(today) - engine::Clock::dayNumber(last);
        if (days == 1) {
            // A negative stored count is raised to 0, since a negative index would mean that
            // nothing is due.
            index = std::max<std::int32_t>(0, SecuredPlayerPrefs::GetInt(kCountKey));
            SecuredPlayerPrefs::SetInt(kCountKey, index + 1);
        } else if (days > 1) {
            // A missed day breaks the run: today is the first day again, and tomorrow will be
            // index 1.
            SecuredPlayerPrefs::SetInt(kCountKey, 1);
            index = 0;
        } else if (days < 0) {
            // The clock stands before the last visit. The index stays -1, so nothing is paid, and
            // the count of 0 makes the next consecutive day start at the first entry.
            SecuredPlayerPrefs::SetInt(kCountKey, 0);
        }
    }
    // Stored on every path, the backward clock included, so the next difference is measured from
    // today.
    SecuredPlayerPrefs::SetString(kDayKey, formatDate(today));
    return index;
}

std::int32_t DailyRewards::entryFor(std::int32_t rewardState, std::int32_t entries,
                                    bool continueAfterEnd) {
    // No entries: nothing to grant (and no modulo by zero).
    if (entries <= 0 || rewardState < 0) return -1;
    // Past the end of the table the run either stays on the last entry or wraps round. With 7
    // entries, state 9 gives entry 6 when continuing and 9 % 7 = 2 otherwise.
    if (rewardState < entries) return rewardState;
    return continueAfterEnd ? entries - 1 : rewardState % entries;
}

void DailyRewards::show(std::function<void()> _resultAction) {
    const std::int32_t index = countDay();
    // Nothing due today, so the callback runs straight away and whatever waits on it can go on.
    if (index < 0) {
        if (_resultAction) _resultAction();
        return;
    }
    AnalyticsUtils::logDailyRewardEvent(index);
    DailyRewards* panel = getInstance();
    if (!panel) {
        // The day is already recorded by now, so without a panel this day's reward is not offered
        // again; the callback still runs.
        if (_resultAction) _resultAction();
        return;
    }
    panel->showClass(index, std::move(_resultAction));
}

DailyRewards* DailyRewards::getInstance() {
    // The panel is kept between showings and made anew only when the earlier one is no longer
    // live.
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        // The built-in layout is registered only when the cache asks for it by this name and no
        // template holds the name yet, so an existing registration is kept.
        if (cache->dailyRewardsPrefab == "DailyRewards" && !engine::Templates::Has("DailyRewards"))
            engine::Templates::Register("DailyRewards", buildTemplate);
        m_instance = PrefabsCache::makeScreen<DailyRewards>(
            cache->dailyRewardsPrefab, "DailyRewards", ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

// --- the panel -----------------------------------------------------------------------------

void DailyRewards::grant(const Json& entry) {
    // Runs once from showClass() and again after an earned ad, which is how the reward doubles: an
    // entry of 100 gold adds 100 each time, 200 in all.
    const std::int32_t gold = intMember(entry, "gold");
    const std::int32_t akbil = intMember(entry, "akbil");
    if (gold > 0) UserManager::addCoin(gold, true);
    if (akbil > 0) UserManager::addAkbil(akbil);
    if (gold > 0 || akbil > 0)
        UserManager::commitWallet();  // a reward is not left to the next group
}

void DailyRewards::showClass(std::int32_t _rewardState, std::function<void()> _resultAction) {
    resultAction = std::move(_resultAction);
    isHiding = false;
    earnedRewardJson = Json();
    // Disabled before the wait starts, because waitForAd() is what enables it again. A reused
    // panel could otherwise keep the button enabled from its last showing.
    if (watchVideoButton) watchVideoButton->interactable = false;
    adWait_ = startSequence(waitForAd());

    // Stays true unless an entry is found, so a missing or malformed table, or an empty list, ends
    // in close() below.
    bool closeNow = true;
    const Json& doc = QuorRules::json();
    const auto table = doc.find("DailyRewards");
    std::int32_t shown = 0;
    if (table != doc.end() && table->is_object()) {
        const auto rewards = table->find("rewards");
        // A named local, so that list can refer to either array without copying and the reference
        // stays valid throughout the block.
        const Json empty = Json::array();
        const Json& list = rewards != table->end() && rewards->is_array() ? *rewards : empty;
        const auto cont = table->find("continueAfterEndOfDays");
        const bool continueAfterEnd =
            cont != table->end() && cont->is_boolean() && cont->get<bool>();
        const auto n = static_cast<std::int32_t>(list.size());
        const std::int32_t index = entryFor(_rewardState, n, continueAfterEnd);
        if (index >= 0) {
            closeNow = false;
            if (n > static_cast<std::int32_t>(dailyRewardItems.size()))
                engine::Log::warning("daily rewards: more days than the panel has slots");
            for (std::int32_t i = 0; i < n; ++i) {
                const Json& entry = list[static_cast<std::size_t>(i)];
                // Paid before the slot checks below, so a day beyond the panel's slots still gets
                // its reward: with 9 entries and 7 slots, index 8 is paid but not drawn.
                if (i == index) {
                    earnedRewardJson = entry;
                    grant(entry);
                }
                if (i >= static_cast<std::int32_t>(dailyRewardItems.size())) continue;
                DailyRewardItem* item = dailyRewardItems[static_cast<std::size_t>(i)].get();
                if (!item) continue;
                const std::string title =
                    entry.is_object() && entry.value("title", Json()).is_string()
                        ? Lang::getText(entry["title"].get<std::string>())
                        : std::string();
                // Ticks today and each day before it: at index 2, slots 0, 1 and 2 are marked
                // done.
                item->init(i, title, intMember(entry, "gold"), intMember(entry, "akbil"),
                           i <= index);
                if (i == index) {
                    // Has to follow init(), which writes the entry's own title into the same text.
                    if (item->dayText) item->dayText->setText(Lang::getText("TODAY"));
                    if (item->selfImage) item->selfImage->color = earnedColor;
                }
                ++shown;
            }
        }
    }
    // Slots without an entry are hidden: a table of 5 days leaves slots 5 and 6 out of a
    // seven-slot panel.
    for (std::size_t i = static_cast<std::size_t>(shown); i < dailyRewardItems.size(); ++i)
        if (dailyRewardItems[i]) dailyRewardItems[i]->gameObject().SetActive(false);

    // No word yet (offline, or not answered): no heading over an empty line.
    const bool wordKnown = Profile::current().wordOfTheDay != "notConnected";
    if (wordOfTheDayResultText) {
        wordOfTheDayResultText->setText(Lang::getText(
            Profile::current().wordSucceed ? "WORD_OF_THE_DAY_COMPLETED" : "WORD_OF_THE_DAY"));
        wordOfTheDayResultText->gameObject().SetActive(wordKnown);
    }
    if (wordOfTheDayText)
        wordOfTheDayText->setText(wordKnown ? Profile::current().wordOfTheDay : std::string());
    Lang::executeHierarchy(gameObject());

    if (closeNow) {
        // Goes through close() and not a bare return, so the ad wait is stopped and the callback
        // is passed on.
        close();
        return;
    }
    playShow();
}

engine::Sequence DailyRewards::waitForAd() {
    // Suspends until a rewarded ad is ready, then enables the button. The handle is kept in
    // adWait_ so that close() can end a wait that is still pending.
    co_await engine::WaitUntil([] { return AdsManager::isRewardedReady(); });
    if (watchVideoButton) watchVideoButton->interactable = true;
}

void DailyRewards::onWatchVideoClicked() {
    if (isHiding) return;
    // The ad reports back later, when the panel may be gone; the Ref lets the callback notice
    // that. An ad that was not earned changes nothing, so the panel stays open for another try or
    // a plain close.
    Ref<DailyRewards> self(this);
    AdsManager::showRewarded([self](bool earned) {
        if (!self || !earned) return;
        AnalyticsUtils::logSimpleEvent("dailyRewardMulitply");
        // Pays the entry kept by showClass(), not a fresh look at the table, so the second payment
        // matches the day shown.
        self->grant(self->earnedRewardJson);
        self->close();
    });
}

void DailyRewards::onCloseClicked() {
    close();
}

void DailyRewards::close() {
    // The close button and the ad's callback can both arrive here; once hiding has begun the later
    // call is ignored.
    if (isHiding) return;
    stopSequence(adWait_);
    // Taken now: the closing may not be interrupted, and what runs after it may
    // open the next screen.
    playHide(std::move(resultAction));
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    resultAction = nullptr;
}

namespace {

// Lying, the seven days share a row 1760 units wide.
constexpr float kLyingDay = 232.0f, kLyingWideDay = 296.0f, kLyingGap = 12.0f;
// Half of the 1760 row: six days of 232, six gaps of 12 and the wide day of 296 add up to 1392 +
// 72 + 296. In the 1840 wide panel that leaves 40 on each side.
constexpr float kLyingPanelHalf = 880.0f, kLyingGroupShift = 20.0f;

}  // namespace

// --- template ----------------------------------------------------------------------------------

void DailyRewards::buildTemplate(GameObject& root) {
    art::ensure();
    auto* rootRt = root.GetComponent<engine::RectTransform>();
    // A root that already has a RectTransform keeps it; only a bare one gets a new component.
    if (!rootRt) rootRt = root.AddComponent<engine::RectTransform>();
    rootRt->stretchToParent();
    auto* panel = root.AddComponent<DailyRewards>();
    panel->bgrImage = ui::makeImage(&root, "Backdrop", UiPlace::stretch(), {0, 0, 0, 0}, true);

    GameObject* inside =
        &art::sprite(&root, "Inside", UiPlace::center({0, PopupScreen::kHiddenY}, {1000, 1560}),
                     "panel", {0.1f, 0.14f, 0.27f, 1.0f})
             ->gameObject();
    inside->GetComponent<engine::Image>()->raycastTarget = true;
    panel->insideRect = inside->GetComponent<engine::RectTransform>();

    auto text = [](GameObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                   int font, engine::UiColor color, bool bold = false) {
        engine::Text* t = ui::makeText(parent, name, UiPlace::center(pos, size), "", font,
                                       engine::TextAnchor::MiddleCenter, color);
        t->bold = bold;
        return t;
    };
    text(inside, "DAILY_REWARDS", {0, 690}, {940, 110}, 72, art::kOrange)->role =
        engine::FontRole::Display;
    text(inside, "DAILY_REWARDS_INFO", {0, 600}, {940, 70}, 40, art::kMuted);

    // Days 1-6 in two rows of three, the seventh wide below them.
    for (int i = 0; i < kSlots; ++i) {
        const bool wide = i == 6;
        // Integer division picks the row and the remainder the column: i = 4 is column 1 of row 1,
        // at x = 0, y = 50.
        const glm::vec2 pos =
            wide ? glm::vec2(0, -280) : glm::vec2(-310 + 310 * (i % 3), 380 - 330 * (i / 3));
        const glm::vec2 size = wide ? glm::vec2(600, 300) : glm::vec2(290, 300);
        engine::Image* bg =
            art::sprite(inside, "Day" + std::to_string(i + 1), UiPlace::center(pos, size), "panel",
                        {0.16f, 0.22f, 0.4f, 1.0f});
        GameObject* slot = &bg->gameObject();
        auto* item = slot->AddComponent<DailyRewardItem>();
        item->selfImage = bg;
        item->dayText = text(slot, "DayText", {0, 105}, {size.x - 20, 60}, 38, art::kWhite, true);
        auto group = [&](const char* name, float y, const char* iconName, engine::UiColor color,
                         engine::Ref<engine::Text>& amount) {
            GameObject* g = ui::makeElement(slot, name, UiPlace::center({0, y}, {260, 80}));
            art::icon(g, std::string(name) + "Icon", UiPlace::center({-75, 0}, {76, 76}), iconName);
            // Stored through the reference parameter, so one call fills both the item's group and
            // its amount text.
            amount =
                ui::makeText(g, std::string(name) + "Amount", UiPlace::center({35, 0}, {150, 80}),
                             "", 48, engine::TextAnchor::MiddleLeft, color);
            amount->role = engine::FontRole::Display;
            return g;
        };
        item->goldGroup = group("Gold", 15, "IconCoin", art::kGold, item->goldText);
        item->akbilGroup = group("Akbil", -75, "IconAkbil", art::kWhite, item->akbilText);
        GameObject* tick = &art::sprite(slot, "DoneIcon", UiPlace::at({1, 0}, {-10, 10}, {78, 78}),
                                        "Disc", art::kGreen)
                                ->gameObject();
        text(tick, "Tick", {0, 2}, {78, 78}, 54, art::kWhite, true)->setText("\u2713");
        // Hidden until init() marks the day as done.
        tick->SetActive(false);
        item->doneIcon = tick;
        // Added in day order; showClass() pairs entry i of the table with item i of this list.
        panel->dailyRewardItems.push_back(item);
    }

    panel->wordOfTheDayResultText =
        text(inside, "WordOfTheDayResultText", {0, -470}, {940, 70}, 42, art::kOrange, true);
    panel->wordOfTheDayText =
        text(inside, "WordOfTheDayText", {0, -545}, {940, 80}, 58, art::kWhite, true);

    Ref<DailyRewards> ref(panel);
    engine::Button* watch = ui::makeButton(
        inside, "WatchVideoButton", UiPlace::center({-235, -675}, {450, 140}), art::kBlue, "", 40);
    art::dressButton(watch);
    art::icon(&watch->gameObject(), "VideoIcon", UiPlace::at({0, 0.5f}, {24, 4}, {96, 96}),
              "IconVideo");
    ui::makeText(&watch->gameObject(), "DOUBLE_REWARD", UiPlace::stretch({128, 0}, {-12, 0}), "",
                 40, engine::TextAnchor::MiddleCenter, art::kWhite)
        ->role = engine::FontRole::Display;
    watch->onClick.AddListener([ref] {
        // The listener holds a Ref and not a bare pointer, so a tap after the panel is gone does
        // nothing.
        if (ref) ref->onWatchVideoClicked();
    });
    panel->watchVideoButton = watch;

    engine::Button* closeButton = ui::makeButton(
        inside, kCloseButton, UiPlace::center({235, -675}, {450, 140}), art::kOrange, "", 40);
    art::dressButton(closeButton);
    ui::makeText(&closeButton->gameObject(), "CLOSE", UiPlace::stretch(), "", 50,
                 engine::TextAnchor::MiddleCenter, art::kInk)
        ->role = engine::FontRole::Display;
    closeButton->onClick.AddListener([ref] {
        if (ref) ref->onCloseClicked();
    });

    // Lying, the panel turns wide: the seven days in one row across it (the
    // seventh still the widest), the word and the buttons beneath.
    std::vector<LyingPlace> lying = {
        {"Inside", {0, 0}, {1840, 980}},
        {"Inside/DAILY_REWARDS", {0, 400}, {1600, 110}},
        {"Inside/DAILY_REWARDS_INFO", {0, 305}, {1600, 70}},
        {"Inside/WordOfTheDayResultText", {0, -165}, {1600, 70}},
        {"Inside/WordOfTheDayText", {0, -245}, {1600, 80}},
        {"Inside/WatchVideoButton", {-235, -385}},
        {"Inside/" + std::string(kCloseButton), {235, -385}},
    };
    for (int i = 0; i < kSlots; ++i) {
        // These paths repeat the object names given above; rename a slot or a child there and it
        // has to be renamed here.
        const std::string day = "Inside/Day" + std::to_string(i + 1);
        const bool wide = i == 6;
        const float width = wide ? kLyingWideDay : kLyingDay;
        // Days 1-6 start at the left edge and step by 244: centres run from -764 to 456, so the
        // sixth ends at 572. The seventh is set from the right edge at 732 and begins at 584,
        // which leaves the same gap of 12.
        const float x = wide ? kLyingPanelHalf - kLyingWideDay * 0.5f
                             : -kLyingPanelHalf + kLyingDay * 0.5f + (kLyingDay + kLyingGap) * i;
        lying.push_back({day, {x, 70}, {width, 300}});
        lying.push_back({day + "/DayText", {0, 105}, {width - 20, 60}});
        // A coin and its amount lean left: centred again in the narrower slot.
        lying.push_back({day + "/Gold", {kLyingGroupShift, 15}});
        // The icon's left edge lies 113 left of its group's centre, almost at the 116 half width
        // of a narrow slot; the shift of 20 brings it in to 93.
        lying.push_back({day + "/Akbil", {kLyingGroupShift, -75}});
    }
    orientPopup(root, *panel, lying);
}
