#pragma once

#include <array>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Canvas;

// Layout of one UI element inside its parent's rectangle, in canvas units.
//
// The anchors (fractions of the parent's rectangle) give a reference area;
// with both anchors equal it is a point and `sizeDelta` is the size, with
// them apart the element stretches and `sizeDelta` is what it adds to the
// area. `anchoredPosition` places the pivot relative to the anchor point
// (the anchors interpolated by the pivot). `offsetMin`/`offsetMax` are the
// same placement read as the distances of the lower-left and upper-right
// corners from their anchors.
//
// Scale and rotation about z are the object's Transform's local scale and
// rotation, applied about the pivot, so Transform tweens work on UI too.
class RectTransform : public Component {
public:
    const glm::vec2& anchorMin() const { return anchorMin_; }
    const glm::vec2& anchorMax() const { return anchorMax_; }
    const glm::vec2& pivot() const { return pivot_; }
    const glm::vec2& anchoredPosition() const { return anchoredPosition_; }
    const glm::vec2& sizeDelta() const { return sizeDelta_; }
    glm::vec2 offsetMin() const { return anchoredPosition_ - sizeDelta_ * pivot_; }
    glm::vec2 offsetMax() const {
        return anchoredPosition_ + sizeDelta_ * (glm::vec2(1.0f) - pivot_);
    }

    void setAnchorMin(glm::vec2 v) { anchorMin_ = v; }
    void setAnchorMax(glm::vec2 v) { anchorMax_ = v; }
    void setAnchors(glm::vec2 min, glm::vec2 max) { anchorMin_ = min, anchorMax_ = max; }
    void setPivot(glm::vec2 v) { pivot_ = v; }
    void setAnchoredPosition(glm::vec2 v) { anchoredPosition_ = v; }
    void setSizeDelta(glm::vec2 v) { sizeDelta_ = v; }
    // Moves one corner and keeps the other where it is.
    void setOffsetMin(glm::vec2 v);
    void setOffsetMax(glm::vec2 v);
    // Both anchors at the parent's corners and no offsets: fills the parent.
    void stretchToParent();
    // Sets the size along one axis (0 x, 1 y) keeping the pivot in place.
    void setSizeWithCurrentAnchors(int axis, float size);

    glm::vec3 localScale() const;
    void setLocalScale(glm::vec3 s);
    // Degrees about the axis out of the screen (counter-clockwise positive).
    float rotationZ() const;
    void setRotationZ(float degrees);

    // The parent's UI rectangle, or null at a canvas root or outside any UI tree.
    RectTransform* parentRect() const;

    // The rectangle in this element's own space, relative to its pivot
    // (before scale and rotation), as laid out now.
    UiRect rect() const;
    // The pivot in the parent's space (relative to the parent's pivot).
    glm::vec2 pivotInParent() const;

    // Own space to canvas units (lower-left of the canvas is 0, 0).
    glm::mat3 localToCanvas() const;
    // The four corners in canvas units: lower-left, lower-right, upper-right, upper-left.
    std::array<glm::vec2, 4> canvasCorners() const;
    // The bounding box of the corners in canvas units.
    UiRect canvasBounds() const;
    // The same in screen pixels (y up), through the owning canvas's scale.
    std::array<glm::vec2, 4> screenCorners() const;
    UiRect screenBounds() const;
    bool containsScreenPoint(glm::vec2 pixels) const;

    // The canvas at the root of this element's tree, or null.
    Canvas* rootCanvas() const;

    // Placement of a child given the parent's own rectangle (used by the layout pass).
    UiRect rectIn(const UiRect& parentRect) const;
    glm::vec2 pivotIn(const UiRect& parentRect) const;
    glm::mat3 localToParent(const UiRect& parentRect) const;

private:
    glm::vec2 anchorMin_{0.5f, 0.5f};
    glm::vec2 anchorMax_{0.5f, 0.5f};
    glm::vec2 pivot_{0.5f, 0.5f};
    glm::vec2 anchoredPosition_{0.0f, 0.0f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
};

// 2D affine helpers (column vectors, as glm).
namespace ui2d {
glm::mat3 translate(glm::vec2 t);
glm::mat3 rotate(float degrees);
glm::mat3 scale(glm::vec2 s);
inline glm::vec2 apply(const glm::mat3& m, glm::vec2 p) {
    const glm::vec3 r = m * glm::vec3(p, 1.0f);
    return {r.x, r.y};
}
// Corners of `r` through `m`: lower-left, lower-right, upper-right, upper-left.
std::array<glm::vec2, 4> corners(const glm::mat3& m, const UiRect& r);
UiRect bounds(const std::array<glm::vec2, 4>& pts);
}  // namespace ui2d

}  // namespace engine
