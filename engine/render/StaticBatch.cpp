/*
 * Gathers the eligible mesh renderers below one object, sorts them by material look and appends
 * each run of equal looks to one mesh in world space. Batch and members point at each other
 * through members_ and batch_, and release() undoes both sides before a rebuild, a disable or
 * destruction. evict() cuts one member loose and marks the batch dirty, so its shape stays in the
 * merged mesh until build() runs again.
 */
#include "engine/render/StaticBatch.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"

namespace engine {

StaticBatch::~StaticBatch() {
    release();
    if (slot_ >= 0)
        if (RenderService* s = RenderService::existing()) s->remove(*this);
}

void StaticBatch::OnEnable() {
    dirty_ = true;
    RenderService::get().add(*this);
}

void StaticBatch::OnDisable() {
    release();
    if (RenderService* s = RenderService::existing()) s->remove(*this);
}

void StaticBatch::release() {
    // A member may be gone, or evicted and since taken by another batch, so its pointer is cleared
    // only while it still names this batch.
    for (auto& m : members_)
        if (MeshRenderer* r = m.get(); r && r->batch_ == this) r->batch_ = nullptr;
    members_.clear();
    parts_.clear();
    built_ = false;
}

void StaticBatch::evict(MeshRenderer& r) {
    if (r.batch_ != this) return;
    r.batch_ = nullptr;
    dirty_ = true;
}

void StaticBatch::build() {
    release();
    dirty_ = false;
    built_ = true;
    struct Entry {
        uint64_t look;
        MeshRenderer* r;
    };
    std::vector<Entry> entries;
    for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>()) {
        if (!r->enabled() || !r->visible || !r->batchable || r->leftBatch_ || !r->mesh) continue;
        // release() has just cleared this batch's own marks, so a batch_ still set belongs to
        // another batch.
        if (r->batch_ || r->gameObject().isDestroying()) continue;
        if (r->gameObject().GetComponentInParent<StaticBatch>() != this)
            continue;  // a nested group's
        const Material& mat = r->material ? *r->material : *Material::defaultMaterial();
        if (mat.transparent) continue;  // sorted and blended by itself
        entries.push_back({mat.lookKey(), r});
    }
    // Equal looks become neighbours: looks 7, 3, 7 sort to 3, 7, 7 and give two parts.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.look < b.look; });
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        Part part;
        part.mesh = std::make_shared<Mesh>(gameObject().name() + " (batch)");
        part.material =
            entries[i].r->material ? entries[i].r->material : Material::defaultMaterial();
        for (; j < entries.size() && entries[j].look == entries[i].look; ++j) {
            MeshRenderer& r = *entries[j].r;
            const Material& mat = r.material ? *r.material : *Material::defaultMaterial();
            // The member's own colour goes in here, because the part keeps just the first member's
            // material.
            part.mesh->append(*r.mesh, r.transform().localToWorldMatrix(), mat.color);
            r.batch_ = this;
            r.bakedStamp_ = r.transform().changeStamp();
            members_.emplace_back(&r);
        }
        part.mesh->changed();
        part.bounds = part.mesh->bounds();
        parts_.push_back(std::move(part));
        i = j;
    }
}

}  // namespace engine
