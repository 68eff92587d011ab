#pragma once

#include <memory>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshRenderer;

// Merges the meshes of a group that does not move (a placed block, the
// street) into one mesh per material look, baked in world space, so the
// group costs a draw call or two. A member that moves, hides or goes away
// leaves the batch (it is drawn by itself from then on) and the rest is
// merged again on the next frame.
class StaticBatch : public Component {
public:
    ~StaticBatch() override;

    struct Part {
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<const Material> material;
        Bounds bounds;
    };
    const std::vector<Part>& parts() const { return parts_; }
    int memberCount() const { return static_cast<int>(members_.size()); }
    // Merge again on the next frame (after changing members' materials).
    void rebuild() { dirty_ = true; }
    bool isBuilt() const { return built_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderService;
    friend class MeshRenderer;
    void build();
    void release();
    void evict(MeshRenderer& r);

    std::vector<Part> parts_;
    std::vector<Ref<MeshRenderer>> members_;
    bool dirty_ = true;
    bool built_ = false;
    int32_t slot_ = -1;
};

}  // namespace engine
