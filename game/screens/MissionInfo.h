#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace engine {
class GameObject;
class RectTransform;
class Text;
}  // namespace engine

// The banner that drops in from the top edge to announce a completed
// mission, a completed level with its new score multiplier, or the word of
// the day's progress. A banner asked for while another is up drops in 2 s
// later and stays 2 s longer. It runs on real time and removes itself.
class MissionInfo : public engine::Component {
public:
    // The banner later banners queue behind, or none.
    static inline engine::Ref<MissionInfo> m_instance;

    // Placement under "Canvas" (canvas units): parked just above the top
    // edge, shown 140 below it, under the top row of pills. Drawn at kScale
    // and a little right of centre, it ends above the power-up column (from
    // 400 down, left) and left of the pause button (from 860 across).
    static constexpr glm::vec2 kSize{639.0f, 368.0f};
    static constexpr float kScale = 0.72f;
    static constexpr float kShownX = 30.0f;
    static constexpr float kHiddenY = 368.0f;
    static constexpr float kShownY = -140.0f;
    // Lying, where the screen is short, it drops in between the top pills
    // instead, a little left of centre, clear of the coin pill as it bumps
    // and of the "+N" under it; the countdown and the power-up name sit lower.
    // These are in the HUD's frame units, which keep the upright size.
    static constexpr float kLyingScale = 0.64f;
    static constexpr float kLyingShownX = -60.0f;
    static constexpr float kLyingShownY = -24.0f;
    // Seconds a queued banner waits before it drops in.
    static constexpr float kQueueDelay = 2.0f;
    // Seconds a banner stays after its slide-in was asked for, on top of its delay.
    static constexpr float kShowSeconds = 2.0f;

    // Where this banner comes to rest and parks, in canvas units (placed when made).
    float shownY() const { return shownY_; }
    float hiddenY() const { return hiddenY_; }
    // Scales and places the banner for the screen as it is now.
    void placeForScreen();

    // Set in the template.
    engine::Ref<engine::RectTransform> rect;
    float tweenDuration = 0.3f;
    engine::Ref<engine::Text> titleText;
    engine::Ref<engine::Text> missionText;             // mission banner only
    engine::Ref<engine::Text> wordOfTheDayText;        // word banner, word not complete
    engine::Ref<engine::Text> wordOfTheDayResultText;  // word banner, word complete
    engine::Ref<engine::Text> scoreMultiplierText;     // level banner only
    // Seconds before the banner slides in: kQueueDelay behind another banner,
    // else the template's value.
    float delayDuration = 0.0f;

    // A mission was completed; `missionText` is its text. Plays the mission sound.
    static void showMissionComplete(const std::string& missionText);
    // The ladder rose to level `multiplierValue`, the new score multiplier.
    static void showMissionSetComplete(int multiplierValue);
    // The word of the day with the letters collected; nothing for an empty
    // or unknown ("notConnected") word.
    static void showWordOfTheDay(const std::string& word);

    // The registered banner, made from the registry's template when there is none.
    static MissionInfo* getInstance();
    // Builds the "MissionInfo" template on `root`.
    static void buildTemplate(engine::GameObject& root);

    void showMissionCompleteClass(const std::string& text);
    void showMissionSetCompleteClass(int multiplierValue);
    void showWordOfTheDayClass();

private:
    // Step one of every show: behind a banner on screen, a new one that waits.
    static MissionInfo* next();
    void showOnly(const engine::Ref<engine::Text>& content, const std::string& title,
                  const std::string& text);
    void play();
    engine::Sequence stayThenLeave();
    void slide(float y, bool in, float delay);

    float shownY_ = kShownY;
    float hiddenY_ = kHiddenY;
};
