/*
 * Draws many moving objects as one mesh by giving each a bone matrix in a shared palette. setBones
 * fixes the members and sizes every array, then refresh() rewrites only the matrices whose member
 * moved, appeared or vanished, and raises the palette version if there were any. Enabling and
 * disabling the component registers it with the render service and takes it out.
 */
#include "engine/render/SkinnedMeshRenderer.h"

#include <atomic>

#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"

namespace engine {

namespace {
std::atomic<uint64_t> nextPaletteId{1};
}  // namespace

BonePalette::BonePalette() : id_(nextPaletteId++) {}

SkinnedMeshRenderer::SkinnedMeshRenderer() : palette_(std::make_shared<BonePalette>()) {}

SkinnedMeshRenderer::~SkinnedMeshRenderer() {
    if (slot_ >= 0)
        if (RenderService* s = RenderService::existing()) s->remove(*this);
}

void SkinnedMeshRenderer::setBones(std::vector<Ref<GameObject>> bones,
                                   std::vector<Ref<MeshRenderer>> shownBy,
                                   std::vector<Bounds> localBounds) {
    bones_ = std::move(bones);
    shownBy_ = std::move(shownBy);
    localBounds_ = std::move(localBounds);
    const size_t n = bones_.size();
    // Shorter lists are padded to one entry per bone, so refresh() can index them all alike.
    shownBy_.resize(n);
    localBounds_.resize(n);
    // Everything the palette needs, once: refreshing never allocates.
    named_.assign(n, 0);
    // Remembers who was named at the start: later a dead reference and one never set would both
    // read as null.
    for (size_t i = 0; i < n; ++i) named_[i] = shownBy_[i] ? 1 : 0;
    stamps_.assign(n, 0);
    shown_.assign(n, 0);
    palette_->matrices.assign(n, glm::mat4(0.0f));
    ++palette_->version;
    // Makes the next refresh() write every bone, whatever the stamps say.
    fresh_ = false;
    shownCount_ = 0;
}

bool SkinnedMeshRenderer::refresh() {
    const std::vector<glm::mat4>* bind = sharedMesh ? &sharedMesh->bindPoses : nullptr;
    bool changed = !fresh_;
    for (size_t i = 0; i < bones_.size(); ++i) {
        GameObject* go = bones_[i].get();
        bool show = go && go->activeInHierarchy() && !go->isDestroying();
        if (show && named_[i]) {
            // A member named by its renderer vanishes with it, or while it is hidden.
            const MeshRenderer* r = shownBy_[i].get();
            show = r && r->visible;
        }
        const uint64_t stamp = show ? go->transform().changeStamp() : 0;
        if (fresh_ && show == (shown_[i] != 0) && stamp == stamps_[i]) continue;
        changed = true;
        shown_[i] = show ? 1 : 0;
        stamps_[i] = stamp;
        glm::mat4& m = palette_->matrices[i];
        if (!show) {
            m = glm::mat4(0.0f);  // zero scale: the bone's vertices meet in one point
            continue;
        }
        m = go->transform().localToWorldMatrix();
        // The bind pose applies first, taking the vertex into the bone's space, and the object's
        // matrix then places it in the world.
        if (bind && i < bind->size()) m = m * (*bind)[i];
    }
    fresh_ = true;
    if (!changed) return false;
    ++palette_->version;
    shownCount_ = 0;
    for (size_t i = 0; i < bones_.size(); ++i) {
        if (!shown_[i]) continue;
        const Bounds b = localBounds_[i].Transformed(palette_->matrices[i]);
        // The first shown member replaces the old bounds and the others widen them; with none
        // shown the old bounds stay.
        if (shownCount_++ == 0)
            bounds_ = b;
        else
            bounds_.Encapsulate(b);
    }
    return true;
}

void SkinnedMeshRenderer::OnEnable() {
    RenderService::get().add(*this);
}

void SkinnedMeshRenderer::OnDisable() {
    if (RenderService* s = RenderService::existing()) s->remove(*this);
}

}  // namespace engine
