#include "game/track/Pattern.h"

#include "engine/core/GameObject.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

void Pattern::Awake() {
    player = PlayerScript::instance;
    patternTransform = &transform();
    playerTransform = player ? &player->transform() : nullptr;
}

void Pattern::Update() {
    // The transform belongs to the player object: only read it while that lives.
    if (!player || gameObject().isDestroying()) return;
    const float playerZ = playerTransform->position().z;
    const float originZ = patternTransform->position().z;
    const float limit = maxZ > 0.0f ? originZ + maxZ + 30.0f : originZ + 120.0f;
    if (playerZ > limit) DestroyPattern();
}

void Pattern::DestroyPattern() {
    gameObject().walk(
        [](engine::GameObject& go) {
            if (go.name() == "Letter(Clone)") {
                if (Game::instance) Game::instance->letterIsInScene = false;
                return false;
            }
            return true;
        },
        true);
    engine::Destroy(&gameObject());
}
