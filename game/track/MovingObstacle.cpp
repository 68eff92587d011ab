/*
 * Moves its object by a fixed velocity: freely when there is no run controller, otherwise only
 * while the run is running and the runner is near enough along z. Its sound drops to zero volume
 * whenever the run is not running.
 */
#include "game/track/MovingObstacle.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/track/TrackRun.h"

void MovingObstacle::Awake() {
    audioSrc = GetComponent<engine::AudioSource>();
    obstacleTransform = &transform();
    engine::GameObject* runner = TrackRun::currentRunner();
    player_ = runner;
    playerTransform = runner ? &runner->transform() : nullptr;
}

void MovingObstacle::Update() {
    const float dt = engine::Time::deltaTime();
    if (!TrackRun::exists || !TrackRun::exists()) {
        obstacleTransform->Translate(vec * dt);
        return;
    }
    const bool running = TrackRun::isRunning();
    // With the default of 44, an obstacle at z 100 starts once the runner passes z 56.
    if (running && player_ &&
        obstacleTransform->position().z - playerTransform->position().z < startMovingDistance)
        obstacleTransform->Translate(vec * dt);
    if (audioSrc) audioSrc->setVolume(running ? volume : 0.0f);
}
