#pragma once

#include <string_view>

#include <glm/glm.hpp>

namespace engine {
class PixelArt;
}

// A blocky capital-letter font for messages painted into pictures (the
// connection and update pictures carry their text). Knows A-Z, the Turkish
// capitals Ç Ğ İ Ö Ş Ü, digits, space and . , ! ? : - ; anything else is a gap.
namespace pixelFont {

// Width in pixels of `text` drawn with dots `pitch` pixels apart.
float width(std::string_view utf8, float pitch);
// Height of one line (accent and cedilla rows included).
float lineHeight(float pitch);
// Paints one line centred on x = `centerX`, its letters' top at `top`.
void drawCentered(engine::PixelArt& art, std::string_view utf8, float centerX, float top,
                  float pitch, glm::vec4 color);

}  // namespace pixelFont
