/*
 * Runs the skin picker: swipes move skinIndex, the camera slides along the row of models, and
 * buying or selecting ends in loading the game scene. A move goes through two steps,
 * FocusSkinStart for the texts and buttons as the camera sets off and FocusSkin for the model, the
 * dots and the final camera position. IsSkinSelected is the latch that shuts out further input
 * once a scene load has begun. The small character class at the end plays a random animation on
 * every second call of its counter.
 */
#include "game/store/SkinsMenu.h"

#include <algorithm>
#include <cstdlib>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/input/Intents.h"
#include "engine/platform/Random.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/SceneTransition.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"

using namespace engine;

namespace {

GameObject* mainCamera() {
    return GameObject::FindWithTag("MainCamera");
}

}  // namespace

std::int32_t SkinsMenu::dedePrice() {
    // A document without a price keeps the skin unbuyable (INT32_MAX).
    return QuorRules::rules().dedePrice;
}

bool SkinsMenu::grandpaOwned() {
    return UserManager::getGameData("permanentProducts", "grandpa") == 1;
}

void SkinsMenu::Start() {
    // The position is the skin's index: the first skin has no price text, the second carries the
    // price from the rules.
    skinCosts = {"", std::to_string(dedePrice())};
    skinIndex = SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
    // A stored index with no model (damaged or from another build) shows the first skin.
    if (skinIndex < 0 || skinIndex >= static_cast<std::int32_t>(skins.size())) skinIndex = 0;
    // The order matters: the label pass runs before FocusSkinStart, so the name and description of
    // the focused skin are written last and stand.
    FocusSkin();
    Lang::executeHierarchy(gameObject());
    // The labels follow the skin in focus from the start, also when it is not the first.
    FocusSkinStart();
    IsSkinSelected = false;
}

void SkinsMenu::Update() {
    if (IsSkinSelected) return;
    // One skin per gesture.
    for (const engine::Intent intent : engine::Intents::get().frame()) {
        // Intents are handled in order, and after a lane change the others are ignored until a
        // release. LaneLeft, LaneLeft, Release, LaneLeft within one frame therefore moves two
        // skins and not three.
        if (intent == engine::Intent::Release) swiped_ = false;
        if (swiped_ || (intent != engine::Intent::LaneLeft && intent != engine::Intent::LaneRight))
            continue;
        swiped_ = true;
        if (intent == engine::Intent::LaneLeft)
            SwipeLeft();
        else
            SwipeRight();
    }
}

void SkinsMenu::SwipeLeft() {
    // Swiping left brings in the next skin, as if the row were pulled along with the finger.
    move(+1);
}

void SkinsMenu::SwipeRight() {
    move(-1);
}

void SkinsMenu::move(int step) {
    const int next = skinIndex + step;
    // The row does not wrap: a swipe beyond the first or last model changes nothing.
    if (next < 0 || next >= static_cast<int>(skins.size())) return;
    skinIndex = next;
    GameObject* cam = mainCamera();
    // Without a camera there is no tween to call the two steps, so they are run directly.
    if (!cam) {
        FocusSkinStart();
        FocusSkin();
        return;
    }
    // Past the target first, then back onto it: the stage seems to swing.
    const float x = static_cast<float>(skinIndex) * kSkinSpacing + (step > 0 ? -5.0f : 5.0f);
    // The tween can outlive the menu, so its callbacks test this Ref first.
    Ref<SkinsMenu> self = this;
    // skinIndex has already changed at this point. A second swipe during the slide continues from
    // the new index, and the callbacks show whichever index is current when they run.
    Tween::moveX(cam, x, kMoveSeconds)
        .onStart([self] {
            if (self) self->FocusSkinStart();
        })
        .onComplete([self] {
            if (self) self->FocusSkin();
        });
}

void SkinsMenu::FocusSkinStart() {
    // Checked against kSkins, the table of texts, and not against the models in skins, since the
    // two lists are separate and may differ in length.
    if (skinIndex < 0 || skinIndex >= static_cast<std::int32_t>(kSkins.size())) return;
    const Skin& s = kSkins[skinIndex];
    if (skinNameText) skinNameText->setText(Lang::getText(s.name));
    if (skinDescText) skinDescText->setText(Lang::getText(s.description));
    // The first skin can always be selected and the second only once owned; any further index
    // would keep the button hidden until a rule is added here.
    if (selectButton) selectButton->SetActive(skinIndex == 0 || (skinIndex == 1 && grandpaOwned()));
    if (skinCostText && skinIndex < static_cast<std::int32_t>(skinCosts.size()))
        skinCostText->setText(skinCosts[skinIndex]);
}

void SkinsMenu::FocusSkin() {
    // Everything is switched off before one entry is switched on, so the previous index need not
    // be known. The dots below work the same way.
    for (auto& s : skins)
        if (s) s->SetActive(false);
    if (skinIndex >= 0 && skinIndex < static_cast<std::int32_t>(skins.size()) && skins[skinIndex])
        skins[skinIndex]->SetActive(true);
    for (auto& dot : baloncuklar)
        if (dot) dot->color = kDotColor;
    if (skinIndex >= 0 && skinIndex < static_cast<std::int32_t>(baloncuklar.size()) &&
        baloncuklar[skinIndex])
        baloncuklar[skinIndex]->color = kFocusDotColor;
    // Brings the camera to the exact place of the skin, index times spacing, after the offset that
    // move() aimed for.
    if (GameObject* cam = mainCamera())
        Tween::moveX(cam, static_cast<float>(skinIndex) * kSkinSpacing, kMoveSeconds);
}

void SkinsMenu::OnBuySkinButtonClicked() {
    // An index without an entry in skinCosts has no price to show, so no purchase is offered.
    if (IsSkinSelected || skinIndex < 0 || skinIndex >= static_cast<std::int32_t>(skinCosts.size()))
        return;
    Ref<SkinsMenu> self = this;
    MessageDialog::show(
        Lang::getText("ARE_YOU_SURE_DO_YOU_WANT_TO_BUY_THIS_COSTUME", {skinCosts[skinIndex]}),
        Lang::getText("YES"), Lang::getText("NO"), "")
        ->onOkSelected([self] {
            if (self) self->buyConfirmed();
        });
}

void SkinsMenu::buyConfirmed() {
    // Read once, so the check, the deduction and the mission count use the same figure. With too
    // few coins the method returns before anything has changed.
    const std::int32_t price = dedePrice();
    if (!UserManager::checkCoin(price)) return;
    UserManager::addCoin(-price, true);
    PlayerInfo::addToMissionData(MissionType::spendCoins, price);
    UserManager::setGameData("permanentProducts", "grandpa", 1);
    UserManager::commitWallet();  // the price and the skin land together, at once
    if (selectButton) selectButton->SetActive(true);
    AnalyticsUtils::logSimpleEvent("dede");
    // A purchase also selects the skin and leaves for the game, so this comes last, after the
    // wallet is committed.
    OnSelectSkinButtonClicked();
}

void SkinsMenu::OnSelectSkinButtonClicked() {
    if (IsSkinSelected) return;
    IsSkinSelected = true;
    // Written in two places: the mission progress for the running game and the stored key that
    // Start reads when the menu opens next time.
    MissionProgress::current().selectedSkinIndex = skinIndex;
    SecuredPlayerPrefs::SetInt(stored_key::kSelectedSkin, skinIndex);
    SceneTransition::LoadScene(scene_name::kGame, false);
}

void SkinsMenu::OnBackButtonClicked() {
    if (IsSkinSelected) return;
    // Sets the latch but stores nothing, so the skin selected earlier stays in force whatever was
    // in focus.
    IsSkinSelected = true;
    SceneTransition::LoadScene(scene_name::kGame, false);
}

// --- the character on the stage -----------------------------------------------------------

void SkinMenuVelimo::Awake() {
    animator = gameObject().GetComponent<Animator>();
}

void SkinMenuVelimo::IncrementCounter() {
    // The old value is compared before the increment: the first call sees 0 and returns, the
    // second sees 1, resets the counter and plays.
    if (counter++ != 1) return;
    counter = 0;
    // pick is used as an index without a check, so anims needs at least one entry.
    const int pick = Random::global().range(0, static_cast<int>(anims.size()));
    if (animator) animator->SetTrigger(anims[pick]);
}
