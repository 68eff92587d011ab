#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine {

class UiPainter;

// The OpenGL 3.3 core (or GLES 3) backend. Create it with the window's
// context current and destroy it before the context goes.
class GLRenderer : public Renderer {
public:
    // `getProc` resolves GL entry points (SDL_GL_GetProcAddress). Check
    // ok() after construction; `error()` says what failed.
    explicit GLRenderer(void* (*getProc)(const char*));
    ~GLRenderer() override;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& description() const { return description_; }

    int submit(const RenderFrame& frame) override;
    bool readPixels(int& width, int& height, std::vector<uint8_t>& rgba) override;

    // Draws the UI pass (set by the window when it can paint text).
    void setUiPainter(std::unique_ptr<UiPainter> painter);

    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        unsigned bones = 0;  // skinned meshes: the bone of each vertex
        int indexCount = 0;
        uint64_t version = 0;
        std::weak_ptr<const Mesh> source;
    };
    struct GpuTexture {
        unsigned id = 0;
        std::weak_ptr<const Texture> source;
    };
    // The GL texture for a texture, uploaded on first use (UI pictures too).
    unsigned texture(const std::shared_ptr<const Texture>& t);
    // Bone palettes sent to the GPU so far (each only when its bones moved).
    uint64_t paletteUploads() const { return paletteUploads_; }

private:
    struct SceneUniforms {
        int viewProj, view, pivot, bend, camPos, toLight, lightColor, ambient, fogColor, fog, tex,
            hasTex, texScale, texOffset, unlit, specular, shininess, emission, bones;
    };
    struct GpuPalette {
        unsigned id = 0;
        int rows = 0;
        uint64_t version = 0;
        std::weak_ptr<const BonePalette> source;
    };
    bool buildPrograms();
    unsigned bonePalette(const std::shared_ptr<const BonePalette>& p);
    void frameUniforms(const RenderFrame& f, const SceneUniforms& u);
    GpuMesh& mesh(const std::shared_ptr<const Mesh>& m);
    void sweep();
    void drawSky(const RenderFrame& f);
    int drawList(const RenderFrame& f, const std::vector<DrawCommand>& list);

    bool ok_ = false;
    bool gles_ = false;
    std::string error_;
    std::string description_;
    unsigned sceneProgram_ = 0, skinnedProgram_ = 0, skyProgram_ = 0;
    unsigned skyVao_ = 0;
    unsigned instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    std::unordered_map<uint64_t, GpuPalette> palettes_;
    uint64_t paletteUploads_ = 0;
    uint64_t frames_ = 0;
    int lastWidth_ = 0, lastHeight_ = 0;
    std::unique_ptr<UiPainter> ui_;

    SceneUniforms su_{}, sku_{};
    struct SkyUniforms {
        int invViewProj, camPos, top, horizon, rotation, fogColor;
    } ku_{};
};

// Paints the UI draw list over the scene; the window supplies one that
// can render text.
class UiPainter {
public:
    virtual ~UiPainter() = default;
    // Returns the draw calls made.
    virtual int paint(const UiDrawList& list, int width, int height, GLRenderer& gl) = 0;
};

}  // namespace engine
