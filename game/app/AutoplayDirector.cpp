#include "game/app/AutoplayDirector.h"
#include "game/missions/RunState.h"

#include <algorithm>
#include <ctime>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/LocalAdNetworks.h"
#include "engine/ui/RectTransform.h"
#include "game/frontend/PrefabsCache.h"
#include "game/frontend/SceneTransition.h"
#include "game/missions/PlayerInfo.h"
#include "game/profile/Common.h"
#include "game/profile/SceneNames.h"
#include "game/profile/ServerResult.h"
#include "game/run/AutoplayBot.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/screens/DailyRewards.h"
#include "game/screens/Leaderboard.h"
#include "game/screens/LevelInfoDialog.h"
#include "game/screens/LevelResetDialog.h"
#include "game/screens/MissionsMenu.h"
#include "game/screens/NetCheckerDialog.h"
#include "game/screens/PrizePanels.h"
#include "game/screens/ReviveMenu.h"
#include "game/screens/Settings.h"
#include "game/store/Store.h"

namespace {

// Adds what a counter gained since it was last seen; a counter that went down
// was restarted (a new mission level), so all of its value is new.
void countGain(std::int32_t value, std::int32_t& last, int& sum) {
    sum += value >= last ? value - last : value;
    last = value;
}

// The director taps with a finger of its own (finger 0 is the first a window reports).
constexpr int kFinger = 9;
// A tap that changed nothing (a swipe still in progress) is tried again after this.
constexpr double kRetrySeconds = 1.0;
constexpr double kSkipEvery = 0.15;

double now() {
    return engine::Time::realtimeSinceStartup();
}

}  // namespace

const char* AutoplayDirector::screenName(Screen s) {
    switch (s) {
        case Screen::None:
            return "none";
        case Screen::Boot:
            return "boot";
        case Screen::Menu:
            return "menu";
        case Screen::Intro:
            return "intro";
        case Screen::Hud:
            return "hud";
        case Screen::Revive:
            return "revive";
        case Screen::Results:
            return "results";
        case Screen::Loading:
            return "loading";
        case Screen::Missions:
            return "missions";
        case Screen::Pause:
            return "pause";
        case Screen::Settings:
            return "settings";
        case Screen::LevelInfo:
            return "levelinfo";
        case Screen::LevelReset:
            return "levelreset";
        case Screen::Daily:
            return "daily";
        case Screen::Ad:
            return "ad";
        case Screen::Store:
            return "store";
        case Screen::Offers:
            return "offers";
        case Screen::Skins:
            return "skins";
        case Screen::Monthly:
            return "monthly";
        case Screen::Gift:
            return "gift";
        case Screen::Leaderboard:
            return "leaderboard";
        case Screen::Prizes:
            return "prizes";
        case Screen::Phone:
            return "phone";
        case Screen::Net:
            return "net";
        case Screen::Update:
            return "update";
    }
    return "none";
}

bool AutoplayDirector::parseScreen(std::string_view name, Screen& out) {
    for (Screen s : {Screen::Boot,   Screen::Menu,     Screen::Intro,     Screen::Hud,
                     Screen::Revive, Screen::Results,  Screen::Loading,   Screen::Missions,
                     Screen::Pause,  Screen::Settings, Screen::LevelInfo, Screen::LevelReset,
                     Screen::Daily,  Screen::Ad,       Screen::Store,     Screen::Offers,
                     Screen::Skins,  Screen::Monthly,  Screen::Gift,      Screen::Leaderboard,
                     Screen::Prizes, Screen::Phone,    Screen::Net,       Screen::Update}) {
        if (name == screenName(s)) {
            out = s;
            return true;
        }
    }
    return false;
}

const char* AutoplayDirector::eventName(Event::Kind k) {
    switch (k) {
        case Event::Kind::MenuUp:
            return "menu_up";
        case Event::Kind::RunStarted:
            return "run_started";
        case Event::Kind::Death:
            return "death";
        case Event::Kind::Revived:
            return "revived";
        case Event::Kind::RunEnded:
            return "run_ended";
        case Event::Kind::ResultsUp:
            return "results_up";
    }
    return "?";
}

bool AutoplayDirector::knownPowerUp(std::string_view name) {
    return name == "magnet" || name == "score" || name == "jump" || name == "fly" ||
           name == "shield";
}

AutoplayDirector::AutoplayDirector(Options options)
    : options_(std::move(options)), botRandom_(options_.botSeed ^ 0x626f74u) {
    options_.mistakes = std::clamp(options_.mistakes, 0.0, 1.0);
}

AutoplayDirector::Screen AutoplayDirector::currentScreen() {
    // The clip covers everything, the scene transition included.
    if (engine::LocalAdNetworks::instance().clipShowing()) return Screen::Ad;
    // A transition covers the screen from the request until the new scene is uncovered.
    if (SceneTransition::instance) return Screen::Loading;
    if (PrefabsCache::isLive(DailyRewards::m_instance) && !DailyRewards::m_instance->isHiding)
        return Screen::Daily;
    const std::string& scene = engine::World::get().activeSceneName();
    if (scene == scene_name::kHighScoreMenu) return Screen::Results;
    if (scene == scene_name::kSkinsMenu) return Screen::Skins;
    Game* game = Game::instance.get();
    if (!game) return scene == scene_name::kGame ? Screen::None : Screen::Boot;
    // The blocking dialog covers everything; then the pop-ups, the newest on top.
    if (NetCheckerDialog::isActive())
        return NetCheckerDialog::type == "update" ? Screen::Update : Screen::Net;
    if (PrefabsCache::isLive(PhoneDialog::m_instance)) return Screen::Phone;
    if (PrefabsCache::isLive(Leaderboard::m_instance))
        return Leaderboard::m_instance->currentTabId == 2 ? Screen::Prizes : Screen::Leaderboard;
    if (SpecialReward::find()) return Screen::Gift;
    if (PrefabsCache::isLive(MonthlyRewards::m_instance)) return Screen::Monthly;
    if (PrefabsCache::isLive(Settings::m_instance)) return Screen::Settings;
    if (PrefabsCache::isLive(Store::m_instance))
        return Store::m_instance->menuState == "offers" ? Screen::Offers : Screen::Store;
    if (PrefabsCache::isLive(MissionsMenu::m_instance))
        return MissionsMenu::isPauseMenu ? Screen::Pause : Screen::Missions;
    if (PrefabsCache::isLive(LevelResetDialog::m_instance)) return Screen::LevelReset;
    if (PrefabsCache::isLive(LevelInfoDialog::m_instance)) return Screen::LevelInfo;
    if (game->reviveMenu && game->reviveMenu->activeSelf()) return Screen::Revive;
    if (game->isMenuActive) return Screen::Menu;
    // Before the first death a run that is not running is still in its intro;
    // after one, the HUD stays up through the wait and the revive delay.
    if (!game->isGameRunning && RunState::current().deaths == 0) return Screen::Intro;
    return Screen::Hud;
}

AutoplayBot* AutoplayDirector::bot() {
    engine::GameObject* go = engine::GameObject::Find("AutoplayBot");
    return go ? go->GetComponent<AutoplayBot>() : nullptr;
}

AutoplayDirector::Census AutoplayDirector::census() {
    Census c;
    for (engine::GameObject* go : engine::World::get().allObjects(true)) {
        ++c.objects;
        c.components += go->components().size();
    }
    return c;
}

double AutoplayDirector::screenSeconds() const {
    return now() - screenSince_;
}

float AutoplayDirector::liveScore() const {
    return inRun_ ? std::max(0.0f, RunState::current().score.get()) : 0.0f;
}

int AutoplayDirector::liveCoins() const {
    return inRun_ ? RunState::current().coins.get() : 0;
}

void AutoplayDirector::emit(Event::Kind kind, int price, bool toResults) {
    if (!onEvent) return;
    Event e{kind};
    e.run = counts_.runs;
    e.death = kind == Event::Kind::MenuUp ? 0 : RunState::current().deaths;
    e.price = price;
    e.akbils = Common::akbils();
    e.coins = Common::coins();
    e.runCoins = RunState::current().coins;
    e.best = Common::score();
    e.score = RunState::current().score;
    e.toResults = toResults;
    onEvent(e);
}

void AutoplayDirector::tap(glm::vec2 pixels) {
    engine::Input::get().pushTouchDown(kFinger, pixels);
    tapDown_ = true;
    tapAt_ = pixels;
    ++tapsThisScreen_;
    lastTap_ = now();
}

void AutoplayDirector::tapObject(const char* name) {
    engine::GameObject* go = engine::GameObject::Find(name);
    if (!go) return;
    if (auto* rt = go->GetComponent<engine::RectTransform>()) tap(rt->screenBounds().center());
}

bool AutoplayDirector::pumpTap() {
    if (!tapDown_) return false;
    engine::Input::get().pushTouchUp(kFinger, tapAt_);
    tapDown_ = false;
    return true;
}

void AutoplayDirector::afterFrame() {
    const bool tapInFlight = pumpTap();
    const std::int32_t powerUps = MissionProgress::current().missionData[MissionType::powerupTotal];
    const std::int32_t tackles = MissionProgress::current().missionData[MissionType::tackleTotal];
    if (!countersSeen_) {  // what was counted before the director came is not its to sum
        countersSeen_ = true;
        lastPowerUps_ = powerUps;
        lastTackles_ = tackles;
    }
    countGain(powerUps, lastPowerUps_, counts_.powerUps);
    countGain(tackles, lastTackles_, counts_.tackles);

    // A fresh game scene: a new run controller, a new player, no bot yet.
    Game* game = Game::instance.get();
    if (game != lastGame_.get()) {
        if (inRun_) {
            // The scene went away under a run (quit to the menu): it ended there.
            counts_.score +=
                static_cast<std::int64_t>(std::max(0.0f, RunState::current().score.get()));
            counts_.coins += RunState::current().coins;
            inRun_ = false;
            emit(Event::Kind::RunEnded);
        }
        lastGame_ = game;
    }
    PlayerScript* player = PlayerScript::instance.get();

    // The daily panel and an advertisement's clip lie over another screen,
    // whose story goes on when they are gone.
    auto overlay = [](Screen s) { return s == Screen::Ad || s == Screen::Daily; };
    const Screen is = currentScreen();
    if (overlay(is) && !overlay(screen_)) beforeAd_ = screen_;
    const Screen was = overlay(screen_) ? beforeAd_ : screen_;
    // The daily panel grants on opening: the menu it leaves shows a new wallet.
    if (screen_ == Screen::Daily && is == Screen::Menu && was == Screen::Menu)
        emit(Event::Kind::MenuUp);
    if (is != screen_) {
        screen_ = is;
        screenSince_ = now();
        tapsThisScreen_ = 0;
    }
    if (is != was && !overlay(is)) {
        // Seen, not assumed from our own presses, so a replay of the session
        // counts the same: the akbils went down by the price, or the run went
        // on without them (an advertisement was watched).
        const bool paid = was == Screen::Revive && priceAtDeath_ > 0 &&
                          Common::akbils() <= akbilsAtDeath_ - priceAtDeath_;
        const bool adRevived = was == Screen::Revive && !paid && is == Screen::Hud;
        if (was == Screen::Revive) {
            adPressed_ = false;
            revivePressed_ = false;
        }
        if (adRevived) {
            ++counts_.revives;
            ++counts_.adRevives;
            emit(Event::Kind::Revived, 0);
        } else if (was == Screen::Revive) {
            if (paid) {
                ++counts_.revives;
                counts_.akbilsSpent += priceAtDeath_;
                emit(Event::Kind::Revived, priceAtDeath_);
            } else if (inRun_) {
                // The offer ran out: the run controller chose the results scene or the menu.
                SceneTransition* t = SceneTransition::instance.get();
                const bool toResults =
                    t ? t->sceneToLoad == scene_name::kHighScoreMenu : ReviveMenu::beatBest();
                counts_.score +=
                    static_cast<std::int64_t>(std::max(0.0f, RunState::current().score.get()));
                counts_.coins += RunState::current().coins;
                if (toResults) ++counts_.results;
                inRun_ = false;
                emit(Event::Kind::RunEnded, 0, toResults);
            }
        }
        if (is == Screen::Menu) emit(Event::Kind::MenuUp);
        if (is == Screen::Results) emit(Event::Kind::ResultsUp);
        if (is == Screen::Revive) {
            akbilsAtDeath_ = Common::akbils();
            priceAtDeath_ = ReviveMenu::priceFor(RunState::current().deaths);
            emit(Event::Kind::Death, priceAtDeath_);
        }
    }

    // The run's own bookkeeping: its start, its distance, its deaths.
    if (game && player) {
        if (!inRun_ && !game->isMenuActive && (is == Screen::Intro || is == Screen::Hud)) {
            inRun_ = true;
            powerUpDone_ = false;
            lastDeaths_ = 0;
            lastZ_ = player->transform().position().z;
            ++counts_.runs;
            emit(Event::Kind::RunStarted);
        }
        if (inRun_) {
            const float z = player->transform().position().z;
            if (game->isGameRunning) counts_.distance += std::max(0.0f, z - lastZ_);
            lastZ_ = z;
            if (RunState::current().deaths > lastDeaths_) {
                counts_.deaths += RunState::current().deaths - lastDeaths_;
                lastDeaths_ = RunState::current().deaths;
            }
        }
    }

    // The power-up of the developer option starts when the run does, whoever plays it.
    if (is == Screen::Hud && inRun_ && !powerUpDone_ && game && game->isGameRunning) {
        powerUpDone_ = true;
        startPowerUp();
    }

    if (!options_.drive || tapInFlight || is == options_.holdAt) return;
    switch (is) {
        case Screen::Menu:
            onMenu();
            break;
        case Screen::Hud:
            onHudPause();
            break;
        case Screen::Missions:
        case Screen::Pause:
            if (MissionsMenu* m = MissionsMenu::m_instance.get())
                closeScreen(&m->gameObject(),
                            is == Screen::Pause ? "CONTINUEButton" : "CloseButton");
            break;
        case Screen::Settings:
            if (Settings* st = Settings::m_instance.get())
                closeScreen(&st->gameObject(), "CloseButton");
            break;
        case Screen::LevelInfo:
            if (LevelInfoDialog* d = LevelInfoDialog::m_instance.get())
                closeScreen(&d->gameObject(), "CLOSEButton");
            break;
        case Screen::LevelReset:
            if (LevelResetDialog* d = LevelResetDialog::m_instance.get())
                closeScreen(&d->gameObject(), "CLOSEButton");
            break;
        case Screen::Monthly:
            if (MonthlyRewards* m = MonthlyRewards::m_instance.get())
                closeScreen(&m->gameObject(), "CLOSEButton");
            break;
        case Screen::Gift:
            if (SpecialReward* g = SpecialReward::find())
                closeScreen(&g->gameObject(), "CLOSEButton");
            break;
        case Screen::Leaderboard:
        case Screen::Prizes:
            if (Leaderboard* l = Leaderboard::m_instance.get()) {
                // The prizes are a tab of the leaderboard.
                if (options_.holdAt == Screen::Prizes && is == Screen::Leaderboard)
                    closeScreen(&l->gameObject(), "Tab2");
                else
                    closeScreen(&l->gameObject(), "CLOSEButton");
            }
            break;
        case Screen::Phone:
            if (PhoneDialog* d = PhoneDialog::m_instance.get())
                closeScreen(&d->gameObject(), "CANCELButton");
            break;
        case Screen::Store:
        case Screen::Offers:
            onStore();
            break;
        case Screen::Skins:
            // Back to the street for the screens still to come.
            if (engine::GameObject* canvas = engine::GameObject::Find("Canvas"))
                closeScreen(canvas, "BACKButton");
            break;
        case Screen::Revive:
            onRevive();
            break;
        case Screen::Results:
            onResults();
            break;
        case Screen::Daily:
            onDaily();
            break;
        default:
            break;
    }
}

void AutoplayDirector::onMenu() {
    Game* game = Game::instance.get();
    if (!game) return;
    if (options_.bot && !bot()) {
        auto* b = engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
        b->mistakes = static_cast<float>(options_.mistakes);
        b->random = &botRandom_;
    }
    if (screenSeconds() < options_.menuGlance) return;
    if (tapsThisScreen_ > 0 && now() - lastTap_ < kRetrySeconds) return;
    // A capture of the menu's screens opens them with their buttons.
    if (options_.holdAt == Screen::Missions)
        tapObject("MISSIONS");
    else if (options_.holdAt == Screen::Settings)
        tapObject("SETTINGS");
    else if (options_.holdAt == Screen::Leaderboard || options_.holdAt == Screen::Prizes)
        tapObject("LEADERBOARD");
    else if (options_.holdAt == Screen::Monthly || options_.holdAt == Screen::Gift)
        return;  // they open by themselves when the server has them
    else if (options_.holdAt == Screen::Phone) {
        // The menu's way there needs a signed-in contestant, which the desktop
        // cannot be: the capture opens the dialog itself.
        ++tapsThisScreen_;
        lastTap_ = now();
        PhoneDialog::show(nullptr);
    } else if (options_.holdAt == Screen::Net || options_.holdAt == Screen::Update) {
        // Staged: a lost network or an outdated build, whatever the machine has.
        ++tapsThisScreen_;
        lastTap_ = now();
        const bool update = options_.holdAt == Screen::Update;
        NetCheckerDialog::show(update ? "update" : "net", nullptr);
    } else if (options_.holdAt == Screen::Store || options_.holdAt == Screen::Offers)
        tapObject("STORE");
    else if (options_.holdAt == Screen::Skins)
        tapObject("SKINS");
    else
        tapObject("PlayArea");
}

void AutoplayDirector::onHudPause() {
    // Only a capture of the pause menu pauses the run.
    Game* game = Game::instance.get();
    if (options_.holdAt != Screen::Pause || !game || !game->isGameRunning) return;
    if (screenSeconds() < options_.menuGlance) return;
    if (tapsThisScreen_ > 0 && now() - lastTap_ < kRetrySeconds) return;
    tapObject("PauseButton");
}

void AutoplayDirector::onStore() {
    Store* store = Store::m_instance.get();
    if (!store || store->isWaiting) return;
    // A capture of the offers opens their tab; any other run closes the store.
    if (options_.holdAt == Screen::Offers && store->menuState != "offers") {
        if (screenSeconds() < options_.menuGlance) return;
        if (tapsThisScreen_ > 0 && now() - lastTap_ < kRetrySeconds) return;
        tapIn(&store->gameObject(), "OFFERSButton");
        return;
    }
    closeScreen(&store->gameObject(), "CloseButton");
}

void AutoplayDirector::tapIn(engine::GameObject* root, const char* name) {
    engine::GameObject* found = nullptr;
    root->walk([&](engine::GameObject& go) {
        if (go.name() == name) found = &go;
        return !found;
    });
    if (!found) return;
    if (auto* rt = found->GetComponent<engine::RectTransform>()) tap(rt->screenBounds().center());
}

void AutoplayDirector::closeScreen(engine::GameObject* root, const char* closeButton) {
    // Past its opening slide, and once: the closing takes a moment too.
    if (screenSeconds() < options_.menuGlance) return;
    if (tapsThisScreen_ > 0 && now() - lastTap_ < kRetrySeconds) return;
    tapIn(root, closeButton);
}

void AutoplayDirector::stageOpeningDialogs(bool levelInfo, bool levelReset) {
    const std::time_t t = std::time(nullptr);
    std::tm today{};
    localtime_r(&t, &today);
    if (levelInfo) {
        std::tm last = today;
        last.tm_mday += LevelInfoDialog::daysLeftInMonth(today);
        LevelInfoDialog::localDate = [last] { return last; };
        LevelInfoDialog::hasShown = false;
    } else {
        // Unasked for, the month's end does not change a driven run.
        LevelInfoDialog::hasShown = true;
    }
    if (levelReset) {
        const std::int32_t period = (today.tm_year + 1900) * 100 + today.tm_mon + 1;
        const std::int32_t previous = today.tm_mon == 0 ? period - 100 + 11 : period - 1;
        Profile::current().serverPeriod = period;
        Common::setScorePeriod(previous);
        LevelResetDialog::periodCheck = [](const ResultAction& answer) {
            answer(ServerResult{true, R"({"multiplier":12})"});
        };
    }
}

void AutoplayDirector::onRevive() {
    ReviveMenu* menu = ReviveMenu::instance.get();
    if (!menu) return;
    const int price = ReviveMenu::priceFor(RunState::current().deaths);
    const bool offered = menu->akbilButton && menu->akbilButton->activeInHierarchy();
    const bool adOffered = menu->watchVideoButton && menu->watchVideoButton->activeInHierarchy();
    if (options_.watchAds && adOffered && !adPressed_ && screenSeconds() >= options_.reviveGlance) {
        adPressed_ = true;
        if (auto* rt = menu->watchVideoButton->GetComponent<engine::RectTransform>())
            tap(rt->screenBounds().center());
        return;
    }
    // An advertisement that was not rewarded leaves the akbils (or the offer running out).
    const bool canPay = options_.revive && offered && Common::akbils() >= price;
    if (canPay) {
        if (revivePressed_ || screenSeconds() < options_.reviveGlance) return;
        adPressed_ = false;
        revivePressed_ = true;
        if (auto* rt = menu->akbilButton->GetComponent<engine::RectTransform>())
            tap(rt->screenBounds().center());
        return;
    }
    // No revive: wait the offer out, or tap the ring a second off at a time.
    if (!options_.skipCountdown || screenSeconds() < 0.3) return;
    if (now() - lastTap_ < kSkipEvery) return;
    tapObject("SkipButton");
}

void AutoplayDirector::onDaily() {
    // Today's reward is granted on opening; the player closes the panel.
    if (screenSeconds() < options_.menuGlance) return;
    if (tapsThisScreen_ > 0 && now() - lastTap_ < kRetrySeconds) return;
    tapObject(DailyRewards::kCloseButton);
}

void AutoplayDirector::onResults() {
    if (screenSeconds() < options_.resultsGlance) return;
    if (tapsThisScreen_ > 0 && now() - lastTap_ < kRetrySeconds) return;
    tapObject("MENU");
}

void AutoplayDirector::startPowerUp() {
    PlayerScript* p = PlayerScript::instance.get();
    if (!p || options_.startPowerUp.empty()) return;
    const std::string& k = options_.startPowerUp;
    if (k == "magnet")
        p->StartMagnetPowerUp();
    else if (k == "score")
        p->StartDoubleScorePowerUp();
    else if (k == "jump")
        p->StartSuperJumpPowerUp();
    else if (k == "fly")
        p->StartFlyPowerUp();
    else if (k == "shield")
        p->StartShieldPowerUp();
}
