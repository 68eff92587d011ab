/*
 * Paints the mission bars and icons of the pop-up screens from signed distance functions and hands
 * them to the sprite registry under fixed names. popupArt::ensure() registers a paint callback per
 * name; the icon callbacks make a 128 x 128 PixelArt, run one drawing function on it and return
 * the finished sprite. In these shapes y grows downward, std::min joins two shapes, std::max keeps
 * their overlap, and a negated shape is cut away. Later fills lie over earlier ones, so the order
 * of fills matters.
 */
#include "game/frontend/PopupArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ui/SpriteRegistry.h"

using engine::PixelArt;
using engine::Sprite;
using glm::vec2;
using glm::vec4;

namespace {

// Splits a packed 0xRRGGBB value into channels from 0 to 1: 0xF7A52B gives 247, 165 and 43, so
// about 0.97, 0.65 and 0.17.
vec4 rgb(int hex, float a = 1.0f) {
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, a};
}

// The callback outlives this call, so it holds draw by value; draw is a plain function pointer,
// which is why the drawing functions take no state of their own.
void icon(const std::string& name, void (*draw)(PixelArt&)) {
    engine::SpriteRegistry::add(name, [draw] {
        PixelArt a(128, 128);
        draw(a);
        return Sprite{a.finish()};
    });
}

const vec4 kLight = rgb(0xE8EEF8);
const vec4 kOrange = rgb(0xF7A52B);

// Pills with an index below met turn orange: with met = 2, pills 0 and 1 are orange and pill 2
// stays grey. Zero leaves them all grey.
Sprite missionBar(int met) {
    PixelArt a(384, 64);
    a.fill([](vec2 p) { return PixelArt::box(p, {192, 32}, {188, 28}, 28); }, rgb(0x17213D));
    for (int i = 0; i < 3; ++i) {
        // Each pill is centred in its own 128-pixel third, at x 64, 192 and 320. With a half width
        // of 56 the first spans 8 to 120, which leaves 16 pixels to the next.
        const vec2 c(64.0f + 128.0f * i, 32.0f);
        const vec4 color = i < met ? kOrange : rgb(0x3A4666);
        a.fill([c](vec2 p) { return PixelArt::box(p, c, {56, 18}, 18); }, color);
    }
    return Sprite{a.finish()};
}

void tick(PixelArt& a) {
    a.fill([](vec2 p) { return PixelArt::circle(p, {64, 64}, 58); }, rgb(0x2EB86B));
    // Both strokes share the point (56, 86), so their union has no gap at the corner.
    a.fill(
        [](vec2 p) {
            return std::min(PixelArt::segment(p, {36, 66}, {56, 86}, 9),
                            PixelArt::segment(p, {56, 86}, {94, 44}, 9));
        },
        rgb(0xFFFFFF));
}

// The empty slot a mission's tick fills.
void todoRing(PixelArt& a) {
    a.fill([](vec2 p) { return PixelArt::ring(p, {64, 64}, 48, 7); }, rgb(0x3A4666));
}

void offMark(PixelArt& a) {
    const vec4 red = rgb(0xE5483E);
    a.fill([](vec2 p) { return PixelArt::ring(p, {64, 64}, 50, 9); }, red);
    a.fill([](vec2 p) { return PixelArt::segment(p, {30, 30}, {98, 98}, 9); }, red);
}

void cross(PixelArt& a) {
    a.fill(
        [](vec2 p) {
            return std::min(PixelArt::segment(p, {34, 34}, {94, 94}, 11),
                            PixelArt::segment(p, {94, 34}, {34, 94}, 11));
        },
        kLight);
}

void speaker(PixelArt& a) {
    a.fill(
        [](vec2 p) {
            return PixelArt::polygon(p,
                                     {{24, 48}, {48, 48}, {76, 22}, {76, 106}, {48, 80}, {24, 80}});
        },
        kLight);
    a.fill(
        [](vec2 p) {
            // 76 - p.x is negative only to the right of x = 76, so the intersection keeps the
            // right half of the ring as the sound wave.
            return std::max(PixelArt::ring(p, {76, 64}, 30, 5), 76.0f - p.x);
        },
        kLight);
}

// The dome reaches down to y 96 and the rim starts at y 86, so they merge; the clapper circle
// begins at y 96 and shows below the rim, which ends at y 98.
void bell(PixelArt& a) {
    a.fill(
        [](vec2 p) {
            const float dome = PixelArt::box(p, {64, 62}, {30, 34}, 28);
            const float rim = PixelArt::box(p, {64, 92}, {42, 6}, 5);
            return std::min(dome, rim);
        },
        kLight);
    a.fill([](vec2 p) { return PixelArt::circle(p, {64, 106}, 10); }, kLight);
}

void globe(PixelArt& a) {
    a.fill([](vec2 p) { return PixelArt::ring(p, {64, 64}, 46, 5); }, kLight);
    a.fill(
        [](vec2 p) {
            // Stretching x by 2.2 before measuring turns a circle of radius 46 into an upright
            // ellipse about 21 pixels wide on either side of the centre: the globe's meridian.
            const vec2 q = (p - vec2(64, 64)) * vec2(2.2f, 1.0f);
            // Dividing by 2.2 brings the distance back to pixels along x only. The line is
            // therefore 4 pixels to each side at the ellipse's left and right, and about 8.8 at
            // its top and bottom.
            return std::fabs(glm::length(q) - 46.0f * 1.0f) / 2.2f - 4.0f;
        },
        kLight);
    a.fill(
        [](vec2 p) {
            return std::min(PixelArt::segment(p, {20, 64}, {108, 64}, 4),
                            PixelArt::segment(p, {64, 18}, {64, 110}, 4));
        },
        kLight);
}

void lock(PixelArt& a) {
    a.fill(
        [](vec2 p) {
            // Keeps only the part of the ring above y = 60. The body's top edge is at y 56, so the
            // cut ends are hidden inside it.
            return std::max(PixelArt::ring(p, {64, 56}, 24, 7), p.y - 60.0f);
        },
        kLight);
    a.fill([](vec2 p) { return PixelArt::box(p, {64, 84}, {36, 28}, 8); }, kLight);
    // The keyhole is dark paint, not a hole, so it has to come after the body.
    a.fill([](vec2 p) { return PixelArt::circle(p, {64, 80}, 8); }, rgb(0x17213D));
}

void signOut(PixelArt& a) {
    a.fill(
        [](vec2 p) {
            // Cutting a box 10 pixels smaller on every side leaves a door frame 10 pixels thick.
            return std::max(PixelArt::box(p, {50, 64}, {30, 42}, 8),
                            -PixelArt::box(p, {50, 64}, {20, 32}, 4));
        },
        kLight);
    // The arrow starts inside the frame and crosses its right wall, so it is filled after the
    // frame to stay on top.
    a.fill([](vec2 p) { return PixelArt::segment(p, {56, 64}, {104, 64}, 7); }, kOrange);
    a.fill([](vec2 p) { return PixelArt::polygon(p, {{92, 44}, {116, 64}, {92, 84}}); }, kOrange);
}

void social(PixelArt& a) {
    for (const vec2 c : {vec2(38, 64), vec2(90, 36), vec2(90, 92)})
        a.fill([c](vec2 p) { return PixelArt::circle(p, c, 16); }, kLight);
    a.fill(
        [](vec2 p) {
            return std::min(PixelArt::segment(p, {38, 64}, {90, 36}, 5),
                            PixelArt::segment(p, {38, 64}, {90, 92}, 5));
        },
        kLight);
}

void home(PixelArt& a) {
    a.fill([](vec2 p) { return PixelArt::polygon(p, {{64, 18}, {112, 60}, {16, 60}}); }, kLight);
    a.fill(
        [](vec2 p) {
            // The door's cut-out runs down to y 114, past the wall's bottom at y 112, so the
            // doorway is open at the floor.
            return std::max(PixelArt::box(p, {64, 84}, {34, 28}, 4),
                            -PixelArt::box(p, {64, 96}, {11, 18}, 2));
        },
        kLight);
}

void play(PixelArt& a) {
    a.fill([](vec2 p) { return PixelArt::polygon(p, {{40, 24}, {104, 64}, {40, 104}}); }, kLight);
}

}  // namespace

namespace popupArt {

// The flag makes every call after the first return at once, so each name is registered here a
// single time.
void ensure() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < 3; ++i)
        engine::SpriteRegistry::add("MissionBar" + std::to_string(i),
                                    [i] { return missionBar(i); });
    icon("IconTick", tick);
    icon("IconTodo", todoRing);
    icon("IconOff", offMark);
    icon("IconClose", cross);
    icon("IconSound", speaker);
    icon("IconNotif", bell);
    icon("IconLanguage", globe);
    icon("IconPrivacy", lock);
    icon("IconSignOut", signOut);
    icon("IconSocial", social);
    icon("IconHome", home);
    icon("IconPlay", play);
}

}  // namespace popupArt
