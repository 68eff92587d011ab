#pragma once

#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {

class GameObject;

// The root of a UI tree. Its rectangle covers the screen; layout numbers are
// in canvas units, scaled from a portrait reference resolution.
//
// Scaling, by default `Expand`: the scale is the smaller of the width and
// height ratios to the reference, so the whole 1080 x 1920 reference area
// always fits on screen and the extra space goes to the longer side. That
// keeps authored widths (a 930-unit list, an 800-unit dialog) on screen on
// narrow phones, and a panel parked at y 2000 off screen on tall ones.
// `MatchWidthOrHeight` blends the width and height ratios (0 width, 1 height)
// on a log scale; `Shrink` takes the larger ratio.
class Canvas : public Component {
public:
    enum class ScaleMode { Expand, MatchWidthOrHeight, Shrink };

    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    ScaleMode scaleMode = ScaleMode::Expand;
    float matchWidthOrHeight = 0.0f;
    // Canvases draw in this order (lower first); ties in creation order.
    int sortingOrder = 0;

    // Screen pixels per canvas unit, for the current screen size.
    float scaleFactor() const;
    float scaleFactorFor(glm::vec2 screenPixels) const;
    // The canvas's size in canvas units.
    glm::vec2 size() const;
    glm::vec2 screenToCanvas(glm::vec2 pixels) const { return pixels / scaleFactor(); }
    glm::vec2 canvasToScreen(glm::vec2 units) const { return units * scaleFactor(); }

    void Awake() override;
    void OnDestroy() override;

    // A canvas below another canvas lays out as an ordinary element.
    static bool isNested(const GameObject& go);
};

}  // namespace engine
