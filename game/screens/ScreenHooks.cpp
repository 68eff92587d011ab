/*
 * Fills the callback slots of RunScreens, NetChecker and SpecialReward with lambdas that forward
 * to the screens, so the code raising a run or connection event needs no screen header. Installing
 * only assigns the slots; a screen is looked up or shown later, when a hook is called. Assigning
 * replaces what a slot held, so a second install leaves one handler in each and not two.
 */
#include "game/screens/ScreenHooks.h"

#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/platform/UrlOpener.h"
#include "game/frontend/MessageDialog.h"
#include "game/frontend/SceneTransition.h"
#include "game/missions/MissionEvents.h"
#include "game/online/NetChecker.h"
#include "game/profile/Lang.h"
#include "game/run/Game.h"
#include "game/run/RunScreens.h"
#include "game/screens/DailyRewards.h"
#include "game/screens/GameMenu.h"
#include "game/screens/HudFeedback.h"
#include "game/screens/LevelInfoDialog.h"
#include "game/screens/LevelResetDialog.h"
#include "game/screens/MissionInfo.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/NetCheckerDialog.h"
#include "game/screens/PowerUpItem.h"
#include "game/screens/PrizePanels.h"
#include "game/screens/ReviveMenu.h"

namespace {

void installHud() {
    RunScreens::runStarted = [] {
        PowerUpItem::reset();
        SpecialReward::hide();
    };
    RunScreens::controlGiven = [] {
        // Looked up at call time, since the menu or its button may not exist when control is
        // given; then nothing happens.
        if (GameMenu* hud = GameMenu::instance.get())
            if (hud->pauseButton) hud->pauseButton->SetActive(true);
    };
    RunScreens::powerUpStarted = [](int type, float seconds) { PowerUpItem::start(type, seconds); };
    RunScreens::coinTaken = [](const glm::vec3& where, int value) {
        HudFeedback::coinTaken(where, value);
    };
    RunScreens::prizeWon = [](int value) { HudFeedback::prizeWon(value); };
    RunScreens::powerUpTaken = [](int type) { HudFeedback::powerUpTaken(type); };
    RunScreens::letterTaken = [](const std::string& letter) { HudFeedback::letterTaken(letter); };
    RunScreens::hit = [](RunScreens::Flash kind) { HudFeedback::hit(kind); };
    RunScreens::wordOfTheDay = [](const std::string& word) { MissionInfo::showWordOfTheDay(word); };
    RunScreens::reviveOffered = [](float seconds) { ReviveMenu::startTimer(seconds); };
}

void installFlow() {
    RunScreens::startupDialogs = [] {
        // Each dialog receives the next one as its callback, so they come up one after another. A
        // step that does not run its callback ends the chain there.
        DailyRewards::show([] {
            LevelInfoDialog::show([] {
                LevelResetDialog::show(
                    [] { MonthlyRewards::show([] { SpecialReward::checkAndShow(); }); });
            });
        });
    };
    RunScreens::updateRequired = [](const std::string& link) {
        // The link is captured by copy because the button may be pressed after the hook's
        // reference argument is gone.
        NetCheckerDialog::show("update", [link] { engine::UrlOpener::open(link); });
    };
    RunScreens::confirmQuit = [](const char* textKey, std::function<void()> yes,
                                 std::function<void()> no) {
        MessageDialog::show(Lang::getText(textKey), Lang::getText("YES"), Lang::getText("NO"),
                            Lang::getText("QUIT"))
            ->onOkSelected(std::move(yes))
            ->onCancelSelected(std::move(no));
    };
    RunScreens::dialogOpen = [] { return static_cast<bool>(MessageDialog::instance); };
    RunScreens::loadScene = [](const char* scene) { SceneTransition::LoadScene(scene, false); };
    // From the tap on the play area on, the gift panel has no place on screen.
    SpecialReward::runStarted = [] { return Game::instance && !Game::instance->isMenuActive; };
}

void installConnectionWatch() {
    NetChecker::connectionBack = [] { NetCheckerDialog::hide("net"); };
    NetChecker::connectionLost = [] {
        // runIsRunning is itself a slot that may be unset, so it is tested before it is called.
        // This check stands ahead of the show below: with a connection dialog already up, the
        // missions menu is not opened again.
        if (!NetCheckerDialog::isActive() && MissionEvents::runIsRunning &&
            MissionEvents::runIsRunning())
            MissionsMenu::show(true);
        SpecialReward::hide();
        // The name "net" has to match the one connectionBack hides, or the dialog would stay up
        // after the connection returns.
        NetCheckerDialog::show("net", nullptr);
    };
}

}  // namespace

void installScreenHooks() {
    installHud();
    installFlow();
    installConnectionWatch();
}
