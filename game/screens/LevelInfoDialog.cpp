/*
 * Decides whether a month-end notice is due and, if so, puts it on screen. The static entry point
 * compares the days left, counted from a replaceable local date, with the rule's limit. It either
 * runs the caller's action at once or hands it to the dialog, which keeps it until the close
 * button passes it on to the hide. The dialog object is made on first need and reused while it
 * lives, so each opening sets its state anew.
 */
#include "game/screens/LevelInfoDialog.h"

#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/platform/Clock.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/online/QuorRules.h"
#include "game/profile/Lang.h"

using namespace engine;

namespace {

// Fills just the three fields that daysLeftInMonth reads, in std::tm's terms: years from 1900 and
// months from 0, so 5 March 2024 becomes 124, 2, 5.
std::tm today() {
    if (LevelInfoDialog::localDate) return LevelInfoDialog::localDate();
    const Clock::Date d = Clock::today();
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    return tm;
}

}  // namespace

int LevelInfoDialog::daysLeftInMonth(const std::tm& date) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = date.tm_year + 1900;
    // The remainder of a negative number is negative in C++, hence the added 12: -1 gives 11 and
    // 12 gives 0, so the index stays inside kDays.
    const int month = ((date.tm_mon % 12) + 12) % 12;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // On 10 February 2024 this is 28 + 1, leaving 19 days; in 2023 it leaves 18.
    const int days = kDays[month] + (month == 1 && leap ? 1 : 0);
    return days - date.tm_mday;
}

void LevelInfoDialog::buildTemplate(GameObject& root) {
    auto* dlg = root.AddComponent<LevelInfoDialog>();
    GameObject* panel = buildPopupFrame(root, *dlg, 900, 900);
    Text* title = ui::makeText(panel, "LEVEL_INFO_TITLE", UiPlace::stretch({40, 700}, {-40, -40}),
                               "", 60, TextAnchor::MiddleCenter, art::kInk);
    title->role = engine::FontRole::Display;
    ui::makeText(panel, "LEVEL_INFO_DESC", UiPlace::stretch({60, 420}, {-60, -220}), "", 44,
                 TextAnchor::MiddleCenter, art::kInk);
    GameObject* pill =
        &art::sprite(panel, "RatePill", UiPlace::center({0, -110}, {780, 150}), "Pill", art::kNavy)
             ->gameObject();
    art::icon(pill, "RateIcon", UiPlace::at({0, 0.5f}, {24, 0}, {100, 100}), "IconCoin");
    dlg->multiplierToGoldText =
        ui::makeText(pill, "MultiplierToGoldText", UiPlace::stretch({130, 0}, {-24, 0}), "", 54,
                     TextAnchor::MiddleCenter, art::kGold);
    dlg->multiplierToGoldText->bold = true;
    art::keepOnOneLine(dlg->multiplierToGoldText.get(), 36);
    Button* close = makeLabelButton(panel, "CLOSE", UiPlace::at({0.5f, 0}, {0, 60}, {500, 160}),
                                    art::kGreen, 60);
    Ref<LevelInfoDialog> self = dlg;
    close->onClick.AddListener([self] {
        if (self) self->onCloseClicked();
    });
}

LevelInfoDialog* LevelInfoDialog::getInstance() {
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        // The built-in template is registered only under its default name and only if that name is
        // free, so one registered earlier stays in use.
        if (cache->levelInfoDialogPrefab == "LevelInfoDialog" && !Templates::Has("LevelInfoDialog"))
            Templates::Register("LevelInfoDialog", buildTemplate);
        m_instance = PrefabsCache::makeScreen<LevelInfoDialog>(
            cache->levelInfoDialogPrefab, "LevelInfoDialog", ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

void LevelInfoDialog::show(const std::function<void()>& action) {
    const int daysLeft = daysLeftInMonth(today());
    // With a limit of 3, the 28th of a 31-day month leaves 3 days and shows the dialog; the 27th
    // leaves 4 and goes straight on.
    if (hasShown || QuorRules::rules().daysLeftToShowLevelInfo < daysLeft) {
        if (action) action();
        return;
    }
    // Set before the dialog is made, so a failed creation also uses up this run's offer.
    hasShown = true;
    LevelInfoDialog* d = getInstance();
    if (!d) {
        if (action) action();
        return;
    }
    d->showClass(action);
}

void LevelInfoDialog::showClass(const std::function<void()>& action) {
    resultAction = action;
    // The instance may have been hidden before, and onCloseClicked ignores taps while this flag is
    // set.
    isHiding = false;
    if (multiplierToGoldText)
        multiplierToGoldText->setText(
            Lang::getText("LEVEL_TO_COINS", {std::to_string(QuorRules::rules().multiplierToGold)}));
    Lang::executeHierarchy(gameObject());
    playShow();
}

void LevelInfoDialog::onCloseClicked() {
    if (isHiding) return;
    playHide(std::move(resultAction));
}
