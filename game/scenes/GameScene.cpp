#include "game/scenes/GameScene.h"

#include <memory>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Templates.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/OrientationFrame.h"
#include "engine/ui/UiBuild.h"
#include "game/art/Models.h"
#include "game/art/PropLooks.h"
#include "game/art/RunLooks.h"
#include "game/frontend/SceneTransition.h"
#include "game/frontend/Splash.h"
#include "game/frontend/UiArt.h"
#include "game/profile/SceneNames.h"
#include "game/run/Game.h"
#include "game/run/RunFeedback.h"
#include "game/run/RunFraming.h"
#include "game/run/RunWorld.h"
#include "game/run/TapToPlay.h"
#include "game/scenes/SkinsMenuScene.h"
#include "game/screens/GameMenu.h"
#include "game/screens/HighScoreMenu.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MissionInfo.h"
#include "game/screens/OrientedLayout.h"
#include "game/screens/PlayAgain.h"
#include "game/screens/ReviveMenu.h"
#include "game/screens/SwipeHints.h"

using engine::Animator;
using engine::GameObject;

namespace {

// --- the run's looks --------------------------------------------------------------------

// Each template of the run with how it looks; the look step runs only where
// something draws.
RunWorld::Looks runLooks() {
    RunWorld::Looks looks;
    looks.block = RunLooks::block;
    looks.byName = {
        {"Coin", RunLooks::coin},
        {"BigCoin", RunLooks::pickup(Models::bigCoin, true)},
        {"Magnet", RunLooks::pickup(Models::magnetPickup)},
        {"DoubleScore", RunLooks::pickup(Models::doubleScorePickup)},
        {"SuperJump", RunLooks::pickup(Models::superJumpPickup)},
        {"Fly", RunLooks::pickup(Models::flightPickup)},
        {"Shield", RunLooks::pickup(Models::shieldPickup)},
        {"Akbil", RunLooks::pickup(Models::akbil)},
        {"Letter", RunLooks::pickup(Models::letterTile)},
        {"PoofBig", RunLooks::poof},
        {"FightEffect", RunLooks::fight},
        {RunFeedback::kImpactTemplate, RunLooks::impact},
    };
    PropLooks::addLooks(looks.byName);
    return looks;
}

void buildOverlays(Game& game) {
    GameObject* canvas = engine::ui::makeCanvas("Canvas");

    // The play area: a tap anywhere on the menu starts the run.
    GameObject* menu = buildMainMenu(canvas);
    engine::Text* prompt = engine::ui::makeText(
        menu, kPlayPromptName, engine::UiPlace::at({0.5f, 0.2f}, {0, 0}, {800, 160}), "TAP TO PLAY",
        90);
    prompt->role = engine::FontRole::Display;
    prompt->gameObject().AddComponent<TapToPlay>();
    game.mainMenu = menu;

    game.gameMenu = buildGameMenu(canvas);

    game.reviveMenu = buildReviveMenu(canvas);

    // The first run's swipe hints, in the open street between the runner and
    // the power-up name above the middle: the gesture over its line. Lying,
    // they keep their upright size in a frame; the runner stands higher on
    // the short screen, so the line rises to just above his head and the
    // gesture moves to its end, under the power-up name's height.
    GameObject* frame =
        engine::ui::makeElement(canvas, "SwipeHintFrame", engine::UiPlace::stretch());
    GameObject* plate =
        &art::sprite(frame, "SwipeHintPlate",
                     engine::UiPlace::at({0.5f, 0.5f}, {0, -100}, {940, 120}), "Pill", art::kNavy)
             ->gameObject();
    engine::Text* hint =
        engine::ui::makeText(plate, "SwipeHint", engine::UiPlace::stretch({30, 0}, {-30, 0}), "",
                             52, engine::TextAnchor::MiddleCenter, {1.0f, 0.95f, 0.6f, 1.0f});
    hint->role = engine::FontRole::Display;
    // The arrow strokes about the middle of its holder, which is what moves.
    GameObject* arrowHome = engine::ui::makeElement(
        frame, "SwipeHintArrowHome", engine::UiPlace::at({0.5f, 0.5f}, {0, 70}, {150, 150}));
    auto* hints = GameObject::Create("SwipeHints")->AddComponent<SwipeHints>();
    hints->label = hint;
    hints->plate = plate;
    hints->arrow = art::icon(arrowHome, "SwipeHintArrow", engine::UiPlace::stretch(), "HintArrow");
    OrientedLayout(*frame, {{"SwipeHintPlate", {{0, 20}}}, {"SwipeHintArrowHome", {{640, 20}}}})
        .follow(*frame->AddComponent<engine::OrientationFrame>());
}

// The results scene's runner of one skin: an animator that only runs or
// stands, and the figure at full size (the scene is a close view of him).
GameObject* resultsRunner(const char* name, const char* figureName, int skin) {
    GameObject* go = GameObject::Create(name);
    // Far up the street, facing the camera; he runs to his place.
    go->transform().setPosition({0.0f, 0.1f, 6.0f});
    go->transform().setEulerAngles({0, 180, 0});
    Animator* a = go->AddComponent<Animator>();
    a->addState("Idle", 2.0f, true);
    a->addState("Run", 0.66f, true);
    GameObject* model = GameObject::Create("Model", &go->transform());
    RunWorld::standInFigure(*model, figureName, skin);
    go->SetActive(false);
    return go;
}

void buildResultsStage(HighScoreMenu& menu) {
    GameObject* light = GameObject::Create("Directional Light");
    light->transform().setEulerAngles({40, 20, 0});
    light->AddComponent<engine::Light>();
    // Looking up the street at the runner's place (0, 0.1, -7): he stands
    // between the score panel and the buttons.
    GameObject* cam = GameObject::Create("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0.0f, 2.0f, -12.0f});
    auto* camera = cam->AddComponent<engine::Camera>();
    camera->fieldOfView = RunFraming::kBaseFieldOfView;
    camera->clearFlags = engine::Camera::ClearFlags::SolidColor;
    camera->backgroundColor = {0.93f, 0.42f, 0.13f, 1.0f};
    cam->AddComponent<engine::AudioListener>();
    GameObject* v0 = resultsRunner("ResultsVelimo0", "Velimo0", 0);
    GameObject* v1 = resultsRunner("ResultsVelimo1", "Velimo1", 1);
    menu.velimo0 = v0;
    menu.velimo1 = v1;
    menu.velimo0Animator = v0->GetComponent<Animator>();
    menu.velimo1Animator = v1->GetComponent<Animator>();
}

}  // namespace

void buildGameScene() {
    engine::BuildScope scope;
    Game* game = RunWorld::build();
    buildOverlays(*game);
    GameObject::Create("PlayAgain")->AddComponent<PlayAgainStarter>();
    GameObject::Create("SceneTransitionCloser")->AddComponent<SceneTransitionCloser>();
}

bool registerGameScene() {
    const bool playable = RunWorld::registerTemplates(runLooks());
    engine::Templates::Register("MissionInfo", MissionInfo::buildTemplate);
    engine::SceneManager::RegisterScene(scene_name::kGame, buildGameScene, RunLooks::gameScene);
    engine::SceneManager::RegisterScene(
        scene_name::kHighScoreMenu,
        [] {
            engine::BuildScope scope;
            if (HighScoreMenu* menu = buildHighScoreScene()) buildResultsStage(*menu);
        },
        RunLooks::resultsScene);
    engine::SceneManager::RegisterScene(scene_name::kSkinsMenu, buildSkinsMenuScene,
                                        dressSkinsMenuScene);
    registerFrontScenes();
    return playable;
}
