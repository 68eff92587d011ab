#include "game/scenes/HeadlessRun.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/missions/PlayerInfo.h"
#include "game/run/AutoplayBot.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

namespace {
// Frames the menu stays up before the driver taps play, as a player would glance first.
constexpr int kMenuFrames = 10;
}  // namespace

HeadlessRun::HeadlessRun(const LaunchOptions& options) : options_(options) {
    engine::HeadlessApp::Options o;
    o.seed = options.seed;
    app_ = std::make_unique<engine::HeadlessApp>(o);
    // What the boot scene does before the game scene: the mission ladder.
    PlayerInfo::MissionsInit();
    app_->loadScene("Game");
}

HeadlessRun::~HeadlessRun() = default;

AutoplayBot* HeadlessRun::bot() const {
    engine::GameObject* go = engine::GameObject::Find("AutoplayBot");
    return go ? go->GetComponent<AutoplayBot>() : nullptr;
}

void HeadlessRun::attachBot() {
    if (!options_.autoplay || bot()) return;
    auto* b = engine::GameObject::Create("AutoplayBot")->AddComponent<AutoplayBot>();
    b->mistakes = static_cast<float>(std::clamp(options_.mistakes, 0.0, 1.0));
}

void HeadlessRun::closeRun() {
    score_ += static_cast<std::int64_t>(std::max(0.0f, PlayerInfo::currentScore()));
    coins_ += PlayerInfo::coins;
}

void HeadlessRun::frame() {
    app_->step();
    ++frames_;
    Game* game = Game::instance.get();
    PlayerScript* player = PlayerScript::instance.get();
    if (!game || !player) return;

    switch (phase_) {
        case Phase::Menu:
            if (!game->isMenuActive) break;
            attachBot();
            if (++menuFrames_ < kMenuFrames) break;
            menuFrames_ = 0;
            game->OnStartButtonClicked();
            if (game->isMenuActive) break;  // a swipe was still in progress
            ++runs_;
            lastDeaths_ = 0;
            lastZ_ = player->transform().position().z;
            phase_ = Phase::Running;
            break;
        case Phase::Running: {
            const float z = player->transform().position().z;
            if (game->isGameRunning) distance_ += std::max(0.0f, z - lastZ_);
            lastZ_ = z;
            if (PlayerInfo::currDeathCount > lastDeaths_) {
                deaths_ += PlayerInfo::currDeathCount - lastDeaths_;
                lastDeaths_ = PlayerInfo::currDeathCount;
            }
            if (game->reviveMenu && game->reviveMenu->activeSelf()) {
                // No revive: the run ends and the scene reloads for the next one.
                closeRun();
                phase_ = Phase::Dead;
                game->ShowEndMenu();
            }
            break;
        }
        case Phase::Dead:
            // The reload replaced the run controller; wait for the fresh menu.
            if (game->isMenuActive) phase_ = Phase::Menu;
            break;
    }
}

void HeadlessRun::runFor(double seconds) {
    const auto frames = static_cast<long long>(seconds / app_->options().frameTime + 0.5);
    for (long long i = 0; i < frames; ++i) frame();
}

HeadlessRun::Summary HeadlessRun::summary() const {
    Summary s;
    s.distance = distance_;
    s.score = score_;
    s.coins = coins_;
    if (phase_ == Phase::Running) {
        s.score += static_cast<std::int64_t>(std::max(0.0f, PlayerInfo::currentScore()));
        s.coins += PlayerInfo::coins;
    }
    s.deaths = deaths_;
    s.runs = runs_;
    // The all-time counters: the headless run starts on a fresh data directory.
    s.powerUps = PlayerInfo::missionData[MissionType::powerupTotal];
    s.tackles = PlayerInfo::missionData[MissionType::tackleTotal];
    s.frames = frames_;
    s.seconds = static_cast<double>(frames_) * app_->options().frameTime;
    s.gameSeconds = engine::Time::time();
    return s;
}
