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
    if (!mesh) return Bounds::FromCenterExtents(transform().position(), glm::vec3(0.0f));
    const Bounds& b = mesh->bounds();
    const glm::mat4& m = transform().localToWorldMatrix();
    // Transformed box: centre moved, extents through the absolute matrix.
    const glm::vec3 c = glm::vec3(m * glm::vec4(b.center(), 1.0f));
    const glm::vec3 e = b.extents();
    const glm::mat3 r(m);
    const glm::vec3 we(std::abs(r[0][0]) * e.x + std::abs(r[1][0]) * e.y + std::abs(r[2][0]) * e.z,
                       std::abs(r[0][1]) * e.x + std::abs(r[1][1]) * e.y + std::abs(r[2][1]) * e.z,
                       std::abs(r[0][2]) * e.x + std::abs(r[1][2]) * e.y + std::abs(r[2][2]) * e.z);
    return Bounds::FromCenterExtents(c, we);
}

void MeshRenderer::OnEnable() {
    RenderService::get().add(*this);
}

void MeshRenderer::OnDisable() {
    if (batch_) batch_->evict(*this);
    if (RenderService* s = RenderService::existing()) s->remove(*this);
}

}  // namespace engine
