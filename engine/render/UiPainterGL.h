#pragma once

// The OpenGL painter of the UI draw list, with text set by SDL_ttf.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/GLRenderer.h"

#include "engine/ui/TextLayout.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct UiDrawItem;
struct Sprite;
struct Picture;
class Text;

// The font files the painter looks for, by plain file name, in the system's
// font folders only (never a path from data): body text in DejaVu Sans and
// its bold, display text (titles, buttons, counters) in Manrope ExtraBold.
// All three have every Turkish letter.
struct UiFontFiles {
    std::string body = "DejaVuSans.ttf";
    std::string bodyBold = "DejaVuSans-Bold.ttf";
    std::string display = "Manrope-ExtraBold.ttf";
};

// Paints the UI draw list with OpenGL: rectangles, pictures and text, the
// text set with SDL_ttf and cached as textures. Installs font metrics that
// match what it draws, so the UI lays text out as it will appear. Without
// the display face, display text is drawn in the body's bold (one log line).
class UiPainterGL : public UiPainter {
public:
    explicit UiPainterGL(UiFontFiles files = {});
    ~UiPainterGL() override;

    bool hasFont() const { return regular_ != nullptr; }
    // The file a label of that role is drawn from (empty without fonts).
    const std::string& facePath(FontRole role, bool bold) const;
    const std::string& facePath(const Text& text) const;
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
    // Where a small sprite sits in the shared sprite page, so neighbouring
    // sprites draw in one call.
    struct AtlasSlot {
        glm::vec2 uv0{0.0f}, uvSize{1.0f};
    };
    bool init();
    const AtlasSlot* atlasSlot(const Picture& pic);
    void imageShape(const UiDrawItem& item, const Sprite* sprite, const Picture* pic);
    void flush();
    void use(unsigned texture);
    void quad(const glm::vec2 p[4], const glm::vec2 uv[4], const glm::vec4& color);
    void image(const UiDrawItem& item);
    void nineSlice(const glm::vec2 q[4], const Sprite& sprite, float pixelScale,
                   const glm::vec4& color);
    void rawImage(const UiDrawItem& item);
    void text(const UiDrawItem& item);
    enum Face : int { kRegular, kBold, kDisplay, kFaces };
    static Face faceOf(FontRole role, bool bold);
    TTF_Font* font(int pixels, Face face);
    const TextTexture* textTexture(const std::string& utf8, int pixels, Face face);
    // Sprites are drawn at many sizes: they get mipmaps; decoded pictures do not.
    unsigned pictureTexture(uint64_t id, int w, int h, const std::vector<uint8_t>& rgba,
                            bool mipmaps = false);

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

    std::string paths_[kFaces];
    TTF_Font* regular_ = nullptr;               // the metrics' reference face
    TTF_Font* boldRef_ = nullptr;               // its bold, for bold labels' metrics
    int displaySpaces_ = 1;                     // spaces drawn for one in display text
    TTF_Font* displayRef_ = nullptr;            // the display face, for display labels'
    std::unordered_map<int, TTF_Font*> fonts_;  // pixels * kFaces + face
    std::unordered_map<std::string, TextTexture> texts_;
    std::unordered_map<uint64_t, TextTexture> pictures_;
    unsigned atlas_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    bool atlasFull_ = false;
    bool atlasMipsStale_ = false;  // pictures added since the page's levels were made
    std::unordered_map<uint64_t, AtlasSlot> atlasSlots_;  // by picture id
};

}  // namespace engine
