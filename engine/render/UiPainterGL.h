#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/GLRenderer.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct UiDrawItem;

// Paints the UI draw list with OpenGL: rectangles, pictures and text, the
// text set with SDL_ttf (DejaVu Sans, which has the Turkish letters) and
// cached as textures. Installs font metrics that match what it draws, so
// the UI lays text out as it will appear.
class UiPainterGL : public UiPainter {
public:
    UiPainterGL();
    ~UiPainterGL() override;

    bool hasFont() const { return regular_ != nullptr; }
    int paint(const UiDrawList& list, int width, int height, GLRenderer& gl) override;

private:
    struct Vtx {
        glm::vec2 pos, uv;
        glm::vec4 color;
    };
    struct TextTexture {
        unsigned id = 0;
        int w = 0, h = 0;
        uint64_t lastUsed = 0;
    };
    bool init();
    void flush();
    void use(unsigned texture);
    void quad(const glm::vec2 p[4], const glm::vec2 uv[4], const glm::vec4& color);
    void image(const UiDrawItem& item);
    void rawImage(const UiDrawItem& item);
    void text(const UiDrawItem& item);
    TTF_Font* font(int pixels, bool bold);
    const TextTexture* textTexture(const std::string& utf8, int pixels, bool bold);
    unsigned pictureTexture(uint64_t id, int w, int h, const std::vector<uint8_t>& rgba);

    bool ready_ = false, failed_ = false;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    int uScreen_ = -1, uTex_ = -1;
    int width_ = 0, height_ = 0;
    unsigned current_ = 0;
    std::vector<Vtx> verts_;
    int calls_ = 0;
    uint64_t frame_ = 0;
    bool scissor_ = false;
    glm::ivec4 scissorRect_{0};

    std::string regularPath_, boldPath_;
    TTF_Font* regular_ = nullptr;               // the metrics' reference face
    std::unordered_map<int, TTF_Font*> fonts_;  // pixels * 2 + bold
    std::unordered_map<std::string, TextTexture> texts_;
    std::unordered_map<uint64_t, TextTexture> pictures_;
};

}  // namespace engine
