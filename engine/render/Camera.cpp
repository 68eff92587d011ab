/*
 * Chooses the main camera and maps world points to pixels through its view and projection
 * matrices. Enabling a camera registers it with the render service and disabling removes it, so
 * main() searches only that list. Matrices are rebuilt on every call, so nothing needs refreshing
 * after a field changes.
 */
#include "engine/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderService.h"

namespace engine {

Camera* Camera::main() {
    RenderService* s = RenderService::existing();
    if (!s) return nullptr;
    Camera* best = nullptr;
    bool bestTagged = false;
    for (Camera* c : s->cameras()) {
        const bool tagged = c->gameObject().CompareTag("MainCamera");
        // The tag outranks depth: tagged at depth 0 beats untagged at 5. Equal depths keep the
        // earlier one in the list.
        if (!best || (tagged && !bestTagged) || (tagged == bestTagged && c->depth > best->depth)) {
            best = c;
            bestTagged = tagged;
        }
    }
    return best;
}

float Camera::aspect() {
    const int h = Screen::height();
    return h > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(h) : 1.0f;
}

glm::mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Translation applies first, then the inverse rotation; the conjugate is the inverse only for
    // a unit quaternion.
    return glm::mat4_cast(glm::conjugate(t.rotation())) *
           glm::translate(glm::mat4(1.0f), -t.position());
}

glm::mat4 Camera::projectionMatrix() const {
    // Left-handed: the camera looks along +z, as the world does.
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 v = viewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projectionMatrix() * v;
    // Here w equals view z, so zero means the camera's own plane, where the divide is undefined.
    if (clip.w == 0.0f) return glm::vec3(0.0f, 0.0f, v.z);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::vec3((ndc.x * 0.5f + 0.5f) * static_cast<float>(Screen::width()),
                     (ndc.y * 0.5f + 0.5f) * static_cast<float>(Screen::height()), v.z);
}

void Camera::OnEnable() {
    RenderService::get().add(*this);
}

void Camera::OnDisable() {
    if (RenderService* s = RenderService::existing()) s->remove(*this);
}

}  // namespace engine
