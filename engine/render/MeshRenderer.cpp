/*
 * Keeps a mesh renderer registered with the render service while enabled. Disabling or destroying
 * it first evicts it from its static batch, if any, so the batch keeps no part of it, then removes
 * it from the service.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/render/RenderService.h"
#include "engine/render/StaticBatch.h"

namespace engine {

MeshRenderer::~MeshRenderer() {
    if (batch_) batch_->evict(*this);
    if (slot_ >= 0)
        if (RenderService* s = RenderService::existing()) s->remove(*this);
}

Bounds MeshRenderer::worldBounds() const {
    // Without a mesh the box has no size and sits at the object's position.
    if (!mesh) return Bounds::FromCenterExtents(transform().position(), glm::vec3(0.0f));
    return mesh->bounds().Transformed(transform().localToWorldMatrix());
}

void MeshRenderer::OnEnable() {
    RenderService::get().add(*this);
}

void MeshRenderer::OnDisable() {
    if (batch_) batch_->evict(*this);
    if (RenderService* s = RenderService::existing()) s->remove(*this);
}

}  // namespace engine
