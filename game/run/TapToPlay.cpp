/*
 * While the menu is active, each Update moves a sine on by 0.02 and scales the prompt by it.
 */
#include "game/run/TapToPlay.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "game/run/Game.h"

void TapToPlay::Awake() {
    rect = &transform();
}

void TapToPlay::Update() {
    Game* game = Game::instance.get();
    if (!game || !game->isMenuActive) return;
    sinVal += 0.02f;
    const float s = (std::sin(sinVal) + 5.0f) / 5.0f;
    rect->setLocalScale(glm::vec3(s, s, 1.0f));
}
