#pragma once

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"

// Draws a group of small objects as one skinned mesh, each member a bone, so
// the group costs one draw call while every member still moves, turns or
// vanishes by itself. The group's root goes once its last child has gone.
class MeshMerger : public engine::Component {
public:
    // The members; when left empty, every active drawn object of the group.
    std::vector<engine::Ref<engine::MeshRenderer>> meshFilters;
    // The combined mesh's look; when unset, the first member's.
    std::shared_ptr<engine::Material> material;
    bool isReady = false;

    // Merges now (otherwise done at the end of the group's first frame, when
    // the members' own start steps have chosen what shows).
    void merge();
    engine::SkinnedMeshRenderer* skinned() const { return skinned_.get(); }

    // The would-be members stop drawing at once, so a group made in the middle
    // of a frame is never drawn piece by piece before it merges.
    void Awake() override;
    void LateUpdate() override;

private:
    std::vector<engine::Ref<engine::MeshRenderer>> held_;
    engine::Ref<engine::SkinnedMeshRenderer> skinned_;
};
