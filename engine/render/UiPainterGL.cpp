/*
 * Turns a list of user interface items into textured triangles for OpenGL, keeping the list's
 * order. paint() sets up GL on first use, then hands items to image(), rawImage() or text(), which
 * choose a texture through use() and queue vertices in verts_. A change of texture or clip calls
 * flush(), so neighbouring items that share both can go out in one draw call. Textures come from
 * caches for texts and pictures and from one shared page of small sprites. The constructor opens
 * the fonts and publishes their metrics, so layouts are measured with the faces that are drawn.
 */
#include "engine/render/UiPainterGL.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/GLFunctions.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteRegistry.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiDrawList.h"

namespace engine {

namespace {

// Faces are measured at this pixel size and the result is scaled: an advance of 32 here is 32 * 20
// / 64 = 10 at font size 20.
constexpr int kReferencePixels = 64;
// Display lines step at most this many ems: the display face's own line gap
// is loose, and two-line captions must fit the buttons made for DejaVu Sans.
constexpr float kDisplayLeading = 1.2f;
// The sprite page: sprites up to kAtlasMaxSide a side, kAtlasPad pixels of
// their own edge around each so filtering and the first mip levels never
// reach a neighbour.
constexpr int kAtlasSide = 1024;
// With its padding the largest sprite takes 160 + 2 * 4 = 168 pixels a side, so six fit across the
// page.
constexpr int kAtlasMaxSide = 160;
// The page has two smaller mip levels, each half the one before, so four pixels of padding shrink
// to one texel at the smallest. More levels would need more padding.
constexpr int kAtlasPad = 4;
// A mark for clearing out, not a hard limit: texts used within the last two frames stay even above
// it.
constexpr size_t kMaxTextTextures = 600;

// Positions are in pixels from the lower-left corner: on a screen 800 wide, x = 0, 400 and 800
// become -1, 0 and 1. init() puts the version line in front, as it differs between desktop GL and
// GLES.
const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Texture times vertex colour serves texts, pictures and plain rectangles alike: white glyphs take
// the text's colour, and the one-pixel white texture leaves the colour as it is.
const char* kFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUV) * vColor; }
)";

// A font by plain file name, in the system's font folders only.
std::string findFont(const std::string& file) {
    // A name with a separator or a leading dot could lead out of the folders below, so it counts
    // as not found.
    if (file.empty() || file.front() == '.' || file.find('/') != std::string::npos ||
        file.find('\\') != std::string::npos)
        return {};
    const char* dirs[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/manrope",
                          "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu", "/system/fonts"};
    // The first folder that has the file wins. The error_code form of the test treats a folder
    // that cannot be read as a miss instead of throwing.
    for (const char* d : dirs) {
        const std::filesystem::path p = std::filesystem::path(d) / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

// A display face whose word space is narrower than this many ems draws two
// (Manrope's is 0.2 em: capitals in one caption ran together).
constexpr float kNarrowSpace = 0.25f;

// The limit is 0.25 * 64 = 16 pixels, so a space of 13 is doubled and one of 16 is not. A missing
// face or glyph gives 1. TtfMetrics and textTexture() must use the same result, or measured and
// drawn widths part.
int spacesPerSpace(TTF_Font* face) {
    int adv = 0;
    if (!face || TTF_GlyphMetrics(face, ' ', nullptr, nullptr, nullptr, nullptr, &adv) != 0)
        return 1;
    return static_cast<float>(adv) < kNarrowSpace * kReferencePixels ? 2 : 1;
}

// Advances and line heights of the faces the painter draws with.
class TtfMetrics : public FontMetrics {
public:
    // The faces are borrowed; the painter closes them. A missing bold face falls back to the
    // regular one, and a missing display face to bold. Members initialise in the order they are
    // declared, so display_ must stay after bold_, which it may copy, and before displaySkip_,
    // which reads it.
    TtfMetrics(TTF_Font* f, TTF_Font* bold, TTF_Font* display, int displaySpaces)
        : font_(f),
          bold_(bold ? bold : f),
          display_(display ? display : bold_),
          displaySpaces_(displaySpaces),
          skip_(static_cast<float>(TTF_FontLineSkip(f))),
          displaySkip_(std::min(static_cast<float>(TTF_FontLineSkip(display_)),
                                kDisplayLeading * kReferencePixels)) {}
    float advance(char32_t cp, float fontSize) const override {
        return advanceIn(font_, cp, fontSize);
    }
    float advanceBold(char32_t cp, float fontSize) const override {
        return advanceIn(bold_, cp, fontSize);
    }
    float advanceDisplay(char32_t cp, float fontSize) const override {
        const float a = advanceIn(display_, cp, fontSize);
        return cp == U' ' ? a * static_cast<float>(displaySpaces_) : a;
    }
    float lineHeight(float fontSize) const override { return skip_ * fontSize / kReferencePixels; }
    // The cap is 1.2 * 64 = 76.8 pixels, so a face that steps 90 gives 76.8 * 20 / 64 = 24 at size
    // 20.
    float lineHeightDisplay(float fontSize) const override {
        return displaySkip_ * fontSize / kReferencePixels;
    }

private:
    // TTF_GlyphMetrics takes 16-bit code points, so those above 0xFFFF, like glyphs it cannot
    // measure, count as half an em: 32 of the 64 pixels.
    static float advanceIn(TTF_Font* face, char32_t cp, float fontSize) {
        int adv = 0;
        if (cp > 0xFFFF || TTF_GlyphMetrics(face, static_cast<Uint16>(cp), nullptr, nullptr,
                                            nullptr, nullptr, &adv) != 0)
            adv = kReferencePixels / 2;
        return static_cast<float>(adv) * fontSize / kReferencePixels;
    }
    TTF_Font* font_;
    TTF_Font* bold_;
    TTF_Font* display_;
    int displaySpaces_;
    float skip_, displaySkip_;
};

}  // namespace

// Loads fonts and makes no GL call; that part waits for init(). If SDL_ttf or the regular face
// fails, it returns before publishing metrics and text() draws nothing, while images still work.
UiPainterGL::UiPainterGL(UiFontFiles files) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::warning(std::string("ui: no text rendering: ") + TTF_GetError());
        return;
    }
    paths_[kRegular] = findFont(files.body);
    paths_[kBold] = findFont(files.bodyBold);
    // Equal paths also tell the code below not to open the same file a second time as the bold
    // face.
    if (paths_[kBold].empty()) paths_[kBold] = paths_[kRegular];
    if (paths_[kRegular].empty()) {
        Log::warning("ui: DejaVu Sans not found; texts are not drawn");
        return;
    }
    regular_ = TTF_OpenFont(paths_[kRegular].c_str(), kReferencePixels);
    if (!regular_) {
        Log::warning(std::string("ui: cannot open the font: ") + TTF_GetError());
        return;
    }
    // The bold and display faces at the reference size measure their labels.
    if (paths_[kBold] != paths_[kRegular])
        boldRef_ = TTF_OpenFont(paths_[kBold].c_str(), kReferencePixels);
    paths_[kDisplay] = findFont(files.display);
    if (!paths_[kDisplay].empty())
        displayRef_ = TTF_OpenFont(paths_[kDisplay].c_str(), kReferencePixels);
    // With displayRef_ null, TtfMetrics measures display text in bold, and the path set here makes
    // font() draw it in bold too. The two fallbacks must stay in step. A display file that exists
    // but does not open ends up here as well.
    if (!displayRef_) {
        Log::warning("ui: display face " + files.display +
                     " not found; titles, buttons and counters use DejaVu Sans Bold");
        paths_[kDisplay] = paths_[kBold];
    }
    displaySpaces_ = spacesPerSpace(displayRef_);
    setFontMetrics(std::make_shared<TtfMetrics>(regular_, boldRef_, displayRef_, displaySpaces_));
}

// regular_ is set exactly when the constructor went on to publish metrics, so it tells whether
// there are any to withdraw. The faces close last, after the metrics that point at them are gone.
UiPainterGL::~UiPainterGL() {
    // Layouts must not keep asking a face that is about to close.
    if (regular_) setFontMetrics(nullptr);
    // The GL entry points are pointers; while they are unset, no GL object can have been made.
    if (gl::DeleteTextures) {
        for (auto& [k, t] : texts_) gl::DeleteTextures(1, &t.id);
        for (auto& [k, t] : pictures_) gl::DeleteTextures(1, &t.id);
        if (white_) gl::DeleteTextures(1, &white_);
        if (atlas_) gl::DeleteTextures(1, &atlas_);
        if (vbo_) gl::DeleteBuffers(1, &vbo_);
        if (vao_) gl::DeleteVertexArrays(1, &vao_);
        if (program_) gl::DeleteProgram(program_);
    }
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (displayRef_) TTF_CloseFont(displayRef_);
    if (boldRef_) TTF_CloseFont(boldRef_);
    if (regular_) TTF_CloseFont(regular_);
}

// Runs from paint(), because it needs a current GL context. Either outcome is remembered: a shader
// that fails is logged once, and later calls return false at once.
bool UiPainterGL::init() {
    if (ready_ || failed_) return ready_;
    const char* version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    // An OpenGL ES context says so in its version string. Its fragment shaders have no default
    // float precision, so the header must set one.
    const bool gles = version && std::string(version).find("OpenGL ES") != std::string::npos;
    const std::string header =
        gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    std::string error;
    program_ = gl::buildProgram(header, kVertex, kFragment, error);
    if (!program_) {
        Log::error("ui shader: " + error);
        failed_ = true;
        return false;
    }
    uScreen_ = gl::GetUniformLocation(program_, "uScreen");
    uTex_ = gl::GetUniformLocation(program_, "uTex");
    gl::GenVertexArrays(1, &vao_);
    gl::GenBuffers(1, &vbo_);
    // The attribute pointers below capture the buffer bound at that moment, so both binds come
    // first. Afterwards the array object holds the whole layout, and paint() need only bind it
    // again.
    gl::BindVertexArray(vao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vtx),
                            reinterpret_cast<const void*>(offsetof(Vtx, pos)));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vtx),
                            reinterpret_cast<const void*>(offsetof(Vtx, uv)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vtx),
                            reinterpret_cast<const void*>(offsetof(Vtx, color)));
    for (unsigned i = 3; i <= 8; ++i) gl::DisableVertexAttribArray(i);
    const uint8_t white[4] = {255, 255, 255, 255};
    gl::GenTextures(1, &white_);
    gl::BindTexture(GL_TEXTURE_2D, white_);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // GL's default minifying filter expects mip levels. This texture has a single level, so
    // without a plain filter it would be incomplete and would not sample as white.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ready_ = true;
    return true;
}

// Display wins over bold: that role has one face, whatever the flag says.
UiPainterGL::Face UiPainterGL::faceOf(FontRole role, bool bold) {
    if (role == FontRole::Display) return kDisplay;
    return bold ? kBold : kRegular;
}

const std::string& UiPainterGL::facePath(FontRole role, bool bold) const {
    return paths_[faceOf(role, bold)];
}

const std::string& UiPainterGL::facePath(const Text& text) const {
    return facePath(text.role, text.bold);
}

// Opens a face once per pixel size. A failed open is stored as null too, so the file is not tried
// again each frame. Sizes outside 4 to 400 share the font at the nearer limit.
TTF_Font* UiPainterGL::font(int pixels, Face face) {
    pixels = std::clamp(pixels, 4, 400);
    // With face below kFaces no two pairs share a key: size 20 uses keys from 20 * kFaces up to
    // just below 21 * kFaces.
    const int key = pixels * kFaces + face;
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(paths_[face].c_str(), pixels);
    fonts_[key] = f;
    return f;
}

// Returns the texture of one run of text, rendered in white so that it serves any colour and the
// shadow. Null means the font or the rendering failed, and text() then leaves the piece out. The
// pointer leads into the cache, where a later call may erase entries, so use it before asking for
// another.
const UiPainterGL::TextTexture* UiPainterGL::textTexture(const std::string& utf8, int pixels,
                                                         Face face) {
    // Size and face stand before the bar, so a text that begins with digits cannot be mistaken for
    // another size.
    const std::string key = std::to_string(pixels) + "rbd"[face] + "|" + utf8;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* f = font(pixels, face);
    if (!f) return nullptr;
    std::string drawn;
    if (face == kDisplay && displaySpaces_ > 1) {
        // As wide as the layout measured it.
        for (char c : utf8) drawn.append(c == ' ' ? static_cast<size_t>(displaySpaces_) : 1, c);
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, (drawn.empty() ? utf8 : drawn).c_str(),
                                            SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    // RGBA32 means bytes in the order R, G, B, A on any machine, which is the order the upload
    // names.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return nullptr;
    // Old texts go when the cache is full (counters and timers make many).
    if (texts_.size() >= kMaxTextTextures) {
        // A texture that queued triangles still refer to was used in this frame, so its age is 0
        // and it survives the sweep.
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.lastUsed > 2) {
                gl::DeleteTextures(1, &it->second.id);
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
    }
    TextTexture t;
    t.w = rgba->w;
    t.h = rgba->h;
    t.lastUsed = frame_;
    gl::GenTextures(1, &t.id);
    gl::BindTexture(GL_TEXTURE_2D, t.id);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Rows from the top: v = 0 is the top row here.
    std::vector<uint8_t> rows(static_cast<size_t>(t.w) * t.h * 4);
    // A surface row may be longer than its pixels. Copying row by row drops the surplus, since the
    // upload reads the rows packed.
    for (int y = 0; y < t.h; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * t.w * 4],
                    static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<size_t>(t.w) * 4);
    SDL_FreeSurface(rgba);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return &(texts_[key] = t);
}

// Returns the texture for a picture id, uploading it on first use. The id alone is the key, so
// changed pixels need a new id while the old entry is cached. An empty size or too little data
// gives the white texture, which draws plain colour, and is not cached.
unsigned UiPainterGL::pictureTexture(uint64_t id, int w, int h, const std::vector<uint8_t>& rgba,
                                     bool mipmaps) {
    if (auto it = pictures_.find(id); it != pictures_.end()) {
        it->second.lastUsed = frame_;
        return it->second.id;
    }
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * h * 4) return white_;
    TextTexture t;
    t.w = w;
    t.h = h;
    t.lastUsed = frame_;
    gl::GenTextures(1, &t.id);
    gl::BindTexture(GL_TEXTURE_2D, t.id);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Mip levels keep a large picture smooth when it is drawn small. Without them the filter must
    // not ask for any, or the texture is incomplete.
    if (mipmaps && gl::GenerateMipmap) {
        gl::GenerateMipmap(GL_TEXTURE_2D);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    pictures_[id] = t;
    return t.id;
}

// Finds or makes a place for a small sprite on the shared page, which fills in shelves. Null sends
// image() to pictureTexture() instead. Places are not given back, and once one sprite finds no
// room, atlasFull_ turns away later new ones too, even smaller ones; those already placed keep
// their slots.
const UiPainterGL::AtlasSlot* UiPainterGL::atlasSlot(const Picture& pic) {
    if (auto it = atlasSlots_.find(pic.id); it != atlasSlots_.end()) return &it->second;
    if (atlasFull_ || pic.width > kAtlasMaxSide || pic.height > kAtlasMaxSide || pic.width <= 0 ||
        pic.height <= 0 || pic.rgba.size() < static_cast<size_t>(pic.width) * pic.height * 4)
        return nullptr;
    // Slots start on multiples of 4, so the two mip levels never mix two slots.
    const auto up4 = [](int v) { return (v + 3) / 4 * 4; };
    // A sprite 30 wide needs 30 + 8 = 38 pixels, rounded up to 40.
    const int w = up4(pic.width + 2 * kAtlasPad), h = up4(pic.height + 2 * kAtlasPad);
    // A sprite that would cross the right edge opens a new shelf beyond the tallest one of the
    // old: at shelfX_ = 1000, 40 more would pass 1024. The room left on the old shelf stays empty.
    if (shelfX_ + w > kAtlasSide) shelfY_ += shelfH_, shelfX_ = 0, shelfH_ = 0;
    if (shelfY_ + h > kAtlasSide) {
        atlasFull_ = true;  // the rest get textures of their own
        return nullptr;
    }
    if (!atlas_) {
        gl::GenTextures(1, &atlas_);
        gl::BindTexture(GL_TEXTURE_2D, atlas_);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSide, kAtlasSide, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The picture with its edge pixels repeated into the padding.
    std::vector<uint8_t> padded(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Clamping repeats the border: for a sprite 30 high, rows 0 to 4 read row 0, and rows from
        // 33 on read row 29.
        const int sy = std::clamp(y - kAtlasPad, 0, pic.height - 1);
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x - kAtlasPad, 0, pic.width - 1);
            std::memcpy(&padded[(static_cast<size_t>(y) * w + x) * 4],
                        &pic.rgba[(static_cast<size_t>(sy) * pic.width + sx) * 4], 4);
        }
    }
    flush();  // what is queued may sample the page
    // flush() may leave another texture bound, so the page is bound after it, not before.
    gl::BindTexture(GL_TEXTURE_2D, atlas_);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, shelfX_, shelfY_, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                      padded.data());
    // The page's smaller levels are made once before it is next drawn from,
    // not once per picture (a first frame brings dozens).
    atlasMipsStale_ = true;
    AtlasSlot slot;
    // The coordinates start inside the padding: in a slot at x = 40, a sprite 30 wide gets u from
    // 44 / 1024 to 74 / 1024.
    slot.uv0 = glm::vec2(shelfX_ + kAtlasPad, shelfY_ + kAtlasPad) / static_cast<float>(kAtlasSide);
    slot.uvSize = glm::vec2(pic.width, pic.height) / static_cast<float>(kAtlasSide);
    shelfX_ += w;
    shelfH_ = std::max(shelfH_, h);
    return &(atlasSlots_[pic.id] = slot);
}

// Queued triangles belong to the old texture, so they are drawn before the switch. This also keeps
// later items on top of earlier ones.
void UiPainterGL::use(unsigned texture) {
    if (texture == current_) return;
    flush();
    current_ = texture;
}

// Draws what is queued in one call and empties the queue. It relies on paint() having bound the
// program and vao_.
void UiPainterGL::flush() {
    if (verts_.empty()) return;
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, current_ ? current_ : white_);
    // GenerateMipmap works on the bound texture, so this waits until the page is the one about to
    // be drawn. The page's filter reads the smaller levels, so they must exist and match before
    // the draw.
    if (atlasMipsStale_ && current_ == atlas_ && atlas_) {
        gl::GenerateMipmap(GL_TEXTURE_2D);
        atlasMipsStale_ = false;
    }
    // Handing over the whole buffer anew lets the driver give it fresh storage instead of waiting
    // for earlier draws to finish with the old contents.
    gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(Vtx)),
                   verts_.data(), GL_STREAM_DRAW);
    gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
    ++calls_;
    verts_.clear();
}

// The corners run round the shape, so triangles 0-1-2 and 0-2-3 share the diagonal from 0 to 2.
void UiPainterGL::quad(const glm::vec2 p[4], const glm::vec2 uv[4], const glm::vec4& c) {
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) verts_.push_back({p[i], uv[i], c});
}

// Draws a sprite as a grid of three by three cells. sliceGrid() gets the rectangle's size and
// gives the grid lines, used here as fractions of the two edges, with the matching picture
// coordinates. Working along the edge vectors lets a turned rectangle come out right.
void UiPainterGL::nineSlice(const glm::vec2 q[4], const Sprite& sprite, float pixelScale,
                            const glm::vec4& color) {
    const glm::vec2 ex = q[1] - q[0], ey = q[3] - q[0];
    const float w = glm::length(ex), h = glm::length(ey);
    if (w <= 0.0f || h <= 0.0f) return;
    const SliceGrid g = sliceGrid(sprite, w, h, pixelScale);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // A cell without width or height adds no triangles.
            if (g.xs[i + 1] <= g.xs[i] || g.ys[j + 1] <= g.ys[j]) continue;
            const glm::vec2 p[4] = {
                q[0] + ex * g.xs[i] + ey * g.ys[j], q[0] + ex * g.xs[i + 1] + ey * g.ys[j],
                q[0] + ex * g.xs[i + 1] + ey * g.ys[j + 1], q[0] + ex * g.xs[i] + ey * g.ys[j + 1]};
            const glm::vec2 uv[4] = {{g.us[i], g.vs[j]},
                                     {g.us[i + 1], g.vs[j]},
                                     {g.us[i + 1], g.vs[j + 1]},
                                     {g.us[i], g.vs[j + 1]}};
            quad(p, uv, color);
        }
}

// Picks a texture, switches to it and lets imageShape() queue the triangles. imageShape() works in
// coordinates of the whole picture, from 0 to 1; for a sprite on the shared page they are moved
// into its slot afterwards.
void UiPainterGL::image(const UiDrawItem& item) {
    const Image& img = item.image();
    // A decoded picture wins over the sprite name; unknown names draw plain colour.
    const Sprite* sprite =
        !img.picture && !img.sprite.empty() ? SpriteRegistry::find(img.sprite) : nullptr;
    const Picture* pic = img.picture ? img.picture.get() : sprite ? sprite->picture.get() : nullptr;
    // Small sprites share one page; the rest (and decoded pictures) have their own texture.
    const AtlasSlot* slot = sprite && pic ? atlasSlot(*pic) : nullptr;
    unsigned tex = white_;
    if (slot)
        tex = atlas_;
    else if (pic)
        tex = pictureTexture(pic->id, pic->width, pic->height, pic->rgba, sprite != nullptr);
    use(tex);
    // Taken after use(), which may empty the queue: an older, larger index would skip new vertices
    // and leave them unmapped.
    const size_t first = verts_.size();
    imageShape(item, sprite, pic);
    if (slot)
        for (size_t i = first; i < verts_.size(); ++i)
            verts_[i].uv = slot->uv0 + verts_[i].uv * slot->uvSize;
}

// Fits the corners to the picture's shape first, then tries a partial fill, nine slices and the
// plain rectangle in that order; the first that applies ends the method.
void UiPainterGL::imageShape(const UiDrawItem& item, const Sprite* sprite, const Picture* pic) {
    const Image& img = item.image();
    glm::vec2 p[4] = {item.corners[0], item.corners[1], item.corners[2], item.corners[3]};
    // Corner 0 is the lower left and picture rows run from the top, so the bottom edge has v = 1.
    glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    if (pic && img.preserveAspect && pic->width > 0 && pic->height > 0) {
        // Fit the picture's shape inside the rectangle, centred.
        const glm::vec2 ex = p[1] - p[0], ey = p[3] - p[0];
        const float w = glm::length(ex), h = glm::length(ey);
        const float want = static_cast<float>(pic->width) / static_cast<float>(pic->height);
        if (w > 0.0f && h > 0.0f) {
            const glm::vec2 c = (p[0] + p[2]) * 0.5f;
            // In a rectangle of 200 by 100, a square picture gives want * h = 100 < 200, so sx =
            // 0.5 and sy = 1. A picture of 4 to 1 gives 400, so sx = 1 and sy = 50 / 100 = 0.5.
            const float sx = want * h < w ? want * h / w : 1.0f;
            const float sy = want * h < w ? 1.0f : (w / want) / h;
            const glm::vec2 hx = ex * 0.5f * sx, hy = ey * 0.5f * sy;
            p[0] = c - hx - hy, p[1] = c + hx - hy, p[2] = c + hx + hy, p[3] = c - hx + hy;
        }
    }
    const bool sliced = sprite && sprite->sliced();
    const float borderPixels = item.pixelScale * img.borderScale;
    const float f = img.fillAmount();
    // A completely filled image skips this block and is drawn like an ordinary one; an empty one
    // adds nothing.
    if (img.type == Image::Type::Filled && f < 1.0f) {
        if (f <= 0.0f) return;
        const auto lerp = [](glm::vec2 a, glm::vec2 b, float t) { return a + (b - a) * t; };
        if (img.fillMethod == Image::FillMethod::Horizontal ||
            img.fillMethod == Image::FillMethod::Vertical) {
            const bool horizontal = img.fillMethod == Image::FillMethod::Horizontal;
            const bool fromEnd = img.fillOrigin == 1;
            // Corners: 0 lower-left, 1 lower-right, 2 upper-right, 3 upper-left.
            glm::vec2 q[4] = {p[0], p[1], p[2], p[3]};
            glm::vec2 t[4] = {uv[0], uv[1], uv[2], uv[3]};
            // The edge away from the origin moves: with f = 0.25 from the start, the right edge
            // ends a quarter of the way along. Corners and picture coordinates move together, so
            // the picture is cut off, not squeezed.
            if (horizontal) {
                if (!fromEnd) {
                    q[1] = lerp(p[0], p[1], f), q[2] = lerp(p[3], p[2], f);
                    t[1] = lerp(uv[0], uv[1], f), t[2] = lerp(uv[3], uv[2], f);
                } else {
                    q[0] = lerp(p[1], p[0], f), q[3] = lerp(p[2], p[3], f);
                    t[0] = lerp(uv[1], uv[0], f), t[3] = lerp(uv[2], uv[3], f);
                }
            } else {
                if (!fromEnd) {
                    q[3] = lerp(p[0], p[3], f), q[2] = lerp(p[1], p[2], f);
                    t[3] = lerp(uv[0], uv[3], f), t[2] = lerp(uv[1], uv[2], f);
                } else {
                    q[0] = lerp(p[3], p[0], f), q[1] = lerp(p[2], p[1], f);
                    t[0] = lerp(uv[3], uv[0], f), t[1] = lerp(uv[2], uv[1], f);
                }
            }
            // A sliced sprite fills as a shorter bar with whole ends.
            if (sliced)
                nineSlice(q, *sprite, borderPixels, item.color);
            else
                quad(q, t, item.color);
            return;
        }
        // Radial: a fan from the centre, starting at the origin side.
        const glm::vec2 c = (p[0] + p[2]) * 0.5f;
        const glm::vec2 ax = (p[1] - p[0]) * 0.5f, ay = (p[3] - p[0]) * 0.5f;
        const float start[4] = {-90.0f, 0.0f, 90.0f, 180.0f};  // bottom, right, top, left
        const float a0 = glm::radians(start[std::clamp(img.fillOrigin, 0, 3)]);
        // Angles grow anticlockwise, so clockwise is negative: origin 0 starts at -90 degrees, and
        // a clockwise quarter ends at -180, the left side.
        const float sweep = 2.0f * 3.14159265f * f * (img.fillClockwise ? -1.0f : 1.0f);
        // A full turn would take 48 steps of 7.5 degrees. A quarter takes 12, and tiny fills still
        // get three.
        const int steps = std::max(3, static_cast<int>(48 * f));
        const auto pointAt = [&](float a) {
            // On the square's edge, so the fill covers the corners.
            glm::vec2 d(std::cos(a), std::sin(a));
            // Dividing by the larger part moves the point from the circle to the square: at 45
            // degrees (0.71, 0.71) becomes (1, 1), a corner.
            d /= std::max(std::fabs(d.x), std::fabs(d.y));
            return std::pair{c + ax * d.x + ay * d.y,
                             glm::vec2(0.5f + 0.5f * d.x, 0.5f - 0.5f * d.y)};
        };
        // Each step adds one triangle from the centre. Borders of a sliced sprite get no special
        // care here, as the fan samples the whole picture.
        for (int i = 0; i < steps; ++i) {
            auto [pa, ua] = pointAt(a0 + sweep * static_cast<float>(i) / steps);
            auto [pb, ub] = pointAt(a0 + sweep * static_cast<float>(i + 1) / steps);
            verts_.push_back({c, {0.5f, 0.5f}, item.color});
            verts_.push_back({pa, ua, item.color});
            verts_.push_back({pb, ub, item.color});
        }
        return;
    }
    if (sliced) {
        nineSlice(p, *sprite, borderPixels, item.color);
        return;
    }
    quad(p, uv, item.color);
}

void UiPainterGL::rawImage(const UiDrawItem& item) {
    const RawImage& raw = item.rawImage();
    if (!raw.texture) return;
    use(pictureTexture(raw.texture->id, raw.texture->width, raw.texture->height,
                       raw.texture->rgba));
    // The full rect (0, 0, 1, 1) gives v = 1 at the bottom and 0 at the top; y = 0.5 with height
    // 0.5 gives 0.5 to 0, the upper half.
    const UiRect& r = raw.uvRect;
    // Picture rows run from the top; the rect's v runs up.
    glm::vec2 uv[4] = {{r.x, 1.0f - r.y},
                       {r.x + r.width, 1.0f - r.y},
                       {r.x + r.width, 1.0f - r.y - r.height},
                       {r.x, 1.0f - r.y - r.height}};
    glm::vec2 p[4] = {item.corners[0], item.corners[1], item.corners[2], item.corners[3]};
    quad(p, uv, item.color);
}

// Places the pieces of a finished layout. The layout counts in units and the corners in pixels,
// with scale pixels to a unit, so x and top are multiplied by scale just before use.
void UiPainterGL::text(const UiDrawItem& item) {
    if (!regular_) return;
    const Text& t = item.text();
    const TextLayout& layout = t.layout();
    if (layout.lines.empty()) return;
    const float scale = item.pixelScale > 0.0f ? item.pixelScale : 1.0f;
    // The element's frame: x along the bottom edge, y up the left edge, in units.
    const glm::vec2 o = item.corners[0];
    const float wPix = glm::length(item.corners[1] - item.corners[0]);
    const float hPix = glm::length(item.corners[3] - item.corners[0]);
    if (wPix <= 0.0f || hPix <= 0.0f) return;
    // Vectors one pixel long along the edges, so text turns with its rectangle. The check above
    // keeps the divisions from meeting zero.
    const glm::vec2 ux = (item.corners[1] - o) / wPix, uy = (item.corners[3] - o) / hPix;
    const float w = wPix / scale, h = hPix / scale;
    // Alignment 5, for example, gives col 2 and row 1: right and middle.
    const int a = static_cast<int>(t.alignment);
    const int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    // The block's top edge, measured up from the bottom: with h = 100 and a layout 40 high, upper
    // gives 100, middle 70 and lower 40.
    const float blockTop = row == 0 ? h : (row == 1 ? (h + layout.height) * 0.5f : layout.height);
    // Fonts open at whole pixel sizes, so a wanted size of 26.6 is rendered at 27 and texScale =
    // 26.6 / 27 brings it back.
    const int pixels =
        std::max(4, static_cast<int>(std::lround(static_cast<float>(t.fontSize) * scale)));
    const float texScale = static_cast<float>(t.fontSize) * scale / static_cast<float>(pixels);
    // A face drawn taller than its lines step (the display face) is centred on its line.
    const float faceLine = layout.lineHeight / std::max(t.lineSpacing, 0.01f) * scale;
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const TextLine& line = layout.lines[li];
        float x = col == 0 ? 0.0f : (col == 1 ? (w - line.width) * 0.5f : w - line.width);
        const float top = blockTop - layout.lineHeight * static_cast<float>(li);
        for (const TextLinePiece& piece : line.pieces) {
            if (!piece.text.empty()) {
                const std::string utf8 = encodeUtf8(piece.text);
                if (const TextTexture* tex = textTexture(utf8, pixels, faceOf(t.role, t.bold))) {
                    use(tex->id);
                    const float tw = static_cast<float>(tex->w) * texScale,
                                th = static_cast<float>(tex->h) * texScale;
                    // A texture 30 high on a line of 24 is raised by 3, which spreads the excess
                    // evenly above and below.
                    const float lift = std::max(0.0f, th - faceLine) * 0.5f;
                    const glm::vec2 base = o + ux * (x * scale) + uy * (top * scale + lift);
                    glm::vec2 p[4] = {base - uy * th, base - uy * th + ux * tw, base + ux * tw,
                                      base};
                    glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
                    // A coloured piece keeps its own colour but still fades with the item.
                    glm::vec4 c = piece.colored ? piece.color : item.color;
                    if (piece.colored) c.a *= item.color.a;
                    // A soft drop shadow keeps light text readable over the street.
                    const glm::vec2 drop =
                        (ux - uy) * std::max(1.0f, static_cast<float>(pixels) * 0.04f);
                    // The shadow lies right and down by 4% of the text's size and at least one
                    // pixel: 2 pixels at size 50. It is queued before the glyphs, so they cover
                    // it.
                    glm::vec2 ps[4] = {p[0] + drop, p[1] + drop, p[2] + drop, p[3] + drop};
                    quad(ps, uv, glm::vec4(0.0f, 0.0f, 0.0f, 0.45f * c.a));
                    quad(p, uv, c);
                }
            }
            // The measured width moves x on even when the piece was not drawn, so the rest of the
            // line keeps its place.
            x += piece.width;
        }
    }
}

// Draws the list and returns the number of draw calls, or 0 when the shader could not be built.
// frame_ advances here and dates the cache entries.
int UiPainterGL::paint(const UiDrawList& list, int width, int height, GLRenderer&) {
    if (!init()) return 0;
    ++frame_;
    calls_ = 0;
    width_ = width;
    height_ = height;
    // The record of texture and scissor starts afresh, along with the matching GL state below, so
    // nothing depends on how the last frame ended.
    current_ = white_;
    scissor_ = false;
    gl::UseProgram(program_);
    gl::Uniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
    gl::Uniform1i(uTex_, 0);
    gl::BindVertexArray(vao_);
    gl::Disable(GL_SCISSOR_TEST);
    for (const UiDrawItem& item : list.items) {
        // Fully transparent items go before they can change the clip or texture and split a draw
        // call.
        if (!item.graphic || item.color.a <= 0.0f) continue;
        // Clipping changes the scissor: what was queued goes first.
        // Whole pixels that touch the clip: the far edge rounds up on its own,
        // so two clips meeting mid-pixel leave no gap between them.
        glm::ivec4 want(0);
        if (item.clipped) {
            const int x0 = static_cast<int>(std::floor(item.clip.x));
            const int y0 = static_cast<int>(std::floor(item.clip.y));
            // A clip from 10.4 to 20.6 starts at 10 and is 21 - 10 = 11 pixels wide.
            want = glm::ivec4(x0, y0, static_cast<int>(std::ceil(item.clip.xMax())) - x0,
                              static_cast<int>(std::ceil(item.clip.yMax())) - y0);
        }
        // The comparison is on whole pixels, so neighbouring clips that round alike can still
        // share a draw call.
        if (item.clipped != scissor_ || (item.clipped && want != scissorRect_)) {
            flush();
            scissor_ = item.clipped;
            scissorRect_ = want;
            if (scissor_) {
                gl::Enable(GL_SCISSOR_TEST);
                // GL rejects negative sizes; a clip turned inside out becomes zero and hides the
                // item.
                gl::Scissor(want.x, want.y, std::max(0, want.z), std::max(0, want.w));
            } else {
                gl::Disable(GL_SCISSOR_TEST);
            }
        }
        switch (item.kind) {
            case UiDrawKind::Image:
                image(item);
                break;
            case UiDrawKind::Text:
                text(item);
                break;
            case UiDrawKind::RawImage:
                rawImage(item);
                break;
        }
    }
    // Nothing follows the last run to push it out. It must be drawn before the scissor test goes
    // off, as it may be clipped.
    flush();
    gl::Disable(GL_SCISSOR_TEST);
    // Sprites not on screen yet are painted a few milliseconds a frame, so
    // none is painted in the frame it first shows.
    SpriteRegistry::prepare(0.003);
    // Pictures not shown for a while are let go.
    if (frame_ % 300 == 0)
        for (auto it = pictures_.begin(); it != pictures_.end();) {
            // The sweep runs at every 300th frame, so a picture goes between 301 and 600 frames
            // after its last use. Sprites on the shared page are not touched.
            if (frame_ - it->second.lastUsed > 300) {
                gl::DeleteTextures(1, &it->second.id);
                it = pictures_.erase(it);
            } else {
                ++it;
            }
        }
    return calls_;
}

}  // namespace engine
