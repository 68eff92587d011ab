#include "game/track/MovingObstacle.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

void MovingObstacle::Awake() {
    audioSrc = GetComponent<engine::AudioSource>();
    obstacleTransform = &transform();
    player_ = PlayerScript::instance;
    playerTransform = player_ ? &player_->transform() : nullptr;
}

void MovingObstacle::Update() {
    const float dt = engine::Time::deltaTime();
    Game* game = Game::instance.get();
    if (!game) {
        obstacleTransform->Translate(vec * dt);
        return;
    }
    if (game->isGameRunning && player_ &&
        obstacleTransform->position().z - playerTransform->position().z < startMovingDistance)
        obstacleTransform->Translate(vec * dt);
    if (audioSrc) audioSrc->setVolume(game->isGameRunning ? volume : 0.0f);
}
