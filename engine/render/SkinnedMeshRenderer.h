#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

class GameObject;
class MeshRenderer;

// Draws a mesh whose vertices each follow one bone (an object's transform),
// in one draw call however many bones it has. A bone whose object is gone or
// inactive, or whose `shownBy` renderer is gone or hidden, collapses to zero
// scale: its vertices stop drawing while the others carry on.
class SkinnedMeshRenderer : public Component {
public:
    SkinnedMeshRenderer();
    ~SkinnedMeshRenderer() override;

    std::shared_ptr<const Mesh> sharedMesh;
    std::shared_ptr<Material> material;

    // Sets the bones (one per bind pose of the mesh); `shownBy` may be empty or
    // name per bone the renderer whose `visible` flag shows it, and `localBounds`
    // each bone's extent in its own space (for culling).
    void setBones(std::vector<Ref<GameObject>> bones, std::vector<Ref<MeshRenderer>> shownBy,
                  std::vector<Bounds> localBounds);
    int boneCount() const { return static_cast<int>(bones_.size()); }
    // Whether bone `i` draws this frame (as of the last refresh).
    bool boneShown(int i) const { return shown_[static_cast<size_t>(i)] != 0; }

    // Brings the palette up to date with the bones; true when it changed.
    bool refresh();
    const std::shared_ptr<BonePalette>& palette() const { return palette_; }
    // The shown bones' extent in world space (unbent), as of the last refresh.
    const Bounds& worldBounds() const { return bounds_; }
    bool anyShown() const { return shownCount_ > 0; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderService;
    std::vector<Ref<GameObject>> bones_;
    std::vector<Ref<MeshRenderer>> shownBy_;
    std::vector<Bounds> localBounds_;
    std::vector<uint64_t> stamps_;
    std::vector<uint8_t> named_;
    std::vector<uint8_t> shown_;
    std::shared_ptr<BonePalette> palette_;
    Bounds bounds_;
    int shownCount_ = 0;
    bool fresh_ = false;  // the palette has been filled once
    int32_t slot_ = -1;
};

}  // namespace engine
