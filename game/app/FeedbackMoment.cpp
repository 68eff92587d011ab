#include "game/app/FeedbackMoment.h"

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "game/app/AutoplayDirector.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

namespace {

// Into the run, so the street is full and the camera settled behind the runner.
constexpr double kRunSeconds = 3.0;

// Real seconds after the moment when its feedback shows best.
double delayOf(std::string_view name) {
    if (name == "pickup") return 0.16;
    if (name == "powerup") return 0.35;
    if (name == "stumble") return 0.03;
    if (name == "crash") return 0.1;
    return 0.22;  // smoke
}

}  // namespace

bool FeedbackMoment::known(std::string_view name) {
    return name == "pickup" || name == "powerup" || name == "stumble" || name == "crash" ||
           name == "smoke";
}

void FeedbackMoment::stage() {
    PlayerScript* p = PlayerScript::instance.get();
    Game* game = Game::instance.get();
    if (!p || !game) return;
    if (name_ == "pickup")
        p->AddBigCoin(nullptr);
    else if (name_ == "powerup")
        p->StartMagnetPowerUp();
    else if (name_ == "stumble")
        p->PlayerTackle();
    else if (name_ == "crash")
        game->ShowReviveMenu1(true);
    else {
        // In the next lane ahead, where an obstacle cleared by the helmet would be.
        const glm::vec3 at = p->transform().position();
        game->placePoof(glm::vec3(at.x > 0.5f ? at.x - 2.0f : at.x + 2.0f, 0.0f, at.z + 5.0f));
    }
}

bool FeedbackMoment::ready(const AutoplayDirector& director, double realNow) {
    if (stagedAt_ < 0.0) {
        const Game* game = Game::instance.get();
        if (director.screen() != AutoplayDirector::Screen::Hud || !game || !game->isGameRunning ||
            director.screenSeconds() < kRunSeconds)
            return false;
        stage();
        stagedAt_ = realNow;
        return false;
    }
    return realNow - stagedAt_ >= delayOf(name_);
}
