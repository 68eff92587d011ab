#include "game/run/CamMenuAnim.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"

void CamMenuAnim::Start() {
    camTransform = &transform();
    if (PlayerScript::instance) playerTransform = &PlayerScript::instance->transform();
    // The skin cannot change while the game scene is up (the skins menu is a scene of its own).
    skin_ = SecuredPlayerPrefs::GetInt(stored_key::kSelectedSkin);
}

void CamMenuAnim::Update() {
    Game* game = Game::instance.get();
    if (!game || !game->isMenuActive) return;
    xPos += speedX;
    yPos += speedY;
    zPos += speedZ;
    camTransform->setPosition(camTransform->position() +
                              glm::vec3(std::sin(xPos), std::sin(yPos), std::sin(zPos)) * distance);
    if (!playerTransform || !PlayerScript::instance) return;
    glm::vec3 offset;
    if (skin_ == 0)
        offset = glm::vec3(0.2f, 0.5f, 0.0f);
    else if (skin_ == 1)
        offset = glm::vec3(0.0f, 0.4f, -0.3f);
    else
        return;
    const glm::vec3 target = playerTransform->position() + offset;
    if (!framed_) {
        framed_ = true;
        // The pose is made for a wide screen; a narrow one steps back along the
        // same line of sight, so the street, the bus and the pursuer stay in
        // the frame around the runner instead of the bus's side alone.
        const float aspect = static_cast<float>(engine::Screen::width()) /
                             static_cast<float>(std::max(1, engine::Screen::height()));
        const float back = std::clamp((1.0f / std::max(aspect, 0.1f) - 1.0f) * 2.2f, 0.0f, 2.5f);
        const glm::vec3 from = camTransform->position() - target;
        if (back > 0.0f && glm::dot(from, from) > 1e-6f)
            camTransform->setPosition(camTransform->position() + glm::normalize(from) * back);
    }
    const glm::vec3 dir = target - camTransform->position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    camTransform->setRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0.0f, 1.0f, 0.0f)));
}
