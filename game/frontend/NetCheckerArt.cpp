/*
 * Paints the connection and update pictures from distance functions and pixel-font text. ensure
 * registers a maker function under each name from spriteName, and a maker runs picture with the
 * texts of its language. picture works from back to front, so later fills cover earlier ones:
 * plate, icon, title, body, button. The shape functions are negative inside, so std::min joins two
 * shapes and std::max keeps their overlap.
 */
#include "game/frontend/NetCheckerArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/SpriteRegistry.h"
#include "game/frontend/PixelFont.h"

using engine::PixelArt;
using engine::Sprite;
using glm::vec2;
using glm::vec4;

namespace netCheckerArt {
namespace {

vec4 rgb(int hex, float a = 1.0f) {
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, a};
}

struct Words {
    const char* title;
    std::vector<const char*> body;
    const char* button;
};

// The largest pitch up to `most` at which every line fits `room` pixels.
float fitPitch(const std::vector<const char*>& lines, float room, float most) {
    float pitch = most;
    for (const char* line : lines) {
        const float w = pixelFont::width(line, 1.0f);
        // A title of 13 characters is 77 wide at pitch 1, so a room of 620 gives floor(8.05) = 8.
        // An empty line has width 0 and is skipped, as it would divide by zero.
        if (w > 0.0f) pitch = std::min(pitch, std::floor(room / w));
    }
    // The minimum of 2 wins over the fit: in a room of 620, a line of 52 characters or more sticks
    // out.
    return std::max(2.0f, pitch);
}

void wifiLost(PixelArt& a, vec2 c) {
    const vec4 light = rgb(0xE8EEF8);
    for (int i = 0; i < 3; ++i) {
        // Radii 50, 95 and 140; each band reaches 12 to either side.
        const float r = 50.0f + 45.0f * i;
        a.fill(
            [=](vec2 p) {
                const vec2 d = p - c;
                // The upper quarter of a ring: a wedge of +-45 degrees above the centre.
                const float ring = std::abs(glm::length(d) - r) - 12.0f;
                // y grows downwards, so a point straight above the centre has a negative sum. The
                // factor 0.7071, or 1 / sqrt(2), turns the sum into the distance from the
                // diagonal, on the same scale as `ring`.
                const float wedge = std::abs(d.x) + d.y * 1.0f;  // > 0 below the diagonals
                return std::max(ring, wedge * 0.7071f);
            },
            light);
    }
    a.fill([=](vec2 p) { return PixelArt::circle(p, c + vec2(0, -6), 16); }, light);
    const vec4 red = rgb(0xE5483E);
    const vec2 x = c + vec2(95, -10);
    a.fill([=](vec2 p) { return PixelArt::circle(p, x, 46); }, red);
    a.fill(
        [=](vec2 p) {
            return std::min(PixelArt::segment(p, x + vec2(-20, -20), x + vec2(20, 20), 8),
                            PixelArt::segment(p, x + vec2(20, -20), x + vec2(-20, 20), 8));
        },
        rgb(0xFFFFFF));
}

void updateArrow(PixelArt& a, vec2 c) {
    a.fill([=](vec2 p) { return PixelArt::circle(p, c, 120); }, rgb(0x2EB86B));
    a.fill([=](vec2 p) { return PixelArt::ring(p, c, 120, 6); }, rgb(0xFFFFFF, 0.5f));
    a.fill(
        [=](vec2 p) {
            return std::min(
                PixelArt::polygon(
                    p, {c + vec2(0, -80), c + vec2(62, -10), c + vec2(22, -10), c + vec2(22, 70),
                        c + vec2(-22, 70), c + vec2(-22, -10), c + vec2(-62, -10)}),
                1e9f);
        },
        rgb(0xFFFFFF));
}

Sprite picture(bool update, const Words& w) {
    PixelArt a(kWidth, kHeight);
    const vec2 mid(kWidth * 0.5f, kHeight * 0.5f);
    a.fill([=](vec2 p) { return PixelArt::box(p, mid, mid - vec2(4), 48); }, rgb(0x0E1530));
    // The plates stop 4 and 16 pixels short of the edges, so 12 pixels of the darker one show as a
    // frame.
    a.fillGradient([=](vec2 p) { return PixelArt::box(p, mid, mid - vec2(16), 40); }, rgb(0x2B3C73),
                   rgb(0x17213D), 16, kHeight - 16);
    const vec2 iconAt(mid.x, 230);
    a.fill([=](vec2 p) { return PixelArt::circle(p, iconAt, 170); }, rgb(0xF7A52B, 0.14f));
    // The arcs rise 152 above their centre and the red badge reaches 141 to its right, so that
    // centre is moved down and left to balance the icon within the glow.
    if (update)
        updateArrow(a, iconAt);
    else
        wifiLost(a, iconAt + vec2(-20, 50));

    const float room = kWidth - 100.0f;
    const float titlePitch = fitPitch({w.title}, room, 11.0f);
    pixelFont::drawCentered(a, w.title, mid.x, 430, titlePitch, rgb(0xFFD64D));
    // One pitch for the whole block, set by its longest line, keeps the letters of all lines equal
    // in size.
    const float bodyPitch = fitPitch(w.body, room, 6.0f);
    // With a title pitch of 8 this is 430 + 88 + 20 = 538. Four body lines at pitch 4 then take
    // 176 and end at 714, above the button band at 780.
    float y = 430 + pixelFont::lineHeight(titlePitch) + 20;
    for (const char* line : w.body) {
        pixelFont::drawCentered(a, line, mid.x, y, bodyPitch, rgb(0xE8EEF8));
        y += pixelFont::lineHeight(bodyPitch);
    }

    // The button band: a raised pill for the update, a quiet bar while waiting.
    const vec2 pill(mid.x, kButtonTop + 84);
    const vec4 face = update ? rgb(0x2EB86B) : rgb(0x3A4666);
    a.fill(
        [=](vec2 p) {
            return PixelArt::box(p, pill + vec2(0, 8), {260, 58}, 58);
        },
        rgb(0x000000, 0.35f));
    // Spans y 806 to 922. The corner radius equals the half height, which makes the ends round.
    a.fill([=](vec2 p) { return PixelArt::box(p, pill, {260, 58}, 58); }, face);
    const float buttonPitch = fitPitch({w.button}, 460, update ? 8.0f : 5.0f);
    pixelFont::drawCentered(a, w.button, pill.x, pill.y - pixelFont::lineHeight(buttonPitch) * 0.5f,
                            buttonPitch, rgb(0xFFFFFF));
    return Sprite{a.finish()};
}

// Index 0 is English and 1 Turkish, as in spriteName. The texts keep to capitals because pixelFont
// leaves a gap for a lower case letter.
const Words kNet[2] = {
    {"NO CONNECTION",
     {"YOUR INTERNET CONNECTION", "IS LOST. PLEASE CHECK IT.", "THIS GOES AWAY BY ITSELF",
      "WHEN YOU ARE BACK ONLINE."},
     "WAITING FOR THE NETWORK..."},
    {"BAĞLANTI YOK",
     {"İNTERNET BAĞLANTINIZ", "KOPTU. LÜTFEN KONTROL EDİN.", "BAĞLANTI GELİNCE BU",
      "EKRAN KENDİLİĞİNDEN KAPANIR."},
     "BAĞLANTI BEKLENİYOR..."},
};

const Words kUpdate[2] = {
    {"NEW VERSION",
     {"A NEW VERSION OF VELIMO", "IS OUT. PLEASE UPDATE", "THE GAME TO PLAY ON."},
     "UPDATE"},
    {"YENİ SÜRÜM",
     {"VELIMO İÇİN YENİ BİR", "SÜRÜM VAR. OYNAMAYA DEVAM", "ETMEK İÇİN GÜNCELLEYİN."},
     "GÜNCELLE"},
};

}  // namespace

std::string spriteName(bool update, int language) {
    // Any language other than 1 gets the English picture.
    return std::string(update ? "Update" : "NetLost") + (language == 1 ? "1" : "0");
}

void ensure() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int lang = 0; lang < 2; ++lang) {
        // `lang` is captured by value because the maker outlives the loop; the tables it reads
        // last as long as the program.
        engine::SpriteRegistry::add(spriteName(false, lang),
                                    [lang] { return picture(false, kNet[lang]); });
        engine::SpriteRegistry::add(spriteName(true, lang),
                                    [lang] { return picture(true, kUpdate[lang]); });
    }
}

}  // namespace netCheckerArt
