#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Renderer.h"

namespace engine {

class Camera;
class Light;
class MeshRenderer;
class SkinnedMeshRenderer;
class StaticBatch;

// Gathers what the main camera sees each frame (static batches, skinned
// groups, then the other renderers grouped by mesh and look into instanced draws), culls
// against the view widened for the world bend, and hands the frame to the
// backend. The null backend is installed until the window puts in a real one.
class RenderService : public Service {
public:
    RenderService();
    // Also puts RenderSettings back to its defaults.
    ~RenderService() override;

    static RenderService& get() { return World::get().service<RenderService>(); }
    static RenderService* existing() { return World::get().findService<RenderService>(); }

    Renderer& renderer() { return *renderer_; }
    // Null: back to the null backend. The old backend is destroyed here, so
    // a window must swap in the null one before it drops its context.
    void setRenderer(std::unique_ptr<Renderer> renderer);

    // Draw the UI draw list over the scene (the window does; headless does not).
    bool drawUi = false;
    // With the null backend the frame is gathered only when asked (tests of
    // what a real backend would be given).
    bool gatherHeadless = false;

    struct Stats {
        int drawCalls = 0;   // everything the backend was asked to draw
        int sceneDraws = 0;  // scene draws (batches and instanced groups)
        int batchedDraws = 0;
        int skinnedDraws = 0;    // merged groups, one draw each
        int paletteUpdates = 0;  // of those, the ones whose bones moved
        int instances = 0;
        int visibleRenderers = 0;
        int culled = 0;
        int triangles = 0;
        int batchRebuilds = 0;
        double gatherMs = 0.0;  // CPU time spent gathering and culling
        double submitMs = 0.0;  // CPU time the backend took to take the frame
    };
    const Stats& lastFrame() const { return stats_; }
    // The frame gathered last (for tests and tools).
    const RenderFrame& lastFrameData() const { return frame_; }

    void render() override;
    int order() const override { return 1000; }

    // --- registration by the components -------------------------------------------
    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    void add(StaticBatch& b);
    void remove(StaticBatch& b);
    void add(SkinnedMeshRenderer& r);
    void remove(SkinnedMeshRenderer& r);
    void add(Camera& c);
    void remove(Camera& c);
    void add(Light& l);
    void remove(Light& l);
    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<Light*>& lights() const { return lights_; }

private:
    template <class T>
    static void addOnce(std::vector<T*>& list, T& item);
    template <class T>
    static void removeFrom(std::vector<T*>& list, T& item);
    void gather(Camera& cam);
    void fillSettings(Camera& cam);

    std::unique_ptr<Renderer> renderer_;
    std::vector<MeshRenderer*> renderers_;
    std::vector<StaticBatch*> batches_;
    std::vector<SkinnedMeshRenderer*> skinned_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    bool renderersHaveHoles_ = false;

    struct Item {
        uint64_t meshId;
        uint64_t look;
        MeshRenderer* renderer;
        const std::shared_ptr<const Mesh>* mesh;  // the renderer's mesh or its far one
        bool operator<(const Item& o) const {
            return meshId != o.meshId ? meshId < o.meshId : look < o.look;
        }
    };
    std::vector<Item> items_, transparentItems_;
    RenderFrame frame_;
    Stats stats_;
};

}  // namespace engine
