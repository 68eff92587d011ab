#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/ui/Graphic.h"
#include "game/rewards/AdsManager.h"

// The revive screen: pay akbils (doubling per death) or, at the first death,
// watch an ad; a 6 s circular countdown that skip taps shorten.
class ReviveMenu : public engine::Component {
public:
    static inline engine::WorldRef<ReviveMenu> instance;
    void Awake() override {
        instance = this;
        listenToModel();
    }
    // Lets the account model hold the countdown while its shortage alert is open.
    static void listenToModel();
    void Update() override;

    engine::Ref<engine::Text> textCoinTotal, textAkbilTotal, textAkbilSpend, textScore;
    engine::Ref<engine::Text> textScoreLine11, textScoreLine12, textScoreLine21, textScoreLine22;
    engine::Ref<engine::GameObject> watchVideoButton, akbilButton;
    engine::Ref<engine::Image> timerLeft, timerRight;
    float duration = 0.0f;
    float timeLeft = 0.0f;
    bool isTimerActive = false;
    // The offer time the run controller gave at the last opening.
    float offerSeconds = 0.0f;

    // This run beat the best that stood before it (decides the results scene).
    static bool beatBest();

    // The ad manager's; tests swap these.
    static inline std::function<bool()> isRewardedReady = [] {
        return AdsManager::isRewardedReady();
    };
    static inline std::function<void(std::function<void(bool)>)> showRewarded =
        [](std::function<void(bool)> done) { AdsManager::showRewarded(std::move(done)); };

    static void startTimer(float seconds) {
        if (instance) instance->startTimerClass(seconds);
    }
    void startTimerClass(float seconds);

    static std::int32_t priceFor(std::int32_t deaths);
    void OnReviveAkbilButtonClicked();
    void OnReviveWatchADButtonClicked();
    void OnSkipButtonClicked() { timeLeft -= 1.0f; }
    void afterIntersititial();

private:
    void showRing(float p);
};

// Builds the revive screen under `canvas` (inactive until a death).
engine::GameObject* buildReviveMenu(engine::GameObject* canvas);
