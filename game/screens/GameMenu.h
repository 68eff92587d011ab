#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Sequence.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/profile/Signal.h"

struct RunState;

// A HUD label that other parts write as plain text; the text also reaches the
// on-screen label when one is bound.
class HudText {
public:
    HudText& operator=(std::string value) {
        value_ = std::move(value);
        if (label) label->setText(shown ? shown(value_) : value_);
        return *this;
    }
    // Shows the value written so far: parts write before the label exists.
    void attach(engine::Text* l) {
        label = l;
        if (label) label->setText(shown ? shown(value_) : value_);
    }
    const std::string& str() const { return value_; }
    operator const std::string&() const { return value_; }
    bool operator==(std::string_view other) const { return value_ == other; }
    friend std::ostream& operator<<(std::ostream& os, const HudText& t) { return os << t.value_; }

    engine::Ref<engine::Text> label;
    // What the label shows for a value (the value itself when unset).
    std::function<std::string(const std::string&)> shown;

private:
    std::string value_;
};

// The in-run HUD: labels other parts write, the pause button with its 3-2-1
// resume countdown, the slide-in banners, the word-of-the-day letters, the
// word's time left and the column of power-up timers.
class GameMenu : public engine::Component {
public:
    static inline engine::WorldRef<GameMenu> instance;

    ~GameMenu() override;
    void Awake() override {
        instance = this;
        listenToModel();
        followRun();
    }
    // The pause menu's continue comes back to this HUD.
    static void listenToModel();
    // The score, coins and level labels follow the run's figures (RunState)
    // from this call on; once is enough.
    void followRun();
    void Start() override;

    engine::Ref<engine::RectTransform> missionPanel;
    engine::Ref<engine::RectTransform> prizePanel;
    // Shown while a run is on.
    engine::Ref<engine::GameObject> pauseButton;
    engine::Ref<engine::Text> prizeText;
    engine::Ref<engine::Text> missionText;
    HudText coinText;
    HudText scoreText;
    HudText multiplierText;
    engine::Ref<engine::Text> wotdText;
    engine::Ref<engine::Text> unpauseStartText;
    engine::Ref<engine::Text> unpauseTimerText;
    std::int32_t unpauseTime = 3;
    engine::Ref<engine::Text> timeLeftText;
    std::int32_t secondsLeft = 0, minutesLeft = 0, hoursLeft = 0;

    // Places what moves between orientations: the countdown, the power-up
    // name and the power-up timers (the rest keeps to its corner either way).
    void layOut(bool landscape);
    bool landscape() const { return landscape_; }

    void showMissionText(const std::string& text);
    void showPrizeText(const std::string& prize);
    // Opens the missions menu as the pause menu (its Continue comes back here).
    void OnPauseButtonClicked();
    void OnContinueButtonClicked();
    static engine::WaitAwaiter WaitForRealSeconds(float time) { return engine::WaitReal(time); }
    void PrintTimeLeft();
    void ShowWOTDText();
    void SetWOTDText(engine::Text* textfield);

    // The word of the day spaced out, its first `collected` letters coloured.
    static std::string wotdMarkup(const std::string& word, int collected);
    // "HH:MM:SS" of the three countdown fields, zero-padded.
    std::string timeLeftString() const;

private:
    engine::Sequence UnpauseStep();
    engine::Sequence TimeLeftCountdown();
    void slideIn(engine::RectTransform* panel, float y);

    engine::SequenceHandle timeLeftSeq_{};
    bool landscape_ = false;
    // The run state the labels follow (the world's, which outlives the HUD).
    RunState* followed_ = nullptr;
    std::array<Signal::Id, 4> following_{};
};

// Builds the HUD under `canvas` (inactive, as the run controller shows it).
engine::GameObject* buildGameMenu(engine::GameObject* canvas);
