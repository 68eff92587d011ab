/*
 * Paints the game's sprites from code and dresses the widgets that use them. Shapes are distance
 * functions that are negative inside; each drawing stacks fills of them on a pixel canvas, later
 * fills covering earlier ones, and returns the finished picture. Registration stores only a name
 * and a painter, so drawing waits until the sprite registry asks for it. The widget helpers run
 * that registration themselves before they refer to a sprite by name. The small icons go through a
 * pen that can move and scale them, which is how the loading cards reuse them.
 */
#include "game/frontend/UiArt.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SpriteRegistry.h"

using engine::PixelArt;
using engine::Sprite;
using glm::vec2;
using glm::vec4;

namespace art {

namespace {

constexpr float kPi = 3.14159265f;

// Icons are drawn in a 128-unit design square placed at `o` with scale `s`,
// so the loading cards can reuse them at any size.
struct Pen {
    // Borrowed, so a Pen must not outlive the canvas it draws on.
    PixelArt& art;
    vec2 o{0.0f};
    float s = 1.0f;

    // Maps a canvas point back into the design square, asks the shape there and scales the
    // distance back to canvas pixels. With origin (10, 0) and scale 2, canvas point (30, 0) is
    // tested as (10, 0), and a distance of 3 becomes 6. The origin and scale are copied so the
    // result does not depend on this Pen.
    template <class F>
    auto at(F f) const {
        const vec2 oo = o;
        const float ss = s;
        return [f, oo, ss](vec2 p) { return f((p - oo) / ss) * ss; };
    }
    template <class F>
    void fill(F f, vec4 c) const {
        art.fill(at(f), c);
    }
    // The gradient's ends are given in design units and converted here, so the colours move and
    // scale with the shape.
    template <class F>
    void gradient(F f, vec4 top, vec4 bottom, float y0, float y1) const {
        art.fillGradient(at(f), top, bottom, o.y + y0 * s, o.y + y1 * s);
    }
};

// Splits 0xRRGGBB into parts from 0 to 1: 0xF7A52B gives about 0.97, 0.65, 0.17.
vec4 rgb(int hex, float a = 1.0f) {
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, a};
}

// These distances combine by arithmetic throughout the drawings: min joins two shapes, max keeps
// their overlap, subtracting a number grows a shape by that many units, adding one shrinks it, and
// a minus sign turns it inside out.
float circle(vec2 p, vec2 c, float r) {
    return PixelArt::circle(p, c, r);
}
float box(vec2 p, vec2 c, vec2 h, float r) {
    return PixelArt::box(p, c, h, r);
}
float seg(vec2 p, vec2 a, vec2 b, float r) {
    return PixelArt::segment(p, a, b, r);
}
float poly(vec2 p, const std::vector<vec2>& v) {
    return PixelArt::polygon(p, v);
}

// Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first is an
// outer one at -90 degrees, which points up because y grows downward.
std::vector<vec2> star(vec2 c, float outer, float inner) {
    std::vector<vec2> v;
    for (int i = 0; i < 10; ++i) {
        const float a = -kPi / 2 + i * kPi / 5;
        const float r = i % 2 ? inner : outer;
        v.push_back(c + vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}

// --- stroke letters ---------------------------------------------------------------
// Letters of a rounded geometric face, each in a box (x right, y down).
float letter(char ch, vec2 p, vec2 o, vec2 size, float w) {
    // Turns fractions of the letter box into canvas points, (0, 0) being the top left and (1, 1)
    // the bottom right. Fractions beyond 1 are allowed; the tail of the Q ends at (1.02, 1.08).
    const auto P = [&](float x, float y) { return o + vec2(x * size.x, y * size.y); };
    const auto S = [&](float x0, float y0, float x1, float y1) {
        return seg(p, P(x0, y0), P(x1, y1), w);
    };
    switch (ch) {
        case 'V':
            return std::min(S(0, 0, 0.5f, 1), S(1, 0, 0.5f, 1));
        case 'E':
            return std::min(
                {S(0, 0, 0, 1), S(0, 0, 0.9f, 0), S(0, 0.5f, 0.75f, 0.5f), S(0, 1, 0.9f, 1)});
        case 'L':
            return std::min(S(0, 0, 0, 1), S(0, 1, 0.9f, 1));
        case 'I':
            return S(0.5f, 0, 0.5f, 1);
        case 'M':
            return std::min(
                {S(0, 1, 0, 0), S(0, 0, 0.5f, 0.62f), S(0.5f, 0.62f, 1, 0), S(1, 0, 1, 1)});
        case 'O':
        case 'Q': {
            const vec2 c = P(0.5f, 0.5f), h = size * 0.5f;
            // The largest possible corner radius makes the box a pill, the absolute value leaves
            // only its edge, and subtracting w thickens that edge into a stroke. This local hides
            // the origin parameter, but P still uses the origin.
            const float o = std::fabs(box(p, c, h, std::min(h.x, h.y))) - w;
            return ch == 'O' ? o : std::min(o, S(0.62f, 0.72f, 1.02f, 1.08f));
        }
        case 'U': {
            // The bowl is a circle outline clipped to the part below its centre, and the stems
            // stop at the height where it begins. In a 56 by 82 box the radius is 28, so the stems
            // end at 1 - 28/82, about 0.66.
            const float r = size.x * 0.5f;
            const vec2 c = P(0.5f, 1) - vec2(0, r);
            const float bowl = std::max(std::fabs(glm::length(p - c) - r) - w, c.y - p.y);
            return std::min({S(0, 0, 0, 1 - r / size.y), S(1, 0, 1, 1 - r / size.y), bowl});
        }
        case 'R': {
            // A quarter of the height makes the bowl span exactly the top half, so its ends meet
            // the bars at 0 and 0.5.
            const float r = size.y * 0.25f;
            const vec2 c = P(0.95f, 0) + vec2(-r, r);
            const float bowl = std::max(std::fabs(glm::length(p - c) - r) - w, c.x - p.x);
            // The bowl centre turned back into a fraction of the width, where both bars must stop.
            // In a 56 by 82 box the centre lies 53.2 - 20.5 = 32.7 from the left, giving about
            // 0.58.
            const float cx = (c.x - o.x) / size.x;
            return std::min({S(0, 0, 0, 1), S(0, 0, cx, 0), S(0, 0.5f, cx, 0.5f), bowl,
                             S(0.45f, 0.5f, 0.95f, 1)});
        }
        default:
            // An unknown character is far from every point, so it draws nothing, yet word still
            // advances past it as a full-width letter.
            return 1e9f;
    }
}

// A word of stroke letters starting at `o`; `advance` per letter ('I' is narrow).
// `lw` is the stroke the layout is spaced for, `w` the one drawn (outlines share the layout).
float word(const char* text, vec2 p, vec2 o, vec2 size, float gap, float lw, float w) {
    // Starts far outside everything, so an empty text draws nothing.
    float d = 1e9f;
    float x = o.x;
    for (const char* c = text; *c; ++c) {
        const vec2 sz = *c == 'I' ? vec2(lw * 2.0f, size.y) : size;
        // Strokes overhang their box by the stroke radius: the box starts inside.
        d = std::min(d, letter(*c, p, vec2(x + lw, o.y), sz, w));
        // Each letter takes its box, a stroke radius on both sides and the gap: 56 + 22 + 12 = 90
        // for a 56 wide letter with stroke 11 and gap 12.
        x += sz.x + 2.0f * lw + gap;
    }
    return d;
}

// Repeats the advance used by word, so the two must change together or centred names drift. Pass
// the layout stroke here, not the drawn one. The gap after the last letter is taken off: "QUOR" at
// 90 per letter is 360 - 12 = 348.
float wordWidth(const char* text, vec2 size, float gap, float w) {
    float x = 0.0f;
    for (const char* c = text; *c; ++c) x += (*c == 'I' ? w * 2.0f : size.x) + 2.0f * w + gap;
    return x - gap;
}

// --- icons (128-unit design square) ----------------------------------------------------

void coin(const Pen& pen) {
    const vec2 c(64, 64);
    // The face painted next has radius 54, so only a 6-unit rim of this disc stays visible.
    pen.fill([=](vec2 p) { return circle(p, c, 60); }, rgb(0xB87410));
    pen.gradient([=](vec2 p) { return circle(p, c, 54); }, rgb(0xFFE27A), rgb(0xF2A91E), 10, 118);
    pen.fill([=](vec2 p) { return PixelArt::ring(p, c, 43, 3); }, rgb(0xC98A12, 0.8f));
    pen.fill([=](vec2 p) { return letter('V', p, {46, 40}, {36, 48}, 6.5f); }, rgb(0xB87410));
    // Shine.
    pen.fill(
        [=](vec2 p) {
            return std::max(PixelArt::ring(p, c, 49, 3.5f),
                            -poly(p, {{10, 10}, {64, 10}, {10, 64}}));
        },
        rgb(0xFFFFFF, 0.8f));
}

void akbil(const Pen& pen) {
    // A transit card with its chip and the contactless waves.
    pen.fill([](vec2 p) { return box(p, {64, 66}, {58, 40}, 12); }, rgb(0x0F3A80));
    pen.gradient(
        [](vec2 p) {
            return box(p, {64, 64}, {56, 38}, 10);
        },
        rgb(0x4FA8FF), rgb(0x1E62D0), 26, 102);
    pen.fill([](vec2 p) { return box(p, {64, 38}, {56, 7}, 0); }, rgb(0xFFFFFF, 0.25f));
    pen.fill([](vec2 p) { return box(p, {36, 68}, {15, 12}, 4); }, rgb(0xFFD24A));
    pen.fill(
        [](vec2 p) {
            // Two thin crossing bars divide the chip into four contacts.
            return std::min(box(p, {36, 68}, {15, 1.2f}, 0), box(p, {36, 68}, {1.2f, 12}, 0));
        },
        rgb(0xC98A12));
    for (int i = 0; i < 3; ++i) {
        const float r = 10.0f + 9.0f * i;
        pen.fill(
            [=](vec2 p) {
                // Points pass where the height offset is at most 0.8 times the offset to the
                // right, about 39 degrees either way. Nothing left of the centre can pass. The
                // three rings have radii 10, 19 and 28.
                const vec2 c(70, 68);
                const vec2 d = p - c;
                const float arc = PixelArt::ring(p, c, r, 2.8f);
                // Only the right-hand wedge of each ring.
                return std::max(arc, std::fabs(d.y) - d.x * 0.8f);
            },
            rgb(0xFFFFFF));
    }
}

void magnet(const Pen& pen) {
    const vec2 c(64, 62);
    // The lower half of a ring joined to two upright arms. The arms are centred 32 units either
    // side of the middle, on the ring's own radius, and reach down to y 64, two units past the cut
    // at 62, so no seam shows.
    const auto u = [=](vec2 p) {
        const float bowl = std::max(PixelArt::ring(p, c, 32, 14), c.y - p.y);
        return std::min({bowl, box(p, {32, 44}, {14, 20}, 0), box(p, {96, 44}, {14, 20}, 0)});
    };
    // The same shape grown by 3 units lies underneath and shows as an outline; other icons use
    // this trick too.
    pen.fill([=](vec2 p) { return u(p) - 3.0f; }, rgb(0x7A1010));
    pen.gradient(u, rgb(0xFF5A4A), rgb(0xC81E1E), 20, 110);
    pen.fill(
        [](vec2 p) {
            return std::min(box(p, {32, 28}, {14, 8}, 0), box(p, {96, 28}, {14, 8}, 0));
        },
        rgb(0xE8EEF5));
    pen.fill(
        [](vec2 p) {
            return std::max(PixelArt::ring(p, {64, 62}, 40, 3), 62.0f - p.y);
        },
        rgb(0xFFFFFF, 0.45f));
}

void doubleScore(const Pen& pen) {
    pen.fill([](vec2 p) { return poly(p, star({64, 68}, 62, 27)); }, rgb(0xE0701A));
    pen.gradient(
        [](vec2 p) {
            return poly(p, star({64, 68}, 52, 22));
        },
        rgb(0xFFF08A), rgb(0xFFB52E), 16, 110);
    // "x2" across the star.
    pen.fill(
        [](vec2 p) {
            const float x =
                std::min(seg(p, {44, 62}, {57, 80}, 3.6f), seg(p, {57, 62}, {44, 80}, 3.6f));
            // The top of the 2 is a ring clipped to y 66 and above. Its right side is at 74 + 7.5
            // = 81.5, where the diagonal starts, and the diagonal ends where the foot begins.
            const float arc = std::max(PixelArt::ring(p, {74, 64}, 7.5f, 3.6f), p.y - 66.0f);
            const float two = std::min(
                {arc, seg(p, {81.5f, 65}, {67, 81}, 3.6f), seg(p, {67, 81}, {83, 81}, 3.6f)});
            return std::min(x, two);
        },
        rgb(0x8A3A00));
}

void shoe(const Pen& pen) {
    // The fills below borrow this outline by reference, so they must be done before the function
    // returns.
    const std::vector<vec2> body{{16, 64}, {36, 62},  {52, 46},  {70, 44},
                                 {78, 62}, {106, 72}, {114, 88}, {16, 88}};
    // Red, as the worn boots are.
    pen.fill([&](vec2 p) { return poly(p, body) - 3.5f; }, rgb(0x5A0E12));
    pen.gradient([&](vec2 p) { return poly(p, body); }, rgb(0xFF6A55), rgb(0xC41E24), 44, 88);
    pen.fill([](vec2 p) { return box(p, {65, 94}, {51, 8}, 6); }, rgb(0xF2F4F8));
    pen.fill([](vec2 p) { return box(p, {65, 99}, {51, 3}, 3); }, rgb(0xB8C0CC));
    pen.fill(
        [](vec2 p) {
            return std::min({seg(p, {54, 54}, {62, 58}, 2.4f), seg(p, {58, 49}, {66, 53}, 2.4f),
                             seg(p, {50, 59}, {58, 63}, 2.4f)});
        },
        rgb(0xFFFFFF));
    // The jump: an arrow over the toe.
    pen.fill(
        [](vec2 p) {
            // The stem spans y 28 to 48 and so overlaps the arrowhead, whose base is at 30.
            return std::min(poly(p, {{92, 8}, {110, 30}, {74, 30}}), box(p, {92, 38}, {6, 10}, 2));
        },
        rgb(0xFFB52E));
}

void cloak(const Pen& pen) {
    // After the two shoulder points the outline runs along the hem from right to left, with y
    // swinging between 100 and 112 to give it a ragged edge.
    const std::vector<vec2> cape{{46, 20},  {82, 20},  {112, 108}, {98, 100}, {86, 112}, {74, 100},
                                 {64, 112}, {54, 100}, {42, 112},  {30, 100}, {16, 108}};
    pen.fill([&](vec2 p) { return poly(p, cape) - 3.5f; }, rgb(0x2E0F5A));
    pen.gradient([&](vec2 p) { return poly(p, cape); }, rgb(0xB07CFF), rgb(0x5A2AB8), 20, 112);
    pen.fill(
        [](vec2 p) {
            return poly(p, {{64, 26}, {70, 26}, {60, 104}, {52, 102}});
        },
        rgb(0xFFFFFF, 0.18f));
    pen.fill([](vec2 p) { return box(p, {64, 20}, {24, 6}, 6); }, rgb(0x3A1A70));
    pen.fill([](vec2 p) { return circle(p, {64, 22}, 8); }, rgb(0xFFD24A));
}

void shield(const Pen& pen) {
    // Moves every corner inward by its own share of the inset, so the border stays roughly even
    // round the slanted sides. An inset of 8 moves the top point from y 8 to 16 and the bottom one
    // from 120 to 109.6.
    const auto outline = [](float inset) {
        return std::vector<vec2>{{64, 8 + inset},   {112 - inset, 24 + inset * 0.6f},
                                 {106 - inset, 72}, {64, 120 - inset * 1.3f},
                                 {22 + inset, 72},  {16 + inset, 24 + inset * 0.6f}};
    };
    const auto o0 = outline(0), o1 = outline(8);
    pen.fill([&](vec2 p) { return poly(p, o0) - 2.0f; }, rgb(0x0E2D66));
    pen.fill([&](vec2 p) { return poly(p, o0); }, rgb(0xEAF2FF));
    pen.gradient([&](vec2 p) { return poly(p, o1); }, rgb(0x5FB0FF), rgb(0x1E56C8), 16, 110);
    // Clipped at the vertical middle, so only the left half is lightened.
    pen.fill([&](vec2 p) { return std::max(poly(p, o1), p.x - 64.0f); }, rgb(0xFFFFFF, 0.16f));
    pen.fill([](vec2 p) { return poly(p, star({64, 62}, 26, 11)); }, rgb(0xFFFFFF));
}

void trophy(const Pen& pen) {
    const auto cup = [](vec2 p) {
        // The disc reaches down to 34 + 38 = 72, the lower limit, while the limit at 16 cuts its
        // top flat to form the rim.
        const float top = std::max(circle(p, {64, 34}, 38), std::max(p.y - 72.0f, 16.0f - p.y));
        const float handles =
            std::min(std::max(PixelArt::ring(p, {26, 40}, 14, 4.5f), p.x - 30.0f),
                     std::max(PixelArt::ring(p, {102, 40}, 14, 4.5f), 98.0f - p.x));
        return std::min({top, handles, seg(p, {64, 70}, {64, 94}, 7), box(p, {64, 104}, {28, 8}, 4),
                         box(p, {64, 116}, {34, 6}, 3)});
    };
    pen.fill([&](vec2 p) { return cup(p) - 3.0f; }, rgb(0x8A5A06));
    pen.gradient(cup, rgb(0xFFE680), rgb(0xE8A020), 16, 120);
    pen.fill([](vec2 p) { return box(p, {48, 38}, {5, 14}, 5); }, rgb(0xFFFFFF, 0.5f));
}

// Nothing is painted here; the lambda keeps the function pointer by value and draws when it is
// called. The canvas matches the design square, so the Pen can stay at its default origin and
// scale.
void registerIcon(const std::string& name, void (*draw)(const Pen&)) {
    engine::SpriteRegistry::add(name, [draw] {
        PixelArt a(128, 128);
        draw(Pen{a});
        return Sprite{a.finish()};
    });
}

// --- larger pictures ----------------------------------------------------------------------

Sprite studioLogo() {
    const int n = 512;
    PixelArt a(n, n);
    const vec2 c(256, 196);
    a.fill([=](vec2 p) { return circle(p, c, 150); }, rgb(0x17213D));
    a.fill([=](vec2 p) { return PixelArt::ring(p, c, 96, 24); }, rgb(0xF7A52B));
    // The stroke starts about 71 pixels from the centre, within the ring, and ends about 158 away,
    // just past the edge of the 150-pixel disc.
    a.fill([=](vec2 p) { return seg(p, c + vec2(50, 50), c + vec2(112, 112), 24); }, rgb(0xF7A52B));
    a.fill([=](vec2 p) { return circle(p, c + vec2(-40, -52), 16); }, rgb(0xFFFFFF, 0.9f));
    const vec2 size(56, 82);
    // Comes to 348, so the word starts at 256 - 174 = 82 and is centred on the canvas.
    const float gap = 12, w0 = wordWidth("QUOR", size, gap, 11);
    a.fill(
        [=](vec2 p) {
            return word("QUOR", p, {256 - w0 * 0.5f, 390}, size, gap, 11, 11);
        },
        rgb(0x17213D));
    return {a.finish()};
}

Sprite gameLogo() {
    const int n = 512;
    PixelArt a(n, n);
    // An app-icon badge: the evening street in perspective under the name.
    const auto badge = [](vec2 p) { return box(p, {256, 256}, {236, 236}, 84); };
    a.fill([&](vec2 p) { return badge(p) + 0.0f; }, rgb(0xB8401A));
    // Adding 8 shrinks the badge, leaving the darker fill above as an 8-pixel rim.
    a.fillGradient([&](vec2 p) { return badge(p) + 8.0f; }, rgb(0xFFC24A), rgb(0xF0642A), 20, 492);
    a.fill([](vec2 p) { return circle(p, {256, 150}, 70); }, rgb(0xFFF2B0, 0.55f));
    const std::vector<vec2> road{{196, 300}, {316, 300}, {470, 492}, {42, 492}};
    // The road's lower corners stick out past the badge's rounded ones, so it is clipped to the
    // inner badge.
    a.fill([&](vec2 p) { return std::max(poly(p, road), badge(p) + 8.0f); }, rgb(0x2A2540));
    for (int i = 0; i < 3; ++i) {
        // The dashes grow towards the viewer for perspective: they run from 316 to 346, 376 to 412
        // and 436 to 478, with the stroke radius going from 4 to 7.2.
        const float y0 = 316 + i * 60, y1 = y0 + 30 + i * 6;
        a.fill(
            [=](vec2 p) {
                return seg(p, {256, y0}, {256, y1}, 4.0f + i * 1.6f);
            },
            rgb(0xFFE27A));
    }
    a.fill(
        [](vec2 p) {
            return std::min(seg(p, {224, 300}, {120, 480}, 3.5f),
                            seg(p, {288, 300}, {392, 480}, 3.5f));
        },
        rgb(0xFFFFFF, 0.7f));
    const vec2 size(40, 92);
    const float gap = 6, width = wordWidth("VELIMO", size, gap, 15);
    const vec2 o(256 - width * 0.5f, 172);
    // Shifting the sampled point up by 8 moves the drawn word down by 8, which makes the shadow.
    a.fill([=](vec2 p) { return word("VELIMO", p + vec2(0, -8), o, size, gap, 15, 15); },
           rgb(0x17213D, 0.55f));
    a.fill([=](vec2 p) { return word("VELIMO", p, o, size, gap, 15, 15); }, rgb(0x17213D));
    // The spacing still uses stroke 15 while only 8.5 is drawn, so the white sits centred in the
    // dark letters with 6.5 left around it.
    a.fill([=](vec2 p) { return word("VELIMO", p, o, size, gap, 15, 8.5f); }, rgb(0xFFFFFF));
    return {a.finish()};
}

// The main menu's wordmark: the name in bold slanted strokes, white on a
// warm gradient edge, a dark outline and a drop shadow, over a speed streak.
Sprite menuLogo() {
    PixelArt a(1024, 384);
    const vec2 size(104, 196);
    // "VEL" and "IMO" apart: the L's open side would leave a hole before the I.
    const float gap = 6, stroke = 30, kern = 34;
    const float first = wordWidth("VEL", size, gap, stroke);
    // The kern pulls the second half 34 pixels closer. With 504 for "VEL" and 460 for "IMO" the
    // total is 504 + 6 - 34 + 460 = 936, so the name starts at x 44 and its second half at 520.
    const float width = first + gap - kern + wordWidth("IMO", size, gap, stroke);
    const vec2 o(512 - width * 0.5f, 86), o2(o.x + first + gap - kern, o.y);
    // Leaning forward: each row shifts right the higher it is.
    const auto slant = [](vec2 p) { return vec2(p.x + (p.y - 192.0f) * 0.22f, p.y); };
    const auto name = [=](vec2 p, float w) {
        return std::min(word("VEL", slant(p), o, size, gap, stroke, w),
                        word("IMO", slant(p), o2, size, gap, stroke, w));
    };
    a.fill([](vec2 p) { return box(p, {512, 300}, {470, 26}, 26); }, rgb(0xF7A52B, 0.85f));
    a.fill([](vec2 p) { return box(p, {430, 340}, {330, 10}, 10); }, rgb(0xFFFFFF, 0.6f));
    a.fill([=](vec2 p) { return name(p + vec2(-10, -16), stroke + 16); }, rgb(0x0B1020, 0.5f));
    // The outline, the warm edge and the white face are the same name drawn at strokes 46, 34 and
    // 24. Layout always uses 30, so they stay aligned, and they must be painted from widest to
    // narrowest.
    a.fill([=](vec2 p) { return name(p, stroke + 16); }, rgb(0x17213D));
    a.fillGradient([=](vec2 p) { return name(p, stroke + 4); }, rgb(0xFFD54A), rgb(0xF0642A), 80,
                   290);
    // Sampling 6 lower lifts the white face by 6, so more of the warm edge shows beneath the
    // letters.
    a.fill([=](vec2 p) { return name(p + vec2(0, 6), stroke - 6); }, rgb(0xFFFFFF));
    return {a.finish()};
}

// The first-run hints' gesture: a fat arrow pointing up (turned for the other
// swipes), white on a dark outline so it reads over any street.
Sprite hintArrow() {
    PixelArt a(256, 256);
    const std::vector<vec2> head{{128, 18}, {226, 124}, {30, 124}};
    // The shaft begins at y 106, inside the head whose base is at 124, so the two join. Growing
    // the joined shape gives the outline and shadow one even border.
    const auto arrow = [&](vec2 p, float grow) {
        return std::min(poly(p, head), box(p, {128, 170}, {38, 64}, 14)) - grow;
    };
    a.fill([&](vec2 p) { return arrow(p + vec2(0, -8), 12); }, rgb(0x0B1020, 0.45f));
    a.fill([&](vec2 p) { return arrow(p, 12); }, rgb(0x17213D));
    a.fillGradient([&](vec2 p) { return arrow(p, 0); }, rgb(0xFFFFFF), rgb(0xFFE27A), 18, 234);
    return {a.finish()};
}

Sprite sunburst() {
    PixelArt a(512, 512);
    a.alphaField(
        [](vec2 p) {
            const vec2 d = p - vec2(256.0f);
            const float r = glm::length(d) / 256.0f;
            // The cosine of 14 times the angle peaks 14 times per turn, giving 14 rays.
            // Subtracting 0.2 and multiplying by 3 before clamping flattens their tops and leaves
            // narrow soft edges.
            const float ray =
                std::clamp((std::cos(std::atan2(d.y, d.x) * 14.0f) - 0.2f) * 3.0f, 0.0f, 1.0f);
            // Brightness fades in from the centre until r is 1/6 and starts falling at r 0.2. On
            // the middle of a ray it is down to 0.2 at r 1, and past 1.2, towards the canvas
            // corners, it is zero.
            return ray * std::clamp(1.2f - r, 0.0f, 1.0f) * std::clamp(r * 6.0f, 0.0f, 1.0f);
        },
        {1, 1, 1});
    return {a.finish()};
}

Sprite iris() {
    PixelArt a(256, 256);
    // A constant negative distance counts as inside everywhere, so the whole square is white
    // before the round mask is applied.
    a.fill([](vec2) { return -1.0f; }, {1, 1, 1, 1});
    a.mask([](vec2 p) { return circle(p, {128, 128}, 127); }, true);
    return {a.finish()};
}

// Card 0 shows the magnet and coins and card 1 the shoe; any other number gets the shield and
// cloak.
Sprite hintCard(int which) {
    PixelArt a(512, 512);
    a.fill([](vec2 p) { return box(p, {256, 256}, {250, 250}, 56); }, rgb(0x0E1530));
    a.fillGradient(
        [](vec2 p) {
            return box(p, {256, 256}, {240, 240}, 48);
        },
        rgb(0x2B3C73), rgb(0x17213D), 16, 496);
    a.fill([](vec2 p) { return circle(p, {256, 236}, 150); }, rgb(0xF7A52B, 0.16f));
    if (which == 0) {
        // Magnet pulling coins.
        magnet(Pen{a, {150, 160}, 1.7f});
        // A scale of 0.8 makes the 128-unit coin about 102 pixels wide, with its top left corner
        // at (60, 60).
        coin(Pen{a, {60, 60}, 0.8f});
        coin(Pen{a, {370, 80}, 0.75f});
        coin(Pen{a, {380, 300}, 0.7f});
    } else if (which == 1) {
        shoe(Pen{a, {140, 150}, 1.8f});
        for (int i = 0; i < 3; ++i)
            a.fill(
                [=](vec2 p) {
                    return seg(p, {80.0f + i * 40, 420}, {80.0f + i * 40, 360}, 7);
                },
                rgb(0xFFFFFF, 0.35f));
    } else {
        shield(Pen{a, {70, 120}, 1.5f});
        cloak(Pen{a, {250, 140}, 1.5f});
    }
    return {a.finish()};
}

void pauseIcon(const Pen& pen) {
    pen.fill(
        [](vec2 p) {
            return std::min(box(p, {44, 64}, {13, 40}, 6), box(p, {84, 64}, {13, 40}, 6));
        },
        rgb(0xFFFFFF));
}

void skipIcon(const Pen& pen) {
    pen.fill(
        [](vec2 p) {
            return std::min(poly(p, {{20, 24}, {68, 64}, {20, 104}}),
                            poly(p, {{64, 24}, {112, 64}, {64, 104}})) +
                   0.0f;
        },
        rgb(0xFFFFFF));
}

void videoIcon(const Pen& pen) {
    pen.fill(
        [](vec2 p) {
            return std::min(box(p, {52, 64}, {42, 32}, 10),
                            poly(p, {{92, 64}, {124, 40}, {124, 88}}));
        },
        rgb(0xFFFFFF));
    pen.fill([](vec2 p) { return poly(p, {{40, 46}, {68, 64}, {40, 82}}); }, rgb(0x2060D8));
}

// --- menu button icons ---------------------------------------------------------------------

void missionsIcon(const Pen& pen) {
    pen.fill([](vec2 p) { return box(p, {64, 68}, {40, 52}, 10); }, rgb(0xE8EEF8));
    pen.fill([](vec2 p) { return box(p, {64, 18}, {20, 9}, 4); }, rgb(0x8A96B0));
    for (int i = 0; i < 3; ++i) {
        // The rows sit at y 48, 76 and 104; the tick and the line beside it both hang from this
        // value.
        const float y = 48.0f + 28.0f * i;
        pen.fill(
            [=](vec2 p) {
                return std::min(seg(p, {36, y}, {43, y + 7}, 3.2f),
                                seg(p, {43, y + 7}, {54, y - 6}, 3.2f));
            },
            rgb(0xF7A52B));
        pen.fill([=](vec2 p) { return seg(p, {64, y + 1}, {90, y + 1}, 3.5f); }, rgb(0x55627E));
    }
}

void leaderboardIcon(const Pen& pen) {
    // The three steps differ in height but all end at y 116, so they stand on one floor: 78 + 38,
    // 90 + 26 and 98 + 18.
    pen.fill([](vec2 p) { return box(p, {64, 78}, {20, 38}, 4); }, rgb(0xFFC83D));
    pen.fill([](vec2 p) { return box(p, {24, 90}, {18, 26}, 4); }, rgb(0xC9D3E3));
    pen.fill([](vec2 p) { return box(p, {104, 98}, {18, 18}, 4); }, rgb(0xE0914A));
    pen.fill([](vec2 p) { return poly(p, star({64, 22}, 18, 8)); }, rgb(0xFFFFFF));
}

void skinsIcon(const Pen& pen) {
    const std::vector<vec2> shirt{{40, 20},  {54, 20},  {64, 30}, {74, 20},  {88, 20},
                                  {118, 42}, {104, 62}, {92, 54}, {92, 110}, {36, 110},
                                  {36, 54},  {24, 62},  {10, 42}};
    pen.fill([&](vec2 p) { return poly(p, shirt); }, rgb(0x5FB0FF));
    pen.fill([](vec2 p) { return box(p, {64, 78}, {28, 6}, 3); }, rgb(0xFFFFFF, 0.8f));
}

void storeIcon(const Pen& pen) {
    pen.fill(
        [](vec2 p) {
            // Only the upper half of the ring is kept as the handle. The bag's top edge is at 44,
            // two units above the cut, so it hides the ends.
            return std::max(PixelArt::ring(p, {64, 46}, 22, 5), p.y - 46.0f);
        },
        rgb(0xE8EEF8));
    pen.fill([](vec2 p) { return box(p, {64, 80}, {44, 36}, 10); }, rgb(0xF7A52B));
    pen.fill([](vec2 p) { return poly(p, star({64, 80}, 18, 8)); }, rgb(0xFFFFFF));
}

void settingsIcon(const Pen& pen) {
    const auto gear = [](vec2 p) {
        float d = circle(p, {64, 64}, 38);
        for (int i = 0; i < 8; ++i) {
            const float a = i * kPi / 4;
            const vec2 dir(std::cos(a), std::sin(a));
            const vec2 q = p - vec2(64, 64);
            // Turns the point into the tooth's own axes, outward and sideways, so one upright box
            // serves all eight directions. The box runs from 32 to 56 units out and is therefore
            // rooted in the disc of radius 38.
            const vec2 local(glm::dot(q, dir), glm::dot(q, vec2(-dir.y, dir.x)));
            d = std::min(d, box(local, {44, 0}, {12, 10}, 3));
        }
        // The inverted circle cuts out the hub hole.
        return std::max(d, -circle(p, {64, 64}, 17));
    };
    pen.fill(gear, rgb(0xE8EEF8));
}

}  // namespace

void ensure() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a nested or later call returns at once and no name is added
    // twice from here.
    done = true;
    registerIcon("IconCoin", coin);
    engine::SpriteRegistry::alias("coin", "IconCoin");
    registerIcon("IconAkbil", akbil);
    registerIcon("IconTrophy", trophy);
    registerIcon("IconPause", pauseIcon);
    registerIcon("IconSkip", skipIcon);
    registerIcon("IconVideo", videoIcon);
    registerIcon("PowerUpMagnet", magnet);
    registerIcon("PowerUpScore", doubleScore);
    registerIcon("PowerUpSuperJump", shoe);
    registerIcon("PowerUpFly", cloak);
    registerIcon("PowerUpShield", shield);
    registerIcon("MenuMISSIONS", missionsIcon);
    registerIcon("MenuLEADERBOARD", leaderboardIcon);
    registerIcon("MenuSKINS", skinsIcon);
    registerIcon("MenuSTORE", storeIcon);
    registerIcon("MenuSETTINGS", settingsIcon);
    engine::SpriteRegistry::add("QuorLogo", studioLogo);
    engine::SpriteRegistry::add("SecondLogo", gameLogo);
    engine::SpriteRegistry::add("Sunburst", sunburst);
    engine::SpriteRegistry::add("MenuLogo", menuLogo);
    engine::SpriteRegistry::add("HintArrow", hintArrow);
    engine::SpriteRegistry::add("IrisMask", iris);
    // The index is captured by value, so each name keeps its own card after the loop has moved on.
    for (int i = 0; i < 3; ++i)
        engine::SpriteRegistry::add("LoadingHint" + std::to_string(i), [i] { return hintCard(i); });
}

engine::Image* sprite(engine::GameObject* parent, const std::string& name,
                      const engine::UiPlace& place, const std::string& spriteName,
                      engine::UiColor color) {
    // Callers can therefore build a widget without having registered the sprites first.
    ensure();
    engine::Image* img = engine::ui::makeImage(parent, name, place, color);
    img->sprite = spriteName;
    return img;
}

engine::Image* icon(engine::GameObject* parent, const std::string& name,
                    const engine::UiPlace& place, const std::string& spriteName) {
    engine::Image* img = sprite(parent, name, place, spriteName);
    img->preserveAspect = true;
    return img;
}

namespace {
// Shrinks the label on its own object to fit the width. It remembers the last text and width it
// handled, because measuring at several sizes each frame would be wasteful.
class OneLineFit : public engine::Component {
public:
    int maxSize = 40, minSize = 24;
    void LateUpdate() override {
        auto* t = gameObject().GetComponent<engine::Text>();
        auto* rt = gameObject().GetComponent<engine::RectTransform>();
        if (!t || !rt) return;
        const float width = rt->rect().width;
        if (t->text() == fitted_ && width == width_) return;
        fitted_ = t->text();
        width_ = width;
        t->wrap = false;
        // Starts again from the largest size, so a label that gets shorter or wider can grow back.
        // The size then drops one step at a time and stops at the minimum even if the text is
        // still too wide; from 40 to 24 that is at most 16 steps.
        t->fontSize = maxSize;
        while (t->fontSize > minSize && t->preferredWidth() > width) --t->fontSize;
    }

private:
    std::string fitted_;
    // No real width is negative, so the first pass runs even for an empty label.
    float width_ = -1.0f;
};
}  // namespace

void keepOnOneLine(engine::Text* text, int minSize) {
    if (!text) return;
    // An existing fitter is reused, so repeated calls do not stack several on one label.
    auto* fit = text->gameObject().GetComponent<OneLineFit>();
    if (!fit) fit = text->gameObject().AddComponent<OneLineFit>();
    // The label's present size becomes the upper limit, so set the size before calling this.
    fit->maxSize = text->fontSize;
    // Keeps the range in order: a label built at 20 with a minimum of 24 gets 20 for both and is
    // never shrunk.
    fit->minSize = std::min(minSize, text->fontSize);
    // Fits at once, so the label does not wait for the next LateUpdate to get its size.
    fit->LateUpdate();
}

void dressButton(engine::Button* button) {
    if (!button) return;
    ensure();
    // The target graphic may be missing or not an image. The background is then left alone, while
    // the caption font and pressed colour are still set.
    if (auto* bg = dynamic_cast<engine::Image*>(button->targetGraphic.get())) {
        bg->sprite = "Button";
        bg->type = engine::Image::Type::Sliced;
    }
    for (engine::Text* t : button->gameObject().GetComponentsInChildren<engine::Text>(true))
        t->role = engine::FontRole::Display;
    button->pressedColor = {0.82f, 0.82f, 0.82f, 1.0f};
}

}  // namespace art
