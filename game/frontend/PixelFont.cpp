/*
 * Draws text as small square dots on a grid of 5 by 10 cells per character. drawCentered gives the
 * art a distance function that turns a pixel into a grid cell and asks dot about that cell and its
 * neighbours. dot takes rows 2 to 8 from the shapes in body and the rows around them from mark, so
 * a Turkish capital shares the body of its plain letter. width and lineHeight use the same grid
 * constants, and drawCentered relies on width to find the left edge.
 */
#include "game/frontend/PixelFont.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/ui/SpriteRegistry.h"
#include "engine/ui/TextLayout.h"

namespace pixelFont {
namespace {

constexpr int kCols = 5;
constexpr int kRows = 10;  // 2 accent rows, 7 body rows, 1 cedilla row
// One empty column follows each character; dot reports it as blank because its index equals kCols.
constexpr int kAdvance = kCols + 1;

using Rows = std::array<const char*, 7>;

// The body of a capital, rows from the top; '#' is a dot.
const Rows* body(char32_t c) {
    // Each row must be five characters long, since dot indexes it by column without looking at its
    // length.
    static const Rows kA{".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const Rows kB{"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."};
    static const Rows kC{".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."};
    static const Rows kD{"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."};
    static const Rows kE{"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
    static const Rows kF{"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
    static const Rows kG{".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"};
    static const Rows kH{"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const Rows kI{".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."};
    static const Rows kJ{"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."};
    static const Rows kK{"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"};
    static const Rows kL{"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
    static const Rows kM{"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"};
    static const Rows kN{"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"};
    static const Rows kO{".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
    static const Rows kP{"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."};
    static const Rows kQ{".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"};
    static const Rows kR{"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
    static const Rows kS{".####", "#....", "#....", ".###.", "....#", "....#", "####."};
    static const Rows kT{"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
    static const Rows kU{"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
    static const Rows kV{"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."};
    static const Rows kW{"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"};
    static const Rows kX{"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"};
    static const Rows kY{"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."};
    static const Rows kZ{"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"};
    static const Rows k0{".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."};
    static const Rows k1{"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."};
    static const Rows k2{".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"};
    static const Rows k3{"####.", "....#", "....#", ".###.", "....#", "....#", "####."};
    static const Rows k4{"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."};
    static const Rows k5{"#####", "#....", "####.", "....#", "....#", "#...#", ".###."};
    static const Rows k6{".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."};
    static const Rows k7{"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."};
    static const Rows k8{".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."};
    static const Rows k9{".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."};
    static const Rows kDot{".....", ".....", ".....", ".....", ".....", ".##..", ".##.."};
    static const Rows kComma{".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."};
    static const Rows kBang{"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
    static const Rows kQuestion{".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
    static const Rows kColon{".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."};
    static const Rows kDash{".....", ".....", ".....", "#####", ".....", ".....", "....."};
    // Must stay in alphabetical order without holes, because the lookup uses c - 'A': 'C' is entry
    // 2. The digits below follow the same rule.
    static const Rows* const kLetters[] = {&kA, &kB, &kC, &kD, &kE, &kF, &kG, &kH, &kI,
                                           &kJ, &kK, &kL, &kM, &kN, &kO, &kP, &kQ, &kR,
                                           &kS, &kT, &kU, &kV, &kW, &kX, &kY, &kZ};
    static const Rows* const kDigits[] = {&k0, &k1, &k2, &k3, &k4, &k5, &k6, &k7, &k8, &k9};
    switch (c) {
        case U'Ç':
            return &kC;
        case U'Ğ':
            return &kG;
        case U'İ':
            return &kI;
        case U'Ö':
            return &kO;
        case U'Ş':
            return &kS;
        case U'Ü':
            return &kU;
        case U'.':
            return &kDot;
        case U',':
            return &kComma;
        case U'!':
            return &kBang;
        case U'?':
            return &kQuestion;
        case U':':
            return &kColon;
        case U'-':
            return &kDash;
        default:
            break;
    }
    if (c >= U'A' && c <= U'Z') return kLetters[c - U'A'];
    if (c >= U'0' && c <= U'9') return kDigits[c - U'0'];
    // A space or an unknown character has no body, so it draws nothing but still takes up its full
    // width.
    return nullptr;
}

// Rows 0-1 (accents) and 9 (cedilla) of the Turkish capitals.
bool mark(char32_t c, int col, int row) {
    // The cedilla in row 9 touches the letter's bottom row. The dots of İ, Ö and Ü sit in row 0
    // and leave row 1 as a gap, while Ğ uses both rows for a shallow bowl.
    switch (c) {
        case U'Ç':
        case U'Ş':
            return row == 9 && col == 2;
        case U'Ğ':
            return (row == 0 && (col == 0 || col == 4)) || (row == 1 && col >= 1 && col <= 3);
        case U'İ':
            return row == 0 && col == 2;
        case U'Ö':
        case U'Ü':
            return row == 0 && (col == 1 || col == 3);
        default:
            return false;
    }
}

bool dot(char32_t c, int col, int row) {
    // drawCentered also asks for rows off the line and for the gap column; this check keeps them
    // from indexing outside the shapes.
    if (col < 0 || col >= kCols || row < 0 || row >= kRows) return false;
    if (row >= 2 && row <= 8) {
        const Rows* g = body(c);
        return g && (*g)[row - 2][col] == '#';
    }
    // Only rows 0, 1 and 9 get this far.
    return mark(c, col, row);
}

}  // namespace

float width(std::string_view utf8, float pitch) {
    const std::size_t n = engine::utf8Length(utf8);
    // The last character needs no gap after it, hence the minus 1: three characters at pitch 4
    // give (18 - 1) * 4 = 68. Without the test for zero, empty text would come out one pitch below
    // zero.
    return n == 0 ? 0.0f : (static_cast<float>(n) * kAdvance - 1.0f) * pitch;
}

float lineHeight(float pitch) {
    // One row more than the grid, so a cedilla stays clear of the accents on the next line. Pitch
    // 4 gives 44.
    return (kRows + 1) * pitch;
}

void drawCentered(engine::PixelArt& art, std::string_view utf8, float centerX, float top,
                  float pitch, glm::vec4 color) {
    // The fill function holds this string by reference, so it must live until fill has returned.
    const std::u32string text = engine::decodeUtf8(utf8);
    const float left = centerX - width(utf8, pitch) * 0.5f;
    // A dot is 0.84 of the pitch wide and leaves 0.16 free: 6.72 and 1.28 pixels at pitch 8.
    const float half = pitch * 0.42f;
    // Counted in columns, gaps included. Empty text gives 0, so no cell passes the range check
    // below.
    const int cells = static_cast<int>(text.size()) * kAdvance;
    // Only the dots around the pixel are looked at; further ones are at least
    // a pitch away, which keeps the distance a lower bound.
    art.fill(
        [=, &text](glm::vec2 p) {
            // Row 0 is the upper accent row, so the body of a capital starts two pitches below
            // `top`.
            const float gx = (p.x - left) / pitch, gy = (p.y - top) / pitch;
            // A plain cast would round -0.3 to 0 and count pixels just left of or above the text
            // as part of the first cell.
            const int cx = static_cast<int>(std::floor(gx)), cy = static_cast<int>(std::floor(gy));
            // A dot outside the 3 by 3 block has its centre at least 1.5 pitches away along one
            // axis; less its half width of 0.42 that leaves 1.08, so one pitch never overstates
            // the distance.
            float best = pitch;
            for (int y = cy - 1; y <= cy + 1; ++y)
                for (int x = cx - 1; x <= cx + 1; ++x) {
                    // Keeps `glyph` inside the text. Rows need no such test here, as dot rejects
                    // those outside 0 to 9.
                    if (x < 0 || x >= cells) continue;
                    // Column 14 is glyph 2, column 2; column 17 is the gap after that glyph.
                    const int glyph = x / kAdvance, col = x % kAdvance;
                    if (!dot(text[static_cast<std::size_t>(glyph)], col, y)) continue;
                    const glm::vec2 c(left + (x + 0.5f) * pitch, top + (y + 0.5f) * pitch);
                    best = std::min(best, engine::PixelArt::box(p, c, {half, half}, half * 0.35f));
                }
            return best;
        },
        color);
}

}  // namespace pixelFont
