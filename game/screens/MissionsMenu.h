#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "game/frontend/PopupScreen.h"

namespace engine {
class GameObject;
class Image;
class Text;
}  // namespace engine
struct ServerResult;

// The current level's three missions with their progress and skip prices,
// the word of the day with its letters and time left, and, opened from the
// HUD's pause button, the pause menu with continue, settings and home. The
// game's time scale is 0 while it is up; its tweens and countdown run on
// real time.
class MissionsMenu : public PopupScreen {
public:
    static inline engine::Ref<MissionsMenu> m_instance;
    // The mode of the last opening.
    static inline bool isPauseMenu = false;

    // Coins per level number to skip one mission.
    static constexpr std::int32_t kSkipPricePerLevel = 500;

    // Set in the template.
    engine::Ref<engine::Text> wotdText;
    engine::Ref<engine::Text> timeLeftText;
    std::int32_t secondsLeft = 0, minutesLeft = 0, hoursLeft = 0;
    engine::Ref<engine::GameObject> settingsButton;
    engine::Ref<engine::GameObject> continueButton;
    engine::Ref<engine::Text> multiplierText1, multiplierText2;
    engine::Ref<engine::Image> missionBar;
    std::vector<std::string> missionBarImages;  // sprites for 0, 1 and 2 missions met
    std::array<engine::Ref<engine::Image>, 3> completeImages;
    std::array<engine::Ref<engine::Text>, 3> missionInfoTexts, missionLeftTexts, missionPriceTexts;
    engine::Ref<engine::GameObject> wordDataPanel;
    engine::Ref<engine::Text> wordDataResult;
    std::int32_t confirmedSkipMissionId = 0;
    engine::TweenHandle timerTweener;
    engine::Ref<engine::GameObject> maxMissionPanel, missionsPanel;

    static void show(bool pauseMenu);
    static MissionsMenu* getInstance();
    void showClass();
    void setMissionTexts();
    // After a language switch: the texts written by code, and the word's
    // letters as they now stand.
    void relocalise();

    void onCloseClicked();
    void hideClass();
    void OnContinueButtonClicked();
    void OnHomeButtonClicked();
    void OnSettingsButtonClicked();
    // value 1, 2 or 3: the skip button of that mission.
    void onMissionSkipClicked(int value);
    void onSkipMissionConfirmed();

    void wordResult(const ServerResult& result);
    void PrintTimeLeft();
    void RefreshTimeLeft();

    void OnDestroy() override;

    static void buildTemplate(engine::GameObject& root);

private:
    // The number the price text of mission `index` shows; 0 when it shows none.
    std::int32_t shownPrice(int index) const;
    void askForWord();
};
