/*
 * Checks each frame how far the runner has got past this block and destroys the block once a
 * margin is exceeded, first reporting a letter that goes with it to the run controller.
 */
#include "game/track/Pattern.h"

#include "engine/core/GameObject.h"
#include "game/track/TrackRun.h"

void Pattern::Awake() {
    engine::GameObject* runner = TrackRun::currentRunner();
    player = runner;
    patternTransform = &transform();
    playerTransform = runner ? &runner->transform() : nullptr;
}

void Pattern::Update() {
    // The transform belongs to the player object: only read it while that lives.
    if (!player || gameObject().isDestroying()) return;
    const float playerZ = playerTransform->position().z;
    const float originZ = patternTransform->position().z;
    // A block at z 200 with maxZ 60 goes once the runner passes 290; with maxZ 0 it goes past 320.
    const float limit = maxZ > 0.0f ? originZ + maxZ + 30.0f : originZ + 120.0f;
    if (playerZ > limit) DestroyPattern();
}

void Pattern::DestroyPattern() {
    gameObject().walk(
        [](engine::GameObject& go) {
            if (go.name() == "Letter(Clone)") {
                if (TrackRun::letterRemoved) TrackRun::letterRemoved();
                return false;
            }
            return true;
        },
        true);
    engine::Destroy(&gameObject());
}
