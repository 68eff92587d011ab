/*
 * Runs the missions screen, which serves both as a menu page and as the pause menu of a run;
 * isPauseMenu tells the two apart. show stores that flag and opens the screen, showClass asks the
 * server for the word of the day and fills in the current level's missions, and wordResult later
 * fills in the word and starts its countdown. A skip goes from the button through a confirmation
 * to the purchase, with the price read from its label at both steps. Closing resumes a paused run,
 * or restores the run's speed when it was not paused. The countdown is a chain of one-second calls
 * held in timerTweener, which is cancelled when the screen closes.
 */
#include "game/screens/MissionsMenu.h"

#include <algorithm>
#include <charconv>

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/PopupArt.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/UiArt.h"
#include "game/missions/MissionEvents.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/DBManager.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/ServerResult.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/profile/WordOfTheDay.h"
#include "game/profile/WordTimeLeft.h"
#include "game/rewards/AdsManager.h"
#include "game/screens/Settings.h"
#include "protocol/Messages.h"

using namespace engine;

namespace {

void setShown(GameObject* go, bool shown) {
    if (go) go->SetActive(shown);
}

// The price text sits directly under its skip button, so the button is found as its parent. Moving
// the text deeper would make this return null, and finished missions would keep a live button.
Button* skipButtonOf(const Ref<Text>& price) {
    if (!price) return nullptr;
    GameObject* parent = price->gameObject().parentObject();
    return parent ? parent->GetComponent<Button>() : nullptr;
}

// A round icon button.
Button* iconButton(GameObject* parent, const std::string& name, const UiPlace& place,
                   const glm::vec4& color, const std::string& iconSprite) {
    // The caption is left empty because the icon stands for it. The inset of 28 on all sides makes
    // the icon 74 units wide in the 130 wide close button.
    Button* b = ui::makeButton(parent, name, place, color, "", 10);
    art::dressButton(b);
    art::icon(&b->gameObject(), name + "Icon", UiPlace::stretch({28, 28}, {-28, -28}), iconSprite);
    return b;
}

}  // namespace

// --- template ---------------------------------------------------------------------------

void MissionsMenu::buildTemplate(GameObject& root) {
    // Object names matter here: they are the keys by which texts left empty get their words, and
    // the paths by which the table at the end finds what to move when the screen lies. A rename
    // has to be made in both places.
    art::ensure();
    popupArt::ensure();
    auto* menu = root.AddComponent<MissionsMenu>();
    GameObject* panel = buildPopupPanel(root, *menu, 1000, 1640);
    Ref<MissionsMenu> self = menu;
    // Listeners hold a Ref and test it, so a click that arrives after the menu is gone does
    // nothing.
    auto bind = [self](Button* b, void (MissionsMenu::*fn)()) {
        b->onClick.AddListener([self, fn] {
            if (self) (self.get()->*fn)();
        });
    };

    // Left empty: showClass localises the hierarchy, and this object's name is its text key.
    Text* title = ui::makeText(panel, "MISSIONS", UiPlace::at({0.5f, 1}, {0, -40}, {700, 110}), "",
                               72, TextAnchor::MiddleCenter, art::kInk);
    title->role = engine::FontRole::Display;
    bind(iconButton(panel, "CloseButton", UiPlace::at({1, 1}, {-30, -30}, {130, 130}), art::kRed,
                    "IconClose"),
         &MissionsMenu::onCloseClicked);

    // The level and its three missions.
    GameObject* missions =
        ui::makeElement(panel, "MissionsPanel", UiPlace::at({0.5f, 1}, {0, -170}, {920, 820}));
    menu->missionsPanel = missions;
    menu->multiplierText1 =
        ui::makeText(missions, "MultiplierText1", UiPlace::at({0, 1}, {0, -10}, {200, 100}), "X1",
                     64, TextAnchor::MiddleLeft, art::kOrange);
    menu->multiplierText1->role = engine::FontRole::Display;
    menu->multiplierText2 =
        ui::makeText(missions, "MultiplierText2", UiPlace::at({1, 1}, {0, -10}, {200, 100}), "X2",
                     64, TextAnchor::MiddleRight, art::kOrange);
    menu->multiplierText2->role = engine::FontRole::Display;
    // Indexed by the number of missions met; setMissionTexts picks the sprite.
    menu->missionBarImages = {"MissionBar0", "MissionBar1", "MissionBar2"};
    menu->missionBar = art::sprite(missions, "MissionBar",
                                   UiPlace::at({0.5f, 1}, {0, -28}, {480, 64}), "MissionBar0");
    // Rows are 225 apart and 205 high, which leaves 20 between them. They start at 150, 375 and
    // 600 below the panel's top, so the last ends at 805 of 820.
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        GameObject* row =
            &art::sprite(missions, "MissionRow" + n,
                         UiPlace::at({0.5f, 1}, {0, -150.0f - 225.0f * i}, {920, 205}), "panel",
                         art::kNavySolid)
                 ->gameObject();
        art::icon(row, "TodoImage" + n, UiPlace::at({0, 0.5f}, {22, 0}, {92, 92}), "IconTodo");
        // Same place as the to-do icon, which stays on; setMissionTexts switches this tick alone.
        menu->completeImages[i] = art::icon(row, "CompleteImage" + n,
                                            UiPlace::at({0, 0.5f}, {22, 0}, {92, 92}), "IconTick");
        Text* info =
            ui::makeText(row, "MissionInfoText" + n, UiPlace::stretch({130, 78}, {-290, -12}), "",
                         38, TextAnchor::MiddleLeft, art::kWhite);
        info->bold = true;
        menu->missionInfoTexts[i] = info;
        menu->missionLeftTexts[i] =
            ui::makeText(row, "MissionLeftText" + n, UiPlace::stretch({130, 14}, {-290, -132}), "",
                         32, TextAnchor::MiddleLeft, art::kMuted);
        Button* skip =
            ui::makeButton(row, "SkipButton" + n, UiPlace::at({1, 0.5f}, {-20, 0}, {250, 150}),
                           art::kGreen, "0", 44);
        art::dressButton(skip);
        // What the button does over what it costs: "SKIP", then the coins.
        Text* price = skip->gameObject().GetComponentInChildren<Text>();
        // Added after the price was looked up: with two texts under the button, that search could
        // have found this one instead.
        Text* word =
            ui::makeText(&skip->gameObject(), "SKIP", UiPlace::stretch({10, 82}, {-10, -8}),
                         Lang::getText("SKIP"), 34, TextAnchor::MiddleCenter, art::kWhite);
        word->role = engine::FontRole::Display;
        art::icon(&skip->gameObject(), "SkipCoin" + n, UiPlace::at({0, 0.5f}, {22, -28}, {58, 58}),
                  "IconCoin");
        price->gameObject().setName("PriceText" + n);
        // The coin ends 22 + 58 = 80 units from the left, so the price starts at 88. The top inset
        // of 66 keeps it in the lower part, under the word.
        if (auto* rt = price->gameObject().GetComponent<RectTransform>()) {
            rt->setOffsetMin({88, 10});
            rt->setOffsetMax({-14, -66});
        }
        menu->missionPriceTexts[i] = price;
        // Counts from 1, as onMissionSkipClicked expects, and is copied into the listener because
        // the loop variable is gone by then.
        const int value = i + 1;
        skip->onClick.AddListener([self, value] {
            if (self) self->onMissionSkipClicked(value);
        });
    }

    // The last level has no missions left.
    GameObject* max =
        ui::makeElement(panel, "MaxMissionPanel", UiPlace::at({0.5f, 1}, {0, -170}, {920, 820}));
    // Covers the same area as the missions panel; setMissionTexts shows one of the two and hides
    // the other.
    menu->maxMissionPanel = max;
    art::icon(max, "MaxIcon", UiPlace::center({0, 160}, {260, 260}), "IconTrophy");
    ui::makeText(max, "MAX_LEVEL_REACHED", UiPlace::center({0, -120}, {860, 260}), "", 56,
                 TextAnchor::MiddleCenter, art::kInk)
        ->bold = true;
    max->SetActive(false);

    // The word of the day.
    GameObject* word =
        &art::sprite(panel, "WordPanel", UiPlace::at({0.5f, 1}, {0, -1010}, {920, 330}), "panel",
                     art::kNavySolid)
             ->gameObject();
    ui::makeText(word, "WORD_OF_THE_DAY", UiPlace::at({0.5f, 1}, {0, -16}, {860, 70}), "", 44,
                 TextAnchor::MiddleCenter, art::kOrange)
        ->bold = true;
    menu->wotdText = ui::makeText(word, "WotdText", UiPlace::center({0, 10}, {860, 110}), "", 72,
                                  TextAnchor::MiddleCenter, art::kWhite);
    menu->wotdText->bold = true;
    GameObject* data =
        ui::makeElement(word, "WordDataPanel", UiPlace::at({0.5f, 0}, {0, 20}, {860, 90}));
    menu->wordDataPanel = data;
    // The label ends at the middle of the 860 wide strip and the countdown starts at 450, a gap of
    // 20.
    ui::makeText(data, "TIME_LEFT", UiPlace::stretch({0, 0}, {-430, 0}), "", 38,
                 TextAnchor::MiddleRight, art::kMuted);
    menu->timeLeftText = ui::makeText(data, "TimeLeftText", UiPlace::stretch({450, 0}, {0, 0}), "",
                                      50, TextAnchor::MiddleLeft, art::kWhite);
    menu->timeLeftText->bold = true;
    // Shares its strip with the countdown. wordResult hides that panel and shows this line once
    // the word is complete.
    menu->wordDataResult =
        ui::makeText(word, "WordDataResult", UiPlace::at({0.5f, 0}, {0, 20}, {860, 90}), "", 40,
                     TextAnchor::MiddleCenter, art::kGreen);
    menu->wordDataResult->bold = true;
    menu->wordDataResult->gameObject().SetActive(false);

    // Home, settings and (paused) continue.
    bind(iconButton(panel, "HomeButton", UiPlace::at({0.5f, 0}, {-370, 50}, {190, 180}),
                    art::kNavySolid, "IconHome"),
         &MissionsMenu::OnHomeButtonClicked);
    Button* settings =
        iconButton(panel, "SettingsButton", UiPlace::at({0.5f, 0}, {-160, 50}, {190, 180}),
                   art::kNavySolid, "MenuSETTINGS");
    bind(settings, &MissionsMenu::OnSettingsButtonClicked);
    menu->settingsButton = &settings->gameObject();
    Button* cont = makeLabelButton(panel, "CONTINUE", UiPlace::at({0.5f, 0}, {220, 50}, {480, 180}),
                                   art::kGreen, 60);
    bind(cont, &MissionsMenu::OnContinueButtonClicked);
    // Kept so that showClass can show it for a paused run and hide it otherwise.
    menu->continueButton = &cont->gameObject();

    // Lying, the panel turns wide: the level and its missions down the left,
    // the title, the word of the day and the buttons down the right.
    orientPopup(root, *menu,
                {
                    {"InsidePanel", {0, 0}, {1840, 980}},
                    {"InsidePanel/MISSIONS", {450, -40}, {580, 110}},
                    {"InsidePanel/MissionsPanel", {-440, -85}},
                    {"InsidePanel/MaxMissionPanel", {-440, -85}},
                    {"InsidePanel/WordPanel", {480, -190}, {840, 330}},
                    {"InsidePanel/WordPanel/WORD_OF_THE_DAY", {0, -16}, {800, 70}},
                    {"InsidePanel/WordPanel/WotdText", {0, 10}, {800, 110}},
                    {"InsidePanel/WordPanel/WordDataPanel", {0, 20}, {800, 90}},
                    {"InsidePanel/WordPanel/WordDataResult", {0, 20}, {800, 90}},
                    {"InsidePanel/CONTINUEButton", {480, 240}},
                    {"InsidePanel/HomeButton", {375, 40}},
                    {"InsidePanel/SettingsButton", {585, 40}},
                });
}

// --- showing ------------------------------------------------------------------------------

MissionsMenu* MissionsMenu::getInstance() {
    // The menu is kept between showings and made again only when the old one is no longer live.
    if (!PrefabsCache::isLive(m_instance)) {
        PrefabsCache* cache = PrefabsCache::instance();
        // Registers the built-in template when the cache still names it and nothing else has taken
        // the name, so a replacement is left alone.
        if (cache->missionsMenuPrefab == "MissionsMenu" && !Templates::Has("MissionsMenu"))
            Templates::Register("MissionsMenu", buildTemplate);
        m_instance = PrefabsCache::makeScreen<MissionsMenu>(
            cache->missionsMenuPrefab, "MissionsMenu", ScreenPlacement::UnderCanvas);
    }
    return m_instance.get();
}

// The flag is stored before the menu is made or shown, because showClass and the close, continue
// and home buttons all choose their path by it.
void MissionsMenu::show(bool pauseMenu) {
    isPauseMenu = pauseMenu;
    if (MissionsMenu* menu = getInstance()) menu->showClass();
}

// Clears isHiding so that the buttons answer again after an earlier close. The mission texts are
// written after the localising pass, so their numbers and names are what finally stands.
void MissionsMenu::showClass() {
    // The hook is told about both kinds of showing and gets the flag to tell them apart; it may be
    // unset.
    if (MissionEvents::pauseRun) MissionEvents::pauseRun(isPauseMenu);
    setShown(continueButton.get(), isPauseMenu);
    isHiding = false;
    askForWord();
    Lang::executeHierarchy(gameObject());
    setMissionTexts();
    playShow();
}

// Used at each showing and again when the countdown runs out. The answer may come after the menu
// has been destroyed, hence the Ref.
void MissionsMenu::askForWord() {
    Ref<MissionsMenu> self = this;
    DBManager::getWordOfTheDay([self](const ServerResult& result) {
        if (self) self->wordResult(result);
    });
}

void MissionsMenu::setMissionTexts() {
    // The ladder may not be loaded yet, and the next line dereferences it.
    if (!MissionProgress::current().missions) PlayerInfo::MissionsInit();
    MissionSets& ladder = *MissionProgress::current().missions;
    MissionSet& set = ladder.getCurrentMissionSet();
    // The last set marks the end of the ladder and its missions are not shown: with 5 sets,
    // indexes 0 to 3 show missions and 4 shows the panel for the highest level.
    if (ladder.currentMissionSet >= static_cast<std::int32_t>(ladder.items.size()) - 1) {
        setShown(maxMissionPanel.get(), true);
        setShown(missionsPanel.get(), false);
        return;
    }
    // Levels count from 1 and sets from 0. At set index 2 the labels read X3 and X4, and a skip
    // costs three times kSkipPricePerLevel.
    const std::int32_t level = ladder.currentMissionSet + 1;
    if (multiplierText1) multiplierText1->setText("X" + std::to_string(level));
    if (multiplierText2) multiplierText2->setText("X" + std::to_string(level + 1));
    setShown(missionsPanel.get(), true);
    setShown(maxMissionPanel.get(), false);

    int met = 0;
    // Bounded by the three rows and by the set, so a shorter set leaves the remaining rows as they
    // were.
    for (std::size_t i = 0; i < 3 && i < set.items.size(); ++i) {
        const Mission& m = set.items[i];
        if (missionInfoTexts[i]) missionInfoTexts[i]->setText(m.text());
        Button* skip = skipButtonOf(missionPriceTexts[i]);
        const bool done = m.Check();
        if (completeImages[i]) completeImages[i]->gameObject().SetActive(done);
        // A mission already met cannot be bought.
        if (skip) skip->interactable = !done;
        std::string left;
        if (done) {
            left = Lang::getText("MISSION_COMPLETED");
            ++met;
        } else {
            // Kept at zero or above: a counter of 12 against a target of 10 would otherwise read
            // -2.
            left = std::to_string(std::max(0, m.targetValue - m.currentValue())) + " " +
                   Lang::getText("LEFT");
        }
        if (missionLeftTexts[i]) missionLeftTexts[i]->setText(left);
        // Must stay a bare number: shownPrice parses this label back, and the result is what the
        // player is charged.
        if (missionPriceTexts[i])
            missionPriceTexts[i]->setText(std::to_string(kSkipPricePerLevel * level));
    }
    // One mission met picks image 1; two or three both pick image 2. The second limit keeps the
    // index inside a list with fewer images.
    if (missionBar && !missionBarImages.empty())
        missionBar->sprite =
            missionBarImages[std::min<std::size_t>(std::min(2, met), missionBarImages.size() - 1)];
}

// The mission texts are made anew in the present language. The word is redrawn only if it is
// unfinished, known and already on screen, so nothing appears before the server has answered.
void MissionsMenu::relocalise() {
    setMissionTexts();
    const std::string& word = Profile::current().wordOfTheDay;
    if (wotdText && !Profile::current().wordSucceed && !word.empty() && word != "notConnected" &&
        !wotdText->text().empty())
        wotdText->setText(wordOfTheDayMarkup(
            word, SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount)));
}

// --- skipping -----------------------------------------------------------------------------

std::int32_t MissionsMenu::shownPrice(int index) const {
    // Zero stands for "no price", and both callers refuse to go on with it.
    if (index < 0 || index > 2 || !missionPriceTexts[index]) return 0;
    const std::string& t = missionPriceTexts[index]->text();
    std::int32_t v = 0;
    // The whole label must be a positive number that fits: "600" gives 600, while "600 c", an
    // empty label, a negative number or one too large gives 0.
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size() && v > 0 ? v : 0;
}

// Takes 1 to 3 from the button and keeps the index in confirmedSkipMissionId, where
// onSkipMissionConfirmed finds it. Nothing is charged before the player agrees.
void MissionsMenu::onMissionSkipClicked(int value) {
    if (value < 1 || value > 3) return;
    confirmedSkipMissionId = value - 1;
    const std::int32_t price = shownPrice(confirmedSkipMissionId);
    // Checked before asking, so a player without enough coins does not get the question.
    if (price <= 0 || !UserManager::checkCoin(price)) return;
    const std::string mission = missionInfoTexts[confirmedSkipMissionId]
                                    ? missionInfoTexts[confirmedSkipMissionId]->text()
                                    : std::string();
    Ref<MissionsMenu> self = this;
    MessageDialog::show(Lang::getText("ARE_YOU_SURE_DO_YOU_WANT_TO_SKIP_THIS_MISSION_FOR_COINS",
                                      {mission, missionPriceTexts[confirmedSkipMissionId]->text()}),
                        Lang::getText("YES"), Lang::getText("NO"), Lang::getText("ALERT"))
        ->onOkSelected([self] {
            if (self) self->onSkipMissionConfirmed();
        });
}

void MissionsMenu::onSkipMissionConfirmed() {
    // Read again, because the labels may have been rewritten while the question was open.
    const std::int32_t price = shownPrice(confirmedSkipMissionId);
    if (price <= 0 || !MissionProgress::current().missions) return;
    MissionSets& ladder = *MissionProgress::current().missions;
    // Taken before addToMissionData, the call that can move the ladder on; read later, it could
    // not show the change.
    const std::int32_t levelBefore = ladder.currentMissionSet;
    PlayerInfo::addToMissionData(MissionType::spendCoins, price);
    UserManager::addCoin(-price, true);
    // The spending itself may have met the last mission and raised the level;
    // the skip then belongs to the level that is gone, not to the new one.
    if (ladder.currentMissionSet == levelBefore) ladder.currentSet().buy(confirmedSkipMissionId);
    UserManager::commitWallet();  // a purchase is on disk before the menu moves on
    // Brings the ticks, the counts, the prices and perhaps the level up to date after the
    // purchase.
    setMissionTexts();
}

// --- word of the day ----------------------------------------------------------------------

void MissionsMenu::wordResult(const ServerResult& result) {
    // A failed request or an answer that cannot be decoded changes nothing, so the word shown
    // before stays.
    if (!result.state) return;
    protocol::GetWordAnswer answer;
    if (!protocol::GetWordAnswer::decode(result.json(), answer)) return;
    const std::string& word = answer.word;
    Profile::current().wordOfTheDay = word;
    // A missing state becomes an empty string, which matches neither case below: the word and time
    // are still taken, and wordSucceed stays as it was.
    const std::string state = answer.state.value_or("");
    // A finished word is coloured whole and the result line replaces the countdown. The return
    // skips the timer and leaves the stored word and letter count untouched.
    if (state == "succeed") {
        Profile::current().wordSucceed = true;
        if (wordDataResult) {
            wordDataResult->gameObject().SetActive(true);
            wordDataResult->setText(Lang::getText("WORD_OF_THE_DAY_COMPLETED"));
        }
        setShown(wordDataPanel.get(), false);
        if (wotdText) wotdText->setText("<color=#F7A52BFF>" + word + "</color>");
        return;
    }
    if (state == "ok") Profile::current().wordSucceed = false;
    // Without a time in the answer, the countdown starts from the value the profile already holds.
    if (answer.time) Profile::current().timeLeft = *answer.time;
    PrintTimeLeft();
    // Has to come before the new word is stored, or the two would always match. If the stored word
    // is CAT with 2 letters collected, an answer of CAT keeps the 2, while HOUSE sets the count to
    // 0.
    if (SecuredPlayerPrefs::GetString(stored_key::kWordOfTheDay) != word)
        SecuredPlayerPrefs::SetInt(stored_key::kCollectedLetterCount, 0);
    SecuredPlayerPrefs::SetString(stored_key::kWordOfTheDay, word);
    if (wotdText)
        wotdText->setText(wordOfTheDayMarkup(
            word, SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount)));
}

// Starts the countdown from the server's clock value. The three fields keep the time between
// ticks, and RefreshTimeLeft carries on from them.
void MissionsMenu::PrintTimeLeft() {
    if (!timeLeftText) return;
    const WordTimeLeft left = WordTimeLeft::fromServerClock(Profile::current().timeLeft);
    hoursLeft = left.hours;
    minutesLeft = left.minutes;
    secondsLeft = left.seconds;
    timeLeftText->setText(left.text());
    // Each answer starts a chain of calls. Without this, showing the menu twice would leave two
    // chains running and the clock would fall two seconds at a time.
    timerTweener.cancel();
    Ref<MissionsMenu> self = this;
    timerTweener = Tween::delayedCall(this, 1.0f, [self] {
                       if (self) self->RefreshTimeLeft();
                   }).setRealTime();
}

// One link of the chain: it takes a second off, shows the result and books the next call. Once the
// time is up it books nothing and asks for the new word, whose answer starts the chain again.
void MissionsMenu::RefreshTimeLeft() {
    if (!timeLeftText) return;
    WordTimeLeft left{hoursLeft, minutesLeft, secondsLeft};
    if (!left.tick()) {
        // A new word is out: its answer starts the next countdown.
        askForWord();
        return;
    }
    hoursLeft = left.hours;
    minutesLeft = left.minutes;
    secondsLeft = left.seconds;
    timeLeftText->setText(left.text());
    Ref<MissionsMenu> self = this;
    // A delayed call fires once, so it is renewed here. It runs on real time because the clock
    // must go on while a run is paused.
    timerTweener = Tween::delayedCall(this, 1.0f, [self] {
                       if (self) self->RefreshTimeLeft();
                   }).setRealTime();
}

// --- hiding -------------------------------------------------------------------------------

void MissionsMenu::onCloseClicked() {
    if (isPauseMenu) {
        OnContinueButtonClicked();
        return;
    }
    if (!isHiding) hideClass();
}

// The run's speed is restored from the hide's callback, outside the test of self, so it happens
// even if the menu is gone by then.
void MissionsMenu::hideClass() {
    Ref<MissionsMenu> self = this;
    playHide([self] {
        if (MissionEvents::restoreRunSpeed) MissionEvents::restoreRunSpeed();
        if (self) self->timerTweener.cancel();
    });
}

void MissionsMenu::OnContinueButtonClicked() {
    // Stops a second tap during the hide from resuming the run twice.
    if (isHiding) return;
    // A stored 0 is the setting under which the volume goes back to full; with another value the
    // listener is left as it is.
    if (isPauseMenu && SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 0)
        AudioListener::setVolume(1.0f);
    Ref<MissionsMenu> self = this;
    playHide([self] {
        if (self) self->timerTweener.cancel();
    });
    // Called as soon as the hide has been asked for, without waiting for its callback. Outside a
    // pause there is no run to resume.
    if (isPauseMenu && MissionEvents::resumeRun) MissionEvents::resumeRun();
}

// Outside a pause the player is already at the menu, so this just closes the screen. From a paused
// run it asks first, and the scene is loaded from the callback handed to the interstitial, so the
// load waits for that call.
void MissionsMenu::OnHomeButtonClicked() {
    if (!isPauseMenu) {
        onCloseClicked();
        return;
    }
    MessageDialog::show(Lang::getText("ARE_YOU_SURE_YOU_WANT_TO_QUIT_TO_MENU"),
                        Lang::getText("YES"), Lang::getText("NO"), "")
        ->onOkSelected([] {
            AdsManager::showInterstitial(
                [] { SceneTransition::LoadScene(scene_name::kGame, false); });
        });
}

void MissionsMenu::OnSettingsButtonClicked() {
    // This menu is not hidden, so it is still there when the settings close.
    Settings::show();
}

void MissionsMenu::OnDestroy() {
    // Drops the pending tick along with the menu, which may be destroyed without having been
    // closed.
    timerTweener.cancel();
}
