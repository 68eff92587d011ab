#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class StaticBatch;

// Draws a mesh with a material at its object's transform.
class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<const Mesh> m, std::shared_ptr<Material> mat)
        : mesh(std::move(m)), material(std::move(mat)) {}
    ~MeshRenderer() override;

    std::shared_ptr<const Mesh> mesh;
    std::shared_ptr<Material> material;
    // A simpler mesh drawn instead beyond `lodDistance` from the camera
    // (small things far down the street need few faces).
    std::shared_ptr<const Mesh> lodMesh;
    float lodDistance = 0.0f;
    // Shown or hidden without touching the object (accessories, blinking).
    bool visible = true;
    // May be merged into the static batch of a group above it. Set false for
    // what is known to move (coins, traffic), so the batch is never rebuilt for it.
    bool batchable = true;

    // The mesh's bounds in world space (unbent).
    Bounds worldBounds() const;
    // Merged into a batch and drawn by it right now.
    bool isBatched() const { return batch_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderService;
    friend class StaticBatch;
    StaticBatch* batch_ = nullptr;
    uint64_t bakedStamp_ = 0;
    bool leftBatch_ = false;  // moved once: stays out of batches
    int32_t slot_ = -1;
};

}  // namespace engine
