#pragma once

// The UI as a flat list of things to draw, built each frame for the painter.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/UiTypes.h"

namespace engine {

class Graphic;
class Image;
class Text;
class RawImage;

enum class UiDrawKind : uint8_t {
    Image,     // coloured rectangle, sprite or picture; maybe filled in part (Image fields)
    Text,      // runs laid out by Text::layout(); the renderer may lay out again with its font
    RawImage,  // a decoded picture over the quad through RawImage::uvRect
};

// One thing to draw, in draw order (first is lowest). Positions are screen
// pixels with y up. The graphic is alive for the frame the list was built in.
struct UiDrawItem {
    UiDrawKind kind = UiDrawKind::Image;
    const Graphic* graphic = nullptr;
    // Lower-left, lower-right, upper-right, upper-left of the element's
    // rectangle after scale and rotation.
    std::array<glm::vec2, 4> corners{};
    // The graphic's colour, tinted by its widget's state, alpha times the groups' alpha.
    UiColor color{1.0f};
    // Screen pixels per unit of the element's own space (font size x this = pixel size).
    float pixelScale = 1.0f;
    bool clipped = false;
    UiRect clip;     // pixels; only when clipped
    int canvas = 0;  // index of the canvas in draw order

    const Image& image() const;
    const Text& text() const;
    const RawImage& rawImage() const;
};

struct UiDrawList {
    std::vector<UiDrawItem> items;
    void clear() { items.clear(); }
};

}  // namespace engine
