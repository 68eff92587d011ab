/*
 * Drives the game scene from the menu through a run to death, revive or exit, and lays the track
 * ahead of the runner. Start places the first stage and block; Update then passes the time scale
 * to the engine and, while a run is on, extends the track. A death stops this object's sequences
 * and offers a revive, which is paid for in akbils or by an advertisement; Revive clears the
 * surroundings and a delayed sequence hands control back. The flag isGameRunning and the timeScale
 * member are shared by these steps, and pausing and resuming work through them.
 */
#include "game/run/Game.h"
#include "game/missions/RunState.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/app/App.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterController.h"
#include "engine/tween/Tween.h"
#include "game/missions/MissionEvents.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/online/ScoreReport.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/Lang.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunReplay.h"
#include "game/run/RunScreens.h"
#include "game/run/SoundFX.h"
#include "game/track/Pattern.h"
#include "game/track/TrackRun.h"
#include "protocol/Messages.h"

using engine::GameObject;
using engine::Time;

namespace {

template <class F>
void sound(F&& f) {
    // Without a SoundFX instance the call is skipped, so callers need no check of their own.
    if (SoundFX* s = SoundFX::instance.get()) f(*s);
}

void setShown(const Game::ObjectRef& go, bool shown) {
    if (go) go->SetActive(shown);
}

// Skin 1's start: the runner on the bench's seat on the pavement (the
// bench is placed there by the scene), the pursuer on his feet.
constexpr glm::vec3 kSkin1Seat{3.9f, 0.25f, 3.4f};
constexpr float kSkin1PursuerY = 0.1f;

int selectedSkin() {
    return PlayerInfo::storedSkin();
}

engine::Transform* mainCamera() {
    GameObject* cam = GameObject::FindWithTag("MainCamera");
    return cam ? &cam->transform() : nullptr;
}

bool isClearable(const GameObject& go) {
    return go.CompareTag("Obstacle") || go.CompareTag("MovingObstacle") || go.CompareTag("Coin");
}

// Destroyed this frame, itself or with a parent cleared before it.
bool goingAway(const GameObject* go) {
    for (; go; go = go->parentObject())
        if (go->isDestroying()) return true;
    return false;
}

bool isObstacle(const GameObject* go) {
    // Null is accepted because callers pass a parent, and a root object has none.
    return go && (go->CompareTag("Obstacle") || go->CompareTag("MovingObstacle"));
}

// Pause's argument for the back key's quit question over the main menu.
constexpr std::uint8_t kHoldForQuitQuestion = 2;

std::int32_t wholeScore() {
    const float s = RunState::current().score;
    if (!(s > 0.0f)) return 0;
    // 2147483520 is the largest float below 2^31, and converting anything bigger than the int
    // range is undefined, so from there on the result is pinned to INT32_MAX. The negated test
    // above sends NaN to 0 along with zero and negative scores.
    return s >= 2147483520.0f ? INT32_MAX : static_cast<std::int32_t>(s);
}

}  // namespace

void Game::Awake() {
    // The hooks set below capture nothing and look the instance up on each call, so they stay
    // callable after this object is gone and then answer false, 0 or do nothing.
    instance = this;
    // Missions count only while a run controller is alive.
    MissionEvents::runExists = [] { return static_cast<bool>(Game::instance); };
    MissionEvents::runIsRunning = [] { return Game::instance && Game::instance->isGameRunning; };
    MissionEvents::pauseRun = [](bool pauseMenu) {
        if (Game::instance) Game::instance->pauseByPlayer(pauseMenu);
    };
    MissionEvents::restoreRunSpeed = [] {
        if (Game* game = Game::instance.get())
            game->timeScale = game->timeScaleStart + RunState::current().diffCoeff;
    };
    // The track reads the run through these.
    TrackRun::exists = MissionEvents::runExists;
    TrackRun::isRunning = MissionEvents::runIsRunning;
    TrackRun::nextStartPoint = [] {
        return Game::instance ? Game::instance->nextStartPoint : 0.0f;
    };
    TrackRun::letterRemoved = [] {
        if (Game::instance) Game::instance->letterIsInScene = false;
    };
}

// --- scene start ------------------------------------------------------------------

void Game::Start() {
    if (!RulesState::current().isInitialized) QuorRules::init();
    // The answer may arrive after the scene has been left, so the callback holds a Ref and does
    // nothing once the object is gone.
    DBManager::getWordOfTheDay([self = engine::Ref<Game>(this)](const ServerResult& result) {
        if (self) self->wordStep(result);
    });
    // From -1, nextStage advances to index 0. It has to run before addPattern, which takes its
    // block from the active stage and places nothing without one.
    activeStageId = -1;
    nextStage();
    addPattern();
    poofEffectList.clear();
    prepareScene();
    if (MissionProgress::current().missions)
        MissionProgress::current().missions->resetOneMissions();
    if (PlayerScript::instance) playerTransform = &PlayerScript::instance->transform();
}

void Game::applyVolumeSetting() {
    // A stored 1 means muted and any other value gives full volume; the resume functions raise the
    // volume only on a stored 0.
    engine::AudioListener::setVolume(
        SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 1 ? 0.0f : 1.0f);
}

void Game::prepareScene() {
    RunState::current().coins = 0;
    RunState::current().akbils = 0;
    RunState::current().levelDoubled = false;
    timeScale = timeScaleStart;
    // Only skins 0 and 1 have a set-up of their own; for any other, the camera and the actors stay
    // as the scene has them.
    const int skin = selectedSkin();
    engine::Transform* cam = mainCamera();
    if (skin == 0) {
        if (cam) cam->setPosition(glm::vec3(1.181f, 1.52f, 0.36f));
        setShown(skin0Otobus, true);
        setShown(velimo0, true);
        setShown(skin0Sofor, true);
    } else if (skin == 1) {
        if (cam) cam->setPosition(glm::vec3(0.03f, 1.13f, 1.34f));
        setShown(velimo1, true);
        setShown(skin1Bench, true);
        setShown(skin1Keko, true);
        if (PlayerScript* player = PlayerScript::instance.get()) {
            player->velimosTurn = true;
            // No bus: the old man sits on the bench, and his pursuer waits on the street.
            player->transform().setPosition(kSkin1Seat);
            if (player->pursuer) {
                engine::Transform& p = player->pursuer->transform();
                // Only the height changes; x and z stay where the scene put the pursuer.
                p.setPosition({p.position().x, kSkin1PursuerY, p.position().z});
            }
        }
    }
    applyVolumeSetting();
}

void Game::wordStep(const ServerResult& result) {
    if (result.state) {
        protocol::GetWordAnswer answer;
        // A reply without a word leaves the known word as it was.
        if (protocol::GetWordAnswer::decode(result.json(), answer)) {
            const std::string& word = answer.word;
            Profile::current().wordOfTheDay = word;
            // Compared before the new word is stored below: the other way round the two would
            // always match, and letters collected for the old word would count towards the new
            // one.
            if (SecuredPlayerPrefs::GetString(stored_key::kWordOfTheDay) != word)
                SecuredPlayerPrefs::SetInt(stored_key::kCollectedLetterCount, 0);
            SecuredPlayerPrefs::SetString(stored_key::kWordOfTheDay, word);
            if (answer.state == "succeed") Profile::current().wordSucceed = true;
            if (answer.state == "ok") Profile::current().wordSucceed = false;
        }
    }
    // Started for a failed answer too, so the speed set-up, the version check and the startup
    // dialogs do not depend on getting a word.
    startSequence(checkRequiredUpdate());
}

engine::Sequence Game::checkRequiredUpdate() {
    co_await engine::WaitUntil([] { return RulesState::current().isInitialized; });
    const int skin = selectedSkin();
    const Rules& rules = QuorRules::rules();
    // Another skin, or a rule that is not set, yields no value, and timeScaleStart then keeps what
    // it had.
    const std::optional<float> speed = skin == 0   ? rules.startSpeed
                                       : skin == 1 ? rules.dedeStartSpeed
                                                   : std::nullopt;
    if (speed) {
        timeScaleStart = *speed;
        // The word's answer may come late: a run already under way, running
        // or paused, keeps its own speed; its next difficulty step or its
        // resume takes the new base.
        if (isMenuActive) timeScale = *speed;
    }
    // An outdated build gets the update notice and leaves the sequence here, so the startup
    // dialogs are not run on top of it.
    if (Common::requiredVersion() < RulesState::current().serverRequiredVersion) {
        const std::string link = rules.androidLink;
        RunScreens::tell<const std::string&>(RunScreens::updateRequired, link);
        co_return;
    }
    runStartupDialogs();
}

void Game::runStartupDialogs() {
    if (RunScreens::startupDialogs) RunScreens::startupDialogs();
}

// --- frame step -----------------------------------------------------------------------

void Game::Update() {
    // Mission totals of a run in play are written when it stops, or when the
    // app goes to the background (frames still run there, with a still clock).
    const engine::App* app = engine::App::current();
    UserManager::holdSaves(isGameRunning && (!app || app->focused()));
    // Pausing and resuming only write the timeScale member; the engine's clock follows when this
    // line next runs. The back key is read further down, so a pause it causes reaches the clock on
    // the next frame.
    Time::setTimeScale(timeScale);
    PlayerScript* player = PlayerScript::instance.get();
    // The pivot follows the runner along z but is held at 0 or more: a runner at z -3 leaves it at
    // 0, one at z 12 takes it to 12.
    if (CWPivotPoint && player)
        CWPivotPoint->transform().setPosition(
            glm::vec3(0.0f, 0.0f, std::max(0.0f, player->transform().position().z)));
    if (isGameRunning && player) spawningCheck();
    if (engine::Input::GetKeyDown(engine::Key::Escape)) onBackKey();
}

void Game::OnDestroy() {
    // The hold is kept in UserManager and not in this object, so it has to be released here or
    // saves would stay held after the scene is gone.
    UserManager::holdSaves(false);
}

void Game::spawningCheck() {
    const engine::Transform& player = PlayerScript::instance->transform();
    // The range test keeps nextStage from logging its error on every frame once the last stage is
    // active. The stage is switched before the block is added, so a block placed in the same frame
    // already comes from the new stage.
    const auto next = static_cast<std::size_t>(activeStageId + 1);
    if (next < stages.size() &&
        static_cast<float>(stages[next].startDistance) - player.position().z < spawnDistance)
        nextStage();
    // At most one block is added per frame. If spawnDistance were 100 and the track ended at z
    // 500, the next block would come as soon as the runner passed z 400.
    if (nextStartPoint - player.position().z < spawnDistance) addPattern();
}

void Game::onBackKey() {
    // The question is answered in a later frame, possibly after this object is gone, so the
    // callbacks hold a Ref and test it first.
    const engine::Ref<Game> self(this);
    if (isGameRunning) {
        pauseByPlayer(true);
        if (RunScreens::confirmQuit)
            RunScreens::confirmQuit(
                "ARE_YOU_SURE_YOU_WANT_TO_QUIT_TO_MENU",
                [self] {
                    if (self) self->OnQuitToMenuSelected();
                },
                [self] {
                    if (self) self->OnCancelReturnMenu();
                });
        return;
    }
    holdForQuitQuestion();
    if (!RunScreens::confirmQuit || (RunScreens::dialogOpen && RunScreens::dialogOpen())) return;
    RunScreens::confirmQuit(
        "ARE_YOU_SURE_YOU_WANT_TO_QUIT_THE_GAME",
        [] {
            if (engine::App* app = engine::App::current()) app->requestQuit();
        },
        [self] {
            if (self) self->OnCancelQuitGame();
        });
}

// --- run life ---------------------------------------------------------------------------

void Game::OnStartButtonClicked() {
    PlayerScript* player = PlayerScript::instance.get();
    if (player && player->isSwipeMade) return;
    RunActions::tell(protocol::ReplayEvent::Kind::Start);
    // The allowance of one advertisement is counted per run, so it starts afresh here and is left
    // alone by a revive.
    adsThisRun_ = 0;
    AnalyticsUtils::logSimpleEvent("startGame");
    sound([](SoundFX& s) { s.StopAllVoices(); });
    RunScreens::tell(RunScreens::runStarted);
    RunState::current().levelDoubled = false;
    RunState::current().levelTime = 0.0f;
    setShown(mainMenu, false);
    setShown(gameMenu, true);
    isMenuActive = false;
    // Zeroed before the difficulty sequence starts, since that sequence only ever adds to it and
    // the resume functions compute the speed from it.
    RunState::current().diffCoeff = 0.0f;
    RunState::current().deaths = 0;
    RunState::current().score = 0.0f;
    BeginStartAnimation(selectedSkin());
}

void Game::beginRunning() {
    if (PlayerScript* player = PlayerScript::instance.get()) {
        // The quaternion takes w first, so (1, 0, 0, 0) is no rotation: whatever turn the two had
        // before the run is dropped.
        player->transform().setRotation(glm::quat(1, 0, 0, 0));
        if (player->pursuer) player->pursuer->transform().setRotation(glm::quat(1, 0, 0, 0));
        if (player->velimoAnimator) player->velimoAnimator->SetBool("isGameRunning", true);
        if (player->pursuerAnimator) player->pursuerAnimator->SetBool("isGameRunning", true);
    }
    RunScreens::tell(RunScreens::controlGiven);
    isGameRunning = true;
    startSequence(SetStartSpeed());
    startSequence(IncreaseDifficulty());
}

engine::Sequence Game::IncreaseDifficulty() {
    // The loop has no end of its own; ShowReviveMenu1 stops it and ContinueWithDelay starts a
    // fresh one, so two never add up. With a base of 1.2 and a step of 0.01, ten steps give a time
    // scale of 1.3.
    for (;;) {
        co_await engine::Wait(1.0);
        RunState::current().diffCoeff += DIFF_INCREASE;
        // A pause made earlier in this frame (the game clock had already
        // moved) stays: only a running game takes the new speed.
        if (isGameRunning) timeScale = timeScaleStart + RunState::current().diffCoeff;
    }
}

// The runner speeds up from 5 in steps; the pursuer stays at its heels
// for the first seconds of the run.
engine::Sequence Game::SetStartSpeed() {
    for (;;) {
        co_await engine::Wait(0.2);
        PlayerScript* player = PlayerScript::instance.get();
        if (!player) co_return;
        player->runSpeed += 0.5f;
        if (player->velimoAnimator) player->velimoAnimator->SetFloat("RunSpeed", player->runSpeed);
        // Tested after the step, so the speed may end slightly above the target: from 5 towards
        // 7.2 it stops at 7.5 after five steps, one second. A death on the way stops this
        // sequence, and ContinueWithDelay then sets defRunSpeed directly.
        if (player->runSpeed < player->defRunSpeed) continue;
        player->hitState = PlayerScript::HitState::Tackled;
        player->startBackToNormal();
        co_return;
    }
}

// The clock and the run stop either way; the argument only decides whether the sound is silenced
// as well.
void Game::pauseTime(bool isPauseMenu) {
    timeScale = 0.0f;
    isGameRunning = false;
    if (isPauseMenu) {
        engine::AudioListener::setVolume(0.0f);
        sound([](SoundFX& s) {
            s.PauseBGM();
            s.PlayPause();
        });
    }
}

// With false only the clock moves again and isGameRunning is left alone. Cancelling the quit
// question over the main menu needs that: the menu's animation goes on, but no run may start.
void Game::unPauseTime(bool isPauseMenu) {
    timeScale = timeScaleStart + RunState::current().diffCoeff;
    if (isPauseMenu) {
        if (SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 0)
            engine::AudioListener::setVolume(1.0f);
        isGameRunning = true;
        sound([](SoundFX& s) { s.UnPauseBGM(); });
    }
}

// Undoes pauseTime(true) except for isGameRunning, which stays false: after a refused
// advertisement the runner is still down and the revive offer still stands.
void Game::unPauseTimeFromRevie() {
    timeScale = timeScaleStart + RunState::current().diffCoeff;
    if (SecuredPlayerPrefs::GetInt(stored_key::kSettingsSound) == 0)
        engine::AudioListener::setVolume(1.0f);
    sound([](SoundFX& s) { s.UnPauseBGM(); });
}

void Game::OnCancelReturnMenu() {
    RunActions::tell(protocol::ReplayEvent::Kind::Resume,
                     static_cast<std::uint8_t>(protocol::ReplayResume::PauseMenu));
    unPauseTime(true);
}

void Game::OnCancelQuitGame() {
    RunActions::tell(protocol::ReplayEvent::Kind::Resume,
                     static_cast<std::uint8_t>(protocol::ReplayResume::QuitQuestion));
    unPauseTime(false);
}

void Game::pauseByPlayer(bool pauseMenu) {
    // The event's argument tells the pauses apart: 1 with the pause menu, 0 without it, and 2 when
    // holdForQuitQuestion sends it.
    RunActions::tell(protocol::ReplayEvent::Kind::Pause, pauseMenu ? 1 : 0);
    pauseTime(pauseMenu);
}

void Game::holdForQuitQuestion() {
    RunActions::tell(protocol::ReplayEvent::Kind::Pause, kHoldForQuitQuestion);
    timeScale = 0.0f;
    isGameRunning = false;
}

void Game::resumeAfterCountdown() {
    RunActions::tell(protocol::ReplayEvent::Kind::Resume,
                     static_cast<std::uint8_t>(protocol::ReplayResume::Countdown));
    timeScale = timeScaleStart + RunState::current().diffCoeff;
    isGameRunning = true;
}

std::int32_t Game::revivePrice(std::int32_t deaths) {
    if (deaths < 1) deaths = 1;
    if (deaths > 31) deaths = 31;
    // The price doubles with each death: 1, 2, 4, 8 and so on. The clamp to 31 keeps the shift at
    // 30 or less, so the highest price is 1073741824, which still fits a signed 32-bit integer;
    // zero or negative deaths cost 1.
    return static_cast<std::int32_t>(1u << (deaths - 1));
}

bool Game::reviveForAkbils(bool alert) {
    const std::int32_t deaths = RunState::current().deaths;
    // With a limit of 3, the third death can still be bought back for 4 akbils and the fourth is
    // refused.
    if (!waitingForRevive() || QuorRules::rules().maxReviveAkbil < deaths) return false;
    const std::int32_t price = revivePrice(deaths);
    if (!UserManager::checkAkbil(price, alert)) return false;
    RunActions::tell(protocol::ReplayEvent::Kind::ReviveAkbil);
    // The balance has been checked by now, and the payment is committed before Revive changes any
    // state, so a refusal above costs nothing.
    UserManager::addAkbil(-price);
    UserManager::commitWallet();
    Revive();
    return true;
}

bool Game::beginAdRevive() {
    // The advertisement is offered at the first death only, once a run.
    if (!waitingForRevive() || RunState::current().deaths > 1 || adsThisRun_ > 0) return false;
    RunActions::tell(protocol::ReplayEvent::Kind::AdShown);
    // Counted when the advertisement is shown and not when it is rewarded, so a refused one also
    // uses up the run's single chance.
    ++adsThisRun_;
    adPlaying_ = true;
    pauseTime(true);
    return true;
}

void Game::endAdRevive(bool rewarded) {
    // Only the first result after beginAdRevive counts; a repeated or stray one is dropped and
    // cannot revive twice.
    if (!adPlaying_) return;
    RunActions::tell(rewarded ? protocol::ReplayEvent::Kind::AdRewarded
                              : protocol::ReplayEvent::Kind::AdRefused);
    adPlaying_ = false;
    if (!rewarded) {
        unPauseTimeFromRevie();
        return;
    }
    unPauseTime(true);
    Revive();
}

void Game::OnQuitToMenuSelected() {
    RunActions::ended();
    AdsManager::showInterstitial(
        [] { RunScreens::tell(RunScreens::loadScene, scene_name::kGame); });
}

// --- death and revive ---------------------------------------------------------------------

void Game::ShowReviveMenu1(bool isSmashed) {
    isGameRunning = false;
    if (PlayerScript* player = PlayerScript::instance.get()) player->PlayerHit(isSmashed);
    // Ends the difficulty loop, and the start ramp if it is still going. It has to come before
    // ShowReviveMenu2 is started, or it would stop that sequence too.
    stopAllSequences();
    // Sent at every death, not just the last, so a revived run reports again with the score it has
    // reached by then.
    ScoreReport::send(wholeScore(), MissionProgress::current().missionData[MissionType::jumpOneRun],
                      RunState::current().multiplier);
    startSequence(ShowReviveMenu2());
}

engine::Sequence Game::ShowReviveMenu2() {
    co_await engine::Wait(2.0);
    // Set together with the menu, after the two seconds in which the fall plays out, and cleared
    // again by Revive.
    reviveOffered_ = true;
    setShown(reviveMenu, true);
    RunScreens::tell(RunScreens::reviveOffered, 6.0f);
}

void Game::Revive() {
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) return;
    reviveOffered_ = false;
    player->isSwipeMade = false;
    // This sequence belongs to Game, so stopping the player's own sequences on the next line does
    // not end it.
    startSequence(DestroyObjectsInVicinity());
    player->stopAllSequences();
    player->ResetControllerHeight();
    if (player->pursuer) {
        // The pursuer waits hidden three units behind the runner until ContinueWithDelay shows it
        // again.
        player->pursuer->SetActive(false);
        player->pursuer->transform().setPosition(player->transform().position() -
                                                 glm::vec3(0.0f, 0.0f, 3.0f));
    }
    player->hitState = PlayerScript::HitState::Normal;
    player->playerState = PlayerScript::PlayerState::Running;
    if (player->velimoSmashed && player->velimoSmashed->activeSelf()) {
        // Holds only for the delay before the run goes on; ContinueWithDelay clears it.
        player->isInjuredWalking = true;
        engine::Tween::cancelAll(player->velimoSmashed.get());
        player->velimoSmashed->SetActive(false);
        player->ShowVelimo();
    }
    if (player->fightEffectGO) engine::Destroy(player->fightEffectGO.get());
    setShown(reviveMenu, false);
    if (player->velimoAnimator) player->velimoAnimator->SetTrigger("revived");
    sound([](SoundFX& s) {
        s.StopAllVoices();
        s.UnPauseBGM();
    });
    startSequence(ContinueWithDelay(3.0f));
}

engine::Sequence Game::DestroyObjectsInVicinity() {
    std::vector<engine::Ref<GameObject>> snapshot;
    // The sweep destroys objects and waits between them, so it works on a copy of Refs: an object
    // that vanishes meanwhile reads as null instead of leaving a dangling pointer.
    for (GameObject* go : engine::World::get().allObjects(false)) snapshot.emplace_back(go);
    for (const auto& ref : snapshot) {
        GameObject* go = ref.get();
        if (!go || !isClearable(*go) || goingAway(go)) continue;
        // Looked up again for each object because the runner may disappear during a wait, which
        // ends the sweep. The distance is likewise taken from where the runner is at that moment.
        PlayerScript* player = PlayerScript::instance.get();
        if (!player) co_return;
        const glm::vec3 pos = go->transform().position();
        if (glm::distance(pos, player->transform().position()) >= 15.0f) continue;

        placePoof(pos);
        // A letter travels as the first child of a coin. Clearing that coin must reset the flag,
        // or it would go on claiming a letter with none on the track.
        if (go->CompareTag("Coin") && !go->children().empty() &&
            go->children().front()->name() == "Letter(Clone)")
            letterIsInScene = false;
        // A part of a larger obstacle takes the whole parent with it, so no half is left standing.
        // Its sibling parts are then caught by goingAway and get no poof of their own.
        if (isObstacle(go->parentObject()))
            engine::Destroy(go->parentObject());
        else
            engine::Destroy(go);
        // Only cleared objects cost a wait, so they go one after another: 25 of them take about a
        // second.
        co_await engine::Wait(0.04);
    }
}

GameObject* Game::placePoof(const glm::vec3& position) {
    if (!engine::Templates::Has(poofEffectBig)) return nullptr;
    GameObject* poof =
        engine::Templates::Instantiate(poofEffectBig, position, glm::quat(1, 0, 0, 0));
    if (!poof) return nullptr;
    // Entries whose effect has already gone are dropped first, which keeps the list from growing
    // over a long run.
    std::erase_if(poofEffectList, [](const ObjectRef& p) { return !p; });
    poofEffectList.emplace_back(poof);
    return poof;
}

engine::Sequence Game::ContinueWithDelay(float waitTime) {
    co_await engine::Wait(waitTime);
    for (const auto& poof : poofEffectList)
        if (poof) engine::Destroy(poof.get());
    poofEffectList.clear();
    PlayerScript* player = PlayerScript::instance.get();
    if (!player) co_return;
    player->isInjuredWalking = false;
    player->runSpeed = player->defRunSpeed;
    if (player->velimoAnimator) player->velimoAnimator->SetFloat("RunSpeed", player->runSpeed);
    // The loop stopped at death is started anew, but diffCoeff was kept, so the difficulty carries
    // on from the level reached before.
    startSequence(IncreaseDifficulty());
    isGameRunning = true;
    if (player->velimoAnimator) player->velimoAnimator->SetBool("isGameRunning", true);
    if (player->pursuer) player->pursuer->SetActive(true);
    if (player->pursuerAnimator) {
        player->pursuerAnimator->SetBool("isGameRunning", true);
        player->pursuerAnimator->Play("Run", -1, 0.0f);
    }
    player->canJump = true;
}

void Game::ShowHighScoreScreen() {
    RunActions::ended();
    setShown(reviveMenu, false);
    RunScreens::tell(RunScreens::loadScene, scene_name::kHighScoreMenu);
}

void Game::ShowEndMenu() {
    RunActions::ended();
    setShown(reviveMenu, false);
    pauseTime(true);
    AdsManager::showInterstitial(
        [] { RunScreens::tell(RunScreens::loadScene, scene_name::kGame); });
}

// --- track -----------------------------------------------------------------------------------

void Game::nextStage() {
    // At the last stage this logs and returns with the current stage still active: with three
    // stages and activeStageId 2, the test is 3 >= 3.
    if (static_cast<std::size_t>(activeStageId + 1) >= stages.size()) {
        engine::Log::error("Game: no stage left to activate");
        return;
    }
    ++activeStageId;
    // Stages hang under this transform and addPattern hangs its blocks under the stage.
    // AutoplayBot::collectHazards walks exactly these levels, so another nesting would hide the
    // obstacles from it.
    GameObject* go = engine::Templates::Instantiate(
        stages[static_cast<std::size_t>(activeStageId)].name, &transform());
    activeStage = go ? go->GetComponent<Stage>() : nullptr;
}

void Game::addPattern() {
    Stage* stage = activeStage.get();
    if (!stage) return;
    const PatternTemplate& next = stage->getRandomPattern();
    GameObject* go =
        engine::Templates::Instantiate(next.name, glm::vec3(0.0f, 0.0f, nextStartPoint),
                                       glm::quat(1, 0, 0, 0), &stage->transform());
    // The start point has not moved yet, so after a failure the next spawningCheck tries again at
    // the same place.
    if (!go) return;
    const Pattern* pattern = go->GetComponent<Pattern>();
    // The new block's own length is preferred to the template's. A block placed at z 120 with maxZ
    // 40 puts the next one at 160, so blocks follow each other without a gap.
    nextStartPoint = go->transform().position().z + (pattern ? pattern->maxZ : next.maxZ);
}
