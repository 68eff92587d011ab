#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/Picture.h"

namespace engine {

// A named picture the UI draws through `Image::sprite`.
struct Sprite {
    std::shared_ptr<const Picture> picture;
    // 9-slice borders in picture pixels: left, bottom, right, top. All zero:
    // the picture stretches whole.
    glm::vec4 border{0.0f};
    // Picture pixels per canvas unit: a 48-pixel border at 1 is 48 units on screen.
    float pixelsPerUnit = 1.0f;

    bool sliced() const { return border != glm::vec4(0.0f); }
};

// Where a 9-sliced sprite is cut when drawn over a w x h pixel rectangle at
// `pixelsPerUnit` screen pixels per canvas unit: the cuts along each axis as
// fractions of the rectangle (xs across, ys up) and of the picture (us across,
// vs from the top row, so vs[0] is the bottom edge). Borders that do not fit
// shrink together, so the corners meet instead of overlapping.
struct SliceGrid {
    float xs[4], ys[4], us[4], vs[4];
};
SliceGrid sliceGrid(const Sprite& sprite, float width, float height, float pixelsPerUnit);

// Sprite names to pictures. Makers run once, on the first lookup of their
// name, so a headless run that never draws never makes a pixel. Main thread
// only. The engine's basic shapes are always there:
//   "panel"      white rounded rectangle with a soft rim, 9-sliced
//   "Button"     white rounded rectangle with a darker lip, 9-sliced
//   "Pill"       white fully rounded bar, 9-sliced
//   "Disc"       white circle
//   "Ring"       white ring (radial timers)
//   "Glow"       white soft radial falloff
//   "Fade"       white, opaque at the top fading to clear at the bottom
//   "spinner"    white three-quarter ring with a fading tail
class SpriteRegistry {
public:
    using Maker = std::function<Sprite()>;

    // Registers (or replaces) a sprite made on first use.
    static void add(const std::string& name, Maker make);
    static void add(const std::string& name, Sprite sprite);
    // A second name for a registered sprite.
    static void alias(const std::string& name, const std::string& target);
    // The sprite, made now if needed; null for an unknown name or a maker
    // that gave no picture. The pointer stays valid until the name is replaced.
    static const Sprite* find(const std::string& name);
    static bool has(const std::string& name);
    static std::vector<std::string> names();
    // Makes sprites not asked for yet, for about `seconds` at most; true once
    // none is left. The window calls it every frame, so a screen that fades
    // in later finds its pictures ready instead of painting them mid-fade.
    static bool prepare(double seconds);
};

// Small software painter for procedural sprites: shapes as signed distance
// functions in picture pixels (x right, y down), antialiased over one pixel,
// composited straight-alpha over what is there.
class PixelArt {
public:
    using Sdf = std::function<float(glm::vec2)>;

    PixelArt(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }

    // Fills where `sdf` < 0 with `color` (linear RGBA, straight alpha).
    void fill(const Sdf& sdf, glm::vec4 color);
    // The same with a vertical gradient from `top` at y0 to `bottom` at y1.
    void fillGradient(const Sdf& sdf, glm::vec4 top, glm::vec4 bottom, float y0, float y1);
    // Multiplies alpha by the shape's coverage (cuts holes with `inverted`).
    void mask(const Sdf& sdf, bool inverted = false);
    // Alpha from a function of the pixel centre (0..1), colour `color`.
    void alphaField(const std::function<float(glm::vec2)>& alpha, glm::vec3 color);
    // Fixes the colour of transparent pixels to their neighbours', so
    // filtering shows no dark fringe, and returns the picture.
    std::shared_ptr<Picture> finish();

    // --- distance functions (pixels) -----------------------------------------------
    static float circle(glm::vec2 p, glm::vec2 c, float r);
    static float box(glm::vec2 p, glm::vec2 c, glm::vec2 half, float radius);
    static float segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float radius);
    static float polygon(glm::vec2 p, const std::vector<glm::vec2>& pts);
    static float ring(glm::vec2 p, glm::vec2 c, float r, float halfWidth);

private:
    template <class ColorAt>
    void blend(const Sdf& sdf, ColorAt&& colorAt);

    int w_, h_;
    std::vector<glm::vec4> px_;
};

}  // namespace engine
