#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

struct UiDrawList;

// One drawn copy of a mesh: where it is and the colour it is tinted with.
struct RenderInstance {
    glm::mat4 model{1.0f};
    glm::vec4 color{1.0f};
};

// The matrices that move a skinned mesh's bones this frame (each vertex
// follows the bone its mesh names). `version` grows when any of them changed,
// so a backend re-sends only the palettes of groups that moved.
struct BonePalette {
    BonePalette();
    uint64_t id() const { return id_; }
    uint64_t version = 1;
    std::vector<glm::mat4> matrices;

private:
    uint64_t id_;
};

// One draw call: a mesh drawn `instanceCount` times with one material look.
struct DrawCommand {
    std::shared_ptr<const Mesh> mesh;
    std::shared_ptr<const Material> material;  // its look; colours come per instance
    uint32_t firstInstance = 0;
    uint32_t instanceCount = 0;
    // Set for a skinned mesh: its vertices go through these bones first.
    std::shared_ptr<const BonePalette> bones;
};

// Everything a backend needs to draw one frame, gathered by the render service.
struct RenderFrame {
    int width = 0;
    int height = 0;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};

    glm::vec4 clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool drawSky = false;
    glm::vec4 skyTop{0.3f, 0.5f, 0.9f, 1.0f};
    glm::vec4 skyHorizon{0.8f, 0.9f, 1.0f, 1.0f};
    float skyRotation = 0.0f;  // degrees about y; turns the clouds

    bool fog = false;
    glm::vec4 fogColor{0.7f, 0.8f, 0.9f, 1.0f};
    float fogStart = 0.0f;
    float fogEnd = 300.0f;

    glm::vec3 toLight{0.0f, 1.0f, 0.0f};  // unit vector towards the sun
    glm::vec3 lightColor{1.0f};           // colour times intensity
    glm::vec3 ambient{0.4f};

    // World bending: ahead of the pivot (along z) points drop by
    // bend.y * d^2 and move sideways by bend.x * d^2.
    glm::vec3 bendPivot{0.0f};
    glm::vec2 bend{0.0f};

    std::vector<RenderInstance> instances;
    std::vector<DrawCommand> opaque;
    std::vector<DrawCommand> transparent;  // back to front
    const UiDrawList* ui = nullptr;        // drawn over the scene when set
};

// A drawing backend: OpenGL in the window, the null one headless.
class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws the frame into the current target. Returns the draw calls made.
    virtual int submit(const RenderFrame& frame) = 0;
    virtual bool isNull() const { return false; }
    // The pixels of the last frame drawn (RGBA, top row first); false when
    // the backend has none.
    virtual bool readPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
        (void)width;
        (void)height;
        (void)rgba;
        return false;
    }
};

// Headless: draws nothing and touches no graphics API, but counts the draw
// calls a real backend would make for the same frame.
class NullRenderer : public Renderer {
public:
    int submit(const RenderFrame& frame) override {
        return static_cast<int>(frame.opaque.size() + frame.transparent.size()) +
               (frame.drawSky ? 1 : 0);
    }
    bool isNull() const override { return true; }
};

}  // namespace engine
