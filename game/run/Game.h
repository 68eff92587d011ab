#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "engine/core/Sequence.h"
#include "game/track/Stage.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
struct ServerResult;

// The run controller of the game scene: the menu overlay, the intro, the
// running state with its speed (the engine's time scale), death, revive and
// the end of the run. Every run starts from a freshly loaded "Game" scene.
class Game : public engine::Component {
public:
    using ObjectRef = engine::Ref<engine::GameObject>;

    static inline engine::WorldRef<Game> instance;

    // --- scene references ------------------------------------------------------
    ObjectRef velimo0, velimo1;
    ObjectRef skin0Otobus, skin0Sofor;
    ObjectRef skin1Bench, skin1Keko;
    ObjectRef CWPivotPoint;

    float timeScaleStart = 0.9f;
    float timeScale = 1.0f;
    static constexpr float DIFF_INCREASE = 0.002f;

    bool isGameRunning = false;
    bool isMenuActive = true;

    // --- track spawning ----------------------------------------------------------
    std::vector<StageTemplate> stages;
    engine::Ref<Stage> activeStage;
    std::int32_t activeStageId = -1;
    float spawnDistance = 150.0f;
    float nextStartPoint = 0.0f;

    ObjectRef reviveMenu, pauseMenu, gameMenu, mainMenu;
    std::string poofEffectBig;  // template of the puff placed where something is cleared
    // The puffs placed and not yet cleared away. A puff removes itself once it
    // has played, and those gone are dropped whenever another is placed.
    std::vector<ObjectRef> poofEffectList;
    bool letterIsInScene = false;
    engine::Transform* playerTransform = nullptr;

    // --- engine handlers -----------------------------------------------------------
    void Awake() override;
    void Start() override;   // scene start
    void Update() override;  // frame step
    void OnDestroy() override;

    // --- run life ----------------------------------------------------------------------
    void OnStartButtonClicked();
    void BeginStartAnimation(int skinIndex);
    void pauseTime(bool isPauseMenu);
    void unPauseTime(bool isPauseMenu);
    void unPauseTimeFromRevie();
    void OnCancelReturnMenu();
    void OnCancelQuitGame();
    void OnQuitToMenuSelected();
    void ShowReviveMenu1(bool isSmashed);
    void Revive();
    void ShowHighScoreScreen();
    void ShowEndMenu();

    // --- the player's actions on the run (a replay makes the same calls) -------------------
    // Pauses from the missions menu (`pauseMenu`: over a run, else over the main menu).
    void pauseByPlayer(bool pauseMenu);
    // The HUD's resume countdown ended: the run goes on.
    void resumeAfterCountdown();
    // A revive paid in akbils at this death's price: false (nothing paid)
    // when the runner is not waiting for a revive, the rules allow no more,
    // or the wallet is short (`alert`: the shortage alert says so).
    bool reviveForAkbils(bool alert);
    // A revive by an advertisement: the run waits while it plays (false when
    // none may be watched now), then is revived or not by its outcome.
    bool beginAdRevive();
    void endAdRevive(bool rewarded);
    // The revive offer is up and the runner waits for it.
    bool waitingForRevive() const { return reviveOffered_ && !adPlaying_; }
    bool adPlaying() const { return adPlaying_; }
    // The back key over anything but a run: all stops for the quit question.
    void holdForQuitQuestion();
    // What a revive at this death costs: doubling with each death.
    static std::int32_t revivePrice(std::int32_t deaths);

    // Places a puff of `poofEffectBig` at `position` and lists it; null
    // without the template.
    engine::GameObject* placePoof(const glm::vec3& position);

    // --- track -----------------------------------------------------------------------
    void nextStage();
    void addPattern();

    // --- timed sequences ---------------------------------------------------------------
    engine::Sequence checkRequiredUpdate();
    engine::Sequence IncreaseDifficulty();
    engine::Sequence SetStartSpeed();
    engine::Sequence ShowReviveMenu2();
    engine::Sequence DestroyObjectsInVicinity();
    engine::Sequence ContinueWithDelay(float waitTime);
    // The intro (GameIntro.cpp).
    engine::Sequence StartBGM();
    engine::Sequence JumpDownH();
    engine::Sequence JumpDownS();
    engine::Sequence GetUpFromBench();
    engine::Sequence StartRunning0();
    engine::Sequence StartRunning1();

    // The last step of the intro: the player takes control.
    void beginRunning();
    // The answer to the word-of-the-day request.
    void wordStep(const ServerResult& result);

private:
    bool reviveOffered_ = false;  // since the revive screen was asked for, until the run goes on
    bool adPlaying_ = false;      // an advertisement for a revive is under way
    int adsThisRun_ = 0;
    void prepareScene();
    void spawningCheck();
    void onBackKey();
    void runStartupDialogs();
    static void applyVolumeSetting();
};
