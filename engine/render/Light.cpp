/*
 * Adds a light to the render service on enable, and on disable removes it only if a service
 * exists.
 */
#include "engine/render/Light.h"

#include "engine/render/RenderService.h"

namespace engine {

void Light::OnEnable() {
    RenderService::get().add(*this);
}

void Light::OnDisable() {
    if (RenderService* s = RenderService::existing()) s->remove(*this);
}

}  // namespace engine
