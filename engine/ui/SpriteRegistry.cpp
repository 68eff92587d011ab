/*
 * Keeps named sprites, most of them drawn in code, and holds the small software rasterizer that
 * draws them. A name maps to a maker, a finished sprite or an alias; a maker runs once, either on
 * the first find() or ahead of time in prepare(), and the result stays in the registry. The static
 * map and the pending counter are shared state without a lock, so calls must not overlap between
 * threads. PixelArt lays shapes over each other from signed distance functions, negative inside,
 * with y pointing down, and finish() converts the floats to a Picture. sliceGrid works out the
 * stretchable nine-part layout for a sprite's borders.
 */
#include "engine/ui/SpriteRegistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace engine {

namespace {

// Holds a maker, a finished sprite or an alias target. `tried` is also set when a maker yields
// nothing, so a failed one is not run again.
struct Entry {
    SpriteRegistry::Maker make;
    std::unique_ptr<Sprite> made;
    bool tried = false;
    std::string target;  // an alias's registered name
};

// Makers registered and not run yet (prepare() stops looking at zero).
size_t pending = 0;

void registerBasics(std::unordered_map<std::string, Entry>& m);

std::unordered_map<std::string, Entry>& entries() {
    static std::unordered_map<std::string, Entry> m = [] {
        std::unordered_map<std::string, Entry> basics;
        // Fills the local map directly; going through entries() here would re-enter the
        // initialization of m.
        registerBasics(basics);
        pending = basics.size();
        return basics;
    }();
    return m;
}

constexpr float kPi = 3.14159265f;

// The white face is inset by the rim and its radius reduced by the same amount, so the rim keeps
// its width round the corners. For size 128 and radius 40 the arcs end 41 pixels in; the border of
// 44 keeps them out of the stretched middle.
Sprite roundedPanel(int size, float radius, float rim) {
    PixelArt art(size, size);
    const glm::vec2 c(size * 0.5f), half(size * 0.5f - 1.0f);
    auto shape = [=](glm::vec2 p) { return PixelArt::box(p, c, half, radius); };
    art.fill(shape, {0.78f, 0.78f, 0.8f, 1.0f});
    art.fill([=](glm::vec2 p) { return PixelArt::box(p, c, half - rim, radius - rim); },
             {1, 1, 1, 1});
    const float b = radius + 4.0f;
    return {art.finish(), {b, b, b, b}, 1.0f};
}

Sprite buttonShape() {
    const int w = 128, h = 128;
    PixelArt art(w, h);
    const float r = 34.0f, lip = 10.0f;
    const glm::vec2 c(w * 0.5f, h * 0.5f), half(w * 0.5f - 1.0f, h * 0.5f - 1.0f);
    // The lip: a darker band under the face, so the button reads as raised.
    art.fill([=](glm::vec2 p) { return PixelArt::box(p, c, half, r); }, {0.62f, 0.62f, 0.64f, 1});
    // The face loses the lip from its bottom: it covers y 1 to 117, and the darker shape shows
    // from there to 127.
    const glm::vec2 fc(c.x, c.y - lip * 0.5f), fh(half.x, half.y - lip * 0.5f);
    art.fillGradient([=](glm::vec2 p) { return PixelArt::box(p, fc, fh, r); }, {1, 1, 1, 1},
                     {0.88f, 0.88f, 0.9f, 1}, 0.0f, h - lip);
    // A thin highlight along the top edge.
    art.fill(
        [=](glm::vec2 p) {
            // The maximum with a negated distance subtracts a shape: the inset face minus itself
            // moved 4 down leaves a band from y 4 to 8 at the top.
            return std::max(PixelArt::box(p, fc, fh - 3.0f, r - 3.0f),
                            -PixelArt::box(p, fc + glm::vec2(0, 4), fh - 3.0f, r - 3.0f));
        },
        {1, 1, 1, 0.7f});
    // Borders run left, bottom, right, top; the bottom one is larger to take in the lip.
    return {art.finish(), {r + 6, r + lip + 4, r + 6, r + 6}, 1.0f};
}

Sprite pill() {
    const int w = 96, h = 64;
    PixelArt art(w, h);
    art.fill(
        [=](glm::vec2 p) {
            return PixelArt::box(p, {w * 0.5f, h * 0.5f}, {w * 0.5f - 1, 31}, 31);
        },
        {1, 1, 1, 1});
    // The ends are half circles, so the top and bottom borders leave just 2 of the 64 rows to
    // stretch.
    return {art.finish(), {32, 31, 32, 31}, 1.0f};
}

Sprite disc() {
    PixelArt art(128, 128);
    art.fill([](glm::vec2 p) { return PixelArt::circle(p, {64, 64}, 63); }, {1, 1, 1, 1});
    return {art.finish()};
}

Sprite ringShape() {
    PixelArt art(128, 128);
    art.fill([](glm::vec2 p) { return PixelArt::ring(p, {64, 64}, 55.5f, 7.5f); }, {1, 1, 1, 1});
    return {art.finish()};
}

Sprite glow() {
    PixelArt art(128, 128);
    art.alphaField(
        [](glm::vec2 p) {
            // Squaring softens the fall-off: opacity is 1 at the centre, 0.25 halfway out and 0 at
            // radius 64.
            const float d = glm::length(p - glm::vec2(64.0f)) / 64.0f;
            const float t = std::clamp(1.0f - d, 0.0f, 1.0f);
            return t * t;
        },
        {1, 1, 1});
    return {art.finish()};
}

Sprite spinner() {
    PixelArt art(128, 128);
    art.alphaField(
        [](glm::vec2 p) {
            const glm::vec2 d = p - glm::vec2(64.0f);
            const float r = glm::length(d);
            const float cover = std::clamp(0.5f - (std::fabs(r - 52.0f) - 9.0f), 0.0f, 1.0f);
            // Angle from the top, clockwise, 0..1: the tail fades out behind the head.
            float a = std::atan2(d.x, -d.y) / (2.0f * kPi);
            if (a < 0.0f) a += 1.0f;
            // The right side, a quarter turn, has opacity 0.31; full opacity is reached at 0.8 of
            // the turn and held up to the head, where it drops to 0.
            return cover * std::clamp(a * 1.25f, 0.0f, 1.0f);
        },
        {1, 1, 1});
    return {art.finish()};
}

Sprite fade() {
    PixelArt art(4, 64);
    art.alphaField([](glm::vec2 p) { return 1.0f - p.y / 64.0f; }, {1, 1, 1});
    return {art.finish()};
}

void registerBasics(std::unordered_map<std::string, Entry>& m) {
    m["Fade"].make = fade;
    m["panel"].make = [] { return roundedPanel(128, 40.0f, 3.0f); };
    m["Button"].make = buttonShape;
    m["Pill"].make = pill;
    m["Disc"].make = disc;
    m["Ring"].make = ringShape;
    m["Glow"].make = glow;
    m["spinner"].make = spinner;
}

}  // namespace

// Column and row positions as fractions of the element, with matching texture coordinates. Borders
// too large for the element shrink in proportion, each axis by itself: two of 44 in a width of 66
// become 33 each, and the middle column has no width. The texture coordinates keep the full
// borders, so corners are squeezed, not cropped.
SliceGrid sliceGrid(const Sprite& sprite, float w, float h, float pixelsPerUnit) {
    SliceGrid g{};
    const float k = pixelsPerUnit / std::max(1e-3f, sprite.pixelsPerUnit);
    float l = sprite.border.x * k, b = sprite.border.y * k, r = sprite.border.z * k,
          t = sprite.border.w * k;
    if (w > 0.0f && l + r > w) {
        const float f = w / (l + r);
        l *= f, r *= f;
    }
    if (h > 0.0f && b + t > h) {
        const float f = h / (b + t);
        b *= f, t *= f;
    }
    const float iw = w > 0.0f ? 1.0f / w : 0.0f, ih = h > 0.0f ? 1.0f / h : 0.0f;
    const float pw = sprite.picture ? static_cast<float>(sprite.picture->width) : 1.0f;
    const float ph = sprite.picture ? static_cast<float>(sprite.picture->height) : 1.0f;
    const float xs[4] = {0.0f, l * iw, 1.0f - r * iw, 1.0f};
    const float ys[4] = {0.0f, b * ih, 1.0f - t * ih, 1.0f};
    const float us[4] = {0.0f, sprite.border.x / pw, 1.0f - sprite.border.z / pw, 1.0f};
    // Runs from 1 down to 0 because ys goes up from the bottom while picture rows start at the
    // top.
    const float vs[4] = {1.0f, 1.0f - sprite.border.y / ph, sprite.border.w / ph, 0.0f};
    for (int i = 0; i < 4; ++i) g.xs[i] = xs[i], g.ys[i] = ys[i], g.us[i] = us[i], g.vs[i] = vs[i];
    return g;
}

// --- registry ----------------------------------------------------------------------

namespace {
// Clears the entry for a new registration. A maker that had not run yet leaves the pending count
// here. The old sprite is destroyed, so pointers find() gave out for this name become invalid.
Entry& fresh(const std::string& name) {
    Entry& e = entries()[name];
    if (e.make && !e.tried) --pending;
    e = Entry{};
    return e;
}

void make(Entry& e) {
    if (e.tried) return;
    // Set before the maker runs, so a maker that looks up its own name gets null instead of
    // recursing.
    e.tried = true;
    if (!e.make) return;
    --pending;
    Sprite s = e.make();
    if (s.picture && s.picture->width > 0 && s.picture->height > 0)
        e.made = std::make_unique<Sprite>(std::move(s));
}
}  // namespace

void SpriteRegistry::add(const std::string& name, Maker maker) {
    Entry& e = fresh(name);
    e.make = std::move(maker);
    ++pending;
}

void SpriteRegistry::add(const std::string& name, Sprite sprite) {
    Entry& e = fresh(name);
    e.made = std::make_unique<Sprite>(std::move(sprite));
    e.tried = true;
}

// The target is looked up in find(), so it may be registered later than the alias.
void SpriteRegistry::alias(const std::string& name, const std::string& target) {
    fresh(name).target = target;
}

bool SpriteRegistry::prepare(double seconds) {
    // Must come before the test of pending: the first call registers the built-in makers and sets
    // the count.
    auto& m = entries();
    if (pending == 0) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A maker run from this loop must not register names, since an insertion can rehash the map
    // and invalidate the iteration.
    for (auto& [name, e] : m) {
        if (e.tried || !e.make) continue;
        make(e);
        if (pending == 0) return true;
        // The clock is read after each maker, so even a budget of 0 makes progress by one sprite,
        // and a slow maker can overrun the budget.
        if (std::chrono::steady_clock::now() >= until) return false;
    }
    return pending == 0;
}

const Sprite* SpriteRegistry::find(const std::string& name) {
    if (name.empty()) return nullptr;
    auto& m = entries();
    auto it = m.find(name);
    // An alias of an alias is followed a few steps at most.
    for (int hop = 0; it != m.end() && !it->second.target.empty() && hop < 4; ++hop)
        it = m.find(it->second.target);
    // Still standing on an alias after four steps means a cycle or too long a chain, and both give
    // null.
    if (it == m.end() || !it->second.target.empty()) return nullptr;
    Entry& e = it->second;
    make(e);
    return e.made.get();
}

// Also true for aliases and for makers that failed, so find() may still return null.
bool SpriteRegistry::has(const std::string& name) {
    return entries().count(name) != 0;
}

std::vector<std::string> SpriteRegistry::names() {
    std::vector<std::string> out;
    for (const auto& [k, e] : entries()) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

// --- pixel art ------------------------------------------------------------------------

PixelArt::PixelArt(int width, int height)
    : w_(std::max(1, width)),
      h_(std::max(1, height)),
      px_(static_cast<size_t>(w_) * h_, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f)) {}

// Shapes are exact distances (or lower bounds of them), so an 8 x 8 tile whose
// centre is further from the edge than its half-diagonal is wholly in or out.
template <class Visit>
void forTiles(int w, int h, const PixelArt::Sdf& sdf, Visit&& visit) {
    constexpr int kTile = 8;
    // Half the diagonal of 8 x 8 is about 5.66, plus half a pixel for the soft edge. An sdf that
    // overstates its distance would lose parts of tiles here.
    const float reach = kTile * 0.7072f + 0.5f;
    for (int ty = 0; ty < h; ty += kTile)
        for (int tx = 0; tx < w; tx += kTile) {
            const int x1 = std::min(w, tx + kTile), y1 = std::min(h, ty + kTile);
            const float d = sdf({(tx + x1) * 0.5f, (ty + y1) * 0.5f});
            // Visitors are not called for skipped tiles, so they have to treat an unvisited pixel
            // as uncovered.
            if (d > reach) continue;
            const bool inside = d < -reach;
            for (int y = ty; y < y1; ++y)
                for (int x = tx; x < x1; ++x) {
                    const glm::vec2 p(x + 0.5f, y + 0.5f);
                    // Coverage ramps over one pixel and is 0.5 exactly on the edge.
                    visit(x, y, p, inside ? 1.0f : std::clamp(0.5f - sdf(p), 0.0f, 1.0f));
                }
        }
}

template <class ColorAt>
void PixelArt::blend(const Sdf& sdf, ColorAt&& colorAt) {
    forTiles(w_, h_, sdf, [&](int x, int y, glm::vec2 p, float cover) {
        if (cover <= 0.0f) return;
        glm::vec4 src = colorAt(p);
        src.a *= cover;
        glm::vec4& dst = px_[static_cast<size_t>(y) * w_ + x];
        const float a = src.a + dst.a * (1.0f - src.a);
        if (a <= 0.0f) return;
        const glm::vec3 rgb =
            (glm::vec3(src) * src.a + glm::vec3(dst) * dst.a * (1.0f - src.a)) / a;
        dst = glm::vec4(rgb, a);
    });
}

void PixelArt::fill(const Sdf& sdf, glm::vec4 color) {
    blend(sdf, [&](glm::vec2) { return color; });
}

void PixelArt::fillGradient(const Sdf& sdf, glm::vec4 top, glm::vec4 bottom, float y0, float y1) {
    // The floor avoids a division by zero and turns equal or reversed ends into a hard step at y0.
    const float span = std::max(1e-3f, y1 - y0);
    blend(sdf, [&](glm::vec2 p) {
        const float t = std::clamp((p.y - y0) / span, 0.0f, 1.0f);
        return top + (bottom - top) * t;
    });
}

void PixelArt::mask(const Sdf& sdf, bool inverted) {
    // Starts at zero because forTiles leaves out tiles outside the shape; those pixels lose their
    // alpha, or keep it when inverted.
    std::vector<float> cover(px_.size(), 0.0f);
    forTiles(w_, h_, sdf,
             [&](int x, int y, glm::vec2, float c) { cover[static_cast<size_t>(y) * w_ + x] = c; });
    for (size_t i = 0; i < px_.size(); ++i) px_[i].a *= inverted ? 1.0f - cover[i] : cover[i];
}

// Overwrites all the pixels instead of blending, so anything drawn earlier is lost.
void PixelArt::alphaField(const std::function<float(glm::vec2)>& alpha, glm::vec3 color) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            px_[static_cast<size_t>(y) * w_ + x] =
                glm::vec4(color, std::clamp(alpha({x + 0.5f, y + 0.5f}), 0.0f, 1.0f));
}

// Transparent pixels start out white, and texture filtering would mix that into the edges of
// coloured shapes. Each pass gives them the alpha-weighted average colour of their neighbours.
std::shared_ptr<Picture> PixelArt::finish() {
    // Two passes of bleeding colour into the transparent pixels next to shapes.
    for (int pass = 0; pass < 2; ++pass) {
        // Reads come from px_ and writes go to the copy, so one pass spreads by exactly one pixel
        // whatever the scan order.
        std::vector<glm::vec4> out = px_;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const glm::vec4& here = px_[static_cast<size_t>(y) * w_ + x];
                if (here.a > 0.0f) continue;
                glm::vec3 sum(0.0f);
                float weight = 0.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
                        const glm::vec4& n = px_[static_cast<size_t>(ny) * w_ + nx];
                        const float wgt = n.a > 0.0f ? n.a : 0.0f;
                        sum += glm::vec3(n) * wgt;
                        weight += wgt;
                    }
                if (weight > 0.0f)
                    out[static_cast<size_t>(y) * w_ + x] = glm::vec4(sum / weight, 0.0f);
            }
        // Marks bled pixels as done for the next pass without making them visible.
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].a == 0.0f && glm::vec3(out[i]) != glm::vec3(px_[i])) out[i].a = 1e-6f;
        px_ = std::move(out);
    }
    // solid() supplies the picture; the loop below needs its rgba to hold four bytes per pixel.
    auto pic = Picture::solid(w_, h_, 0);
    for (size_t i = 0; i < px_.size(); ++i) {
        const glm::vec4 c = glm::clamp(px_[i], 0.0f, 1.0f);
        pic->rgba[i * 4 + 0] = static_cast<uint8_t>(std::lround(c.r * 255.0f));
        pic->rgba[i * 4 + 1] = static_cast<uint8_t>(std::lround(c.g * 255.0f));
        pic->rgba[i * 4 + 2] = static_cast<uint8_t>(std::lround(c.b * 255.0f));
        pic->rgba[i * 4 + 3] = static_cast<uint8_t>(std::lround(c.a * 255.0f));
    }
    return pic;
}

float PixelArt::circle(glm::vec2 p, glm::vec2 c, float r) {
    return glm::length(p - c) - r;
}

// Measures to a box shrunk by the radius, then takes the radius off. With half 10 and radius 4, an
// offset of (10, 0) gives q (4, -6) and distance 0, while the corner (10, 10) gives 5.66 - 4 =
// 1.66, outside the rounding. The radius is cut to the smaller half side.
float PixelArt::box(glm::vec2 p, glm::vec2 c, glm::vec2 half, float radius) {
    radius = std::min({radius, half.x, half.y});
    const glm::vec2 q = glm::abs(p - c) - half + radius;
    return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float PixelArt::segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float radius) {
    const glm::vec2 pa = p - a, ba = b - a;
    const float len2 = glm::dot(ba, ba);
    // Clamping h gives round ends; a segment of no length becomes a circle about a.
    const float h = len2 > 0.0f ? std::clamp(glm::dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(pa - ba * h) - radius;
}

// Fewer than three points count as far outside, so nothing is drawn. d stays a squared distance
// until the end, and s flips at each edge crossed by a ray from p, so the points may run in either
// direction.
float PixelArt::polygon(glm::vec2 p, const std::vector<glm::vec2>& v) {
    if (v.size() < 3) return 1e9f;
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const glm::vec2 e = v[j] - v[i], w = p - v[i];
        const glm::vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // One comparison includes equality and the other does not, so a vertex level with p is not
        // counted twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

float PixelArt::ring(glm::vec2 p, glm::vec2 c, float r, float halfWidth) {
    return std::fabs(glm::length(p - c) - r) - halfWidth;
}

}  // namespace engine
