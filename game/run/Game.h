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
    // Set once the rules are in and this build is not outdated: until then a
    // tap on the street starts nothing.
    bool mayStartRun = false;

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
    void prepareScene();
    void spawningCheck();
    void onBackKey();
    void runStartupDialogs();
    static void applyVolumeSetting();
};
