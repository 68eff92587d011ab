/*
 * Moves the player into the server's scoring period and pays coins for the level reached. The
 * stored period is compared with the server's, a check request fetches the level, and its answer
 * is validated before the period is adopted and marked as taken. Only then may the dialog open,
 * and it credits the coins on opening, not on closing. The caller's action travels along the whole
 * path: exits without a dialog run it at once, otherwise it waits for the close button.
 */
#include "game/screens/LevelResetDialog.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/UiArt.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/screens/LevelInfoDialog.h"
#include "protocol/Messages.h"

using namespace engine;

namespace {
// Inclusive bound: an answer of 30 is accepted, 31 is refused. It also caps the payout at 30 times
// the coin rule.
constexpr std::int32_t kTopLevel = 30;
}  // namespace

// Period 7 gives the key "7taken". The format must stay stable: with another one, periods already
// adopted would look new and could be paid again.
std::string LevelResetDialog::periodFlag(std::int32_t period) {
    return std::to_string(period) + "taken";
}

void LevelResetDialog::buildTemplate(GameObject& root) {
    auto* dlg = root.AddComponent<LevelResetDialog>();
    GameObject* panel = buildPopupFrame(root, *dlg, 900, 1100);
    Text* title = ui::makeText(panel, "LEVEL_RESET_TITLE", UiPlace::stretch({40, 900}, {-40, -40}),
                               "", 64, TextAnchor::MiddleCenter, art::kInk);
    title->role = engine::FontRole::Display;
    ui::makeText(panel, "LEVEL_RESET_DESC", UiPlace::stretch({60, 680}, {-60, -210}), "", 42,
                 TextAnchor::MiddleCenter, art::kInk);
    // The name is given to the value text and, with a suffix, to its pill and icon:
    // "GoldEarnedText" also yields "GoldEarnedTextPill" and "GoldEarnedTextIcon". The returned
    // text is kept so that showClass can fill in the number.
    auto row = [&](const char* name, const char* label, const char* iconName, float y,
                   const glm::vec4& ink) {
        GameObject* pill = &art::sprite(panel, std::string(name) + "Pill",
                                        UiPlace::center({0, y}, {720, 150}), "Pill", art::kNavy)
                                ->gameObject();
        art::icon(pill, std::string(name) + "Icon", UiPlace::at({0, 0.5f}, {24, 0}, {100, 100}),
                  iconName);
        ui::makeText(pill, label, UiPlace::stretch({140, 0}, {-230, 0}), "", 36,
                     TextAnchor::MiddleLeft, art::kMuted);
        Text* value = ui::makeText(pill, name, UiPlace::stretch({480, 0}, {-30, 0}), "", 64,
                                   TextAnchor::MiddleRight, ink);
        value->bold = true;
        return value;
    };
    dlg->multiplierText = row("MultiplierText", "LEVEL_REACHED", "IconTrophy", 20, art::kWhite);
    dlg->goldEarnedText = row("GoldEarnedText", "COINS_EARNED", "IconCoin", -160, art::kGold);
    Button* close = makeLabelButton(panel, "CLOSE", UiPlace::at({0.5f, 0}, {0, 60}, {500, 160}),
                                    art::kGreen, 60);
    // The listener holds a Ref and tests it, so a tap after the dialog is gone does nothing.
    Ref<LevelResetDialog> self = dlg;
    close->onClick.AddListener([self] {
        if (self) self->onCloseClicked();
    });
}

LevelResetDialog* LevelResetDialog::getInstance() {
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        if (cache->levelResetDialogPrefab == "LevelResetDialog" &&
            !Templates::Has("LevelResetDialog"))
            Templates::Register("LevelResetDialog", buildTemplate);
        m_instance = PrefabsCache::makeScreen<LevelResetDialog>(
            cache->levelResetDialogPrefab, "LevelResetDialog", ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

// Every test is on the flag of the server's period S: the flag of the stored
// period P exists from the first adoption on, so testing it would never let
// a later period in. With S unknown (no login) nothing is decided.
void LevelResetDialog::show(const std::function<void()>& action) {
    const std::int32_t p = Common::scorePeriod();
    const std::int32_t s = Profile::current().serverPeriod;
    auto next = [action] {
        if (action) action();
    };
    // Equal periods alone do not end the matter: without the flag the server is still asked, and
    // the level can be paid without a reset.
    if (s <= 0 || (p == s && SecuredPlayerPrefs::HasKey(periodFlag(s)))) {
        next();
        return;
    }
    // Both periods are captured by value as they stood at the request, which lets onPeriodChecked
    // notice that the profile's period has changed by the time the answer comes.
    const ResultAction checked = [p, s, action](const ServerResult& result) {
        onPeriodChecked(p, s, result, action);
    };
    if (periodCheck)
        periodCheck(checked);
    else
        DBManager::scorePeriodCheck(checked);
}

void LevelResetDialog::onPeriodChecked(std::int32_t p, std::int32_t s, const ServerResult& result,
                                       const std::function<void()>& action) {
    auto next = [action] {
        if (action) action();
    };
    // A failed request records nothing, so a later show() can ask again.
    if (!result.state) {
        next();
        return;
    }
    protocol::ScorePeriodCheckAnswer answer;
    // A level the ladder does not have is a damaged answer, not a fortune in coins.
    if (!protocol::ScorePeriodCheckAnswer::decode(result.json(), answer) || answer.multiplier < 0 ||
        answer.multiplier > kTopLevel) {
        Log::warning("scorePeriodCheck.php: the answer has no level as its multiplier");
        next();
        return;
    }
    // The range test above comes before this narrowing, so the cast cannot change the value.
    const auto m = static_cast<std::int32_t>(answer.multiplier);
    // Another check may have adopted S while this one was on its way.
    if (SecuredPlayerPrefs::HasKey(periodFlag(s)) || Profile::current().serverPeriod != s) {
        next();
        return;
    }
    // Written before the level is looked at, so a level of 0 or 1, which opens no dialog, still
    // counts as adopted and is not asked for again.
    Common::setScorePeriod(s);
    SecuredPlayerPrefs::SetInt(periodFlag(s), 1);
    Log::info("score period adopted: " + std::to_string(s) + " (was " + std::to_string(p) +
              ", level " + std::to_string(m) + ")");
    if (m <= 1) {
        next();
        return;
    }
    LevelResetDialog* d = getInstance();
    if (!d) {
        next();
        return;
    }
    // The second argument asks for a reset: going from period 4 to 5 passes true, while a first
    // adoption of the period already stored passes false.
    d->showClass(m, p != s, action);
}

// Every call credits coins, so it must run once per adopted period; the flag test in
// onPeriodChecked sees to that. Level 12 at 50 coins a level pays 600.
void LevelResetDialog::showClass(std::int32_t multiplier, bool reset,
                                 const std::function<void()>& action) {
    resultAction = action;
    isHiding = false;
    const std::int32_t coins = multiplier * QuorRules::rules().multiplierToGold;
    if (multiplierText) multiplierText->setText(std::to_string(multiplier));
    if (goldEarnedText) goldEarnedText->setText(std::to_string(coins));
    UserManager::addCoin(coins, true);
    if (reset) {
        SecuredPlayerPrefs::DeleteKey(stored_key::kMonthlyRewardsShownCount);
        Common::setScore(0);
        PlayerInfo::restartAllMissions();
        // Comes after the score and missions are reset, so texts refreshed here are not drawn from
        // the old period's values.
        UserManager::refreshTexts();
    }
    UserManager::commitWallet();  // the level's reward and the reset land together
    Lang::executeHierarchy(gameObject());
    playShow();
}

void LevelResetDialog::onCloseClicked() {
    if (isHiding) return;
    // The action is moved out to playHide; showClass stores a new one before the dialog opens
    // again.
    playHide(std::move(resultAction));
}
