#include "game/track/MeshMerger.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"

using engine::GameObject;
using engine::MeshRenderer;

namespace {

// Whether `r` can be a member: drawn, and drawn in the opaque pass (blended
// members keep their own back-to-front draw).
bool mergeable(const MeshRenderer& r) {
    if (!r.mesh || r.mesh->indices.empty()) return false;
    return !(r.material && r.material->transparent);
}

// The group's own drawn objects, active ones, in hierarchy order (a nested
// group merges its own).
std::vector<engine::Ref<MeshRenderer>> collect(GameObject& root, const MeshMerger& self) {
    std::vector<engine::Ref<MeshRenderer>> out;
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>())
        if (r->enabled() && r->gameObject().GetComponentInParent<MeshMerger>() == &self)
            out.emplace_back(r);
    return out;
}

}  // namespace

void MeshMerger::Awake() {
    held_ = meshFilters.empty() ? collect(gameObject(), *this) : meshFilters;
    for (const auto& ref : held_)
        if (MeshRenderer* r = ref.get(); r && mergeable(*r)) r->setEnabled(false);
}

void MeshMerger::merge() {
    if (isReady) return;
    if (meshFilters.empty()) {
        // What shows now: held back ones that were hidden meanwhile stay out.
        for (const auto& ref : held_)
            if (MeshRenderer* r = ref.get(); r && r->gameObject().activeInHierarchy())
                meshFilters.push_back(ref);
        for (const auto& ref : collect(gameObject(), *this)) meshFilters.push_back(ref);
    }
    // Held back but not a member after all: drawn by itself again.
    for (const auto& ref : held_) {
        MeshRenderer* r = ref.get();
        if (!r || r->enabled()) continue;
        bool member = false;
        for (const auto& m : meshFilters) member = member || m.get() == r;
        if (!member) r->setEnabled(true);
    }
    held_.clear();

    // First pass: the sizes, and the look when none was given.
    size_t vertexCount = 0, indexCount = 0;
    std::vector<MeshRenderer*> members;
    members.reserve(meshFilters.size());
    for (const auto& ref : meshFilters) {
        MeshRenderer* r = ref.get();
        if (!r || !mergeable(*r)) continue;
        members.push_back(r);
        vertexCount += r->mesh->vertices.size();
        indexCount += r->mesh->indices.size();
        if (!material) material = r->material;
    }

    auto mesh = std::make_shared<engine::Mesh>(gameObject().name());
    mesh->vertices.reserve(vertexCount);
    mesh->indices.reserve(indexCount);
    mesh->boneIndices.reserve(vertexCount);
    mesh->bindPoses.assign(members.size(), glm::mat4(1.0f));
    std::vector<engine::Ref<GameObject>> bones;
    std::vector<engine::Ref<MeshRenderer>> shownBy;
    std::vector<engine::Bounds> bounds;
    bones.reserve(members.size());
    shownBy.reserve(members.size());
    bounds.reserve(members.size());

    // Second pass: member j's geometry in its own space, every vertex on bone j.
    for (size_t j = 0; j < members.size(); ++j) {
        MeshRenderer& r = *members[j];
        const auto offset = static_cast<uint32_t>(mesh->vertices.size());
        for (uint32_t i : r.mesh->indices) mesh->indices.push_back(i + offset);
        // The group draws with one look; each member keeps its own colour in its vertices.
        const glm::vec4 tint = r.material ? r.material->color : glm::vec4(1.0f);
        for (const engine::Vertex& v : r.mesh->vertices) {
            engine::Vertex w = v;
            w.color = v.color * tint;
            mesh->vertices.push_back(w);
            mesh->boneIndices.push_back(static_cast<uint32_t>(j));
        }
        bones.emplace_back(&r.gameObject());
        shownBy.emplace_back(&r);
        bounds.push_back(r.mesh->bounds());
        r.setEnabled(false);
    }
    mesh->changed();

    auto* skin = gameObject().AddComponent<engine::SkinnedMeshRenderer>();
    skin->sharedMesh = mesh;
    skin->material = material;
    skin->setBones(std::move(bones), std::move(shownBy), std::move(bounds));
    skinned_ = skin;
    isReady = true;
}

void MeshMerger::LateUpdate() {
    if (!isReady) {
        merge();
        return;
    }
    if (gameObject().children().empty() && !gameObject().isDestroying())
        engine::Destroy(&gameObject());
}
