/*
 * Turns anchors, pivot, size and position into rectangles and 2D matrices by working up the parent
 * chain to the root canvas. The class stores only the placement values; rect() and localToCanvas()
 * recurse through the parents on each call, so there is no cached layout to invalidate, and the
 * cost grows with depth. rectIn, pivotIn and localToParent work from a parent rectangle handed to
 * them, while rect, pivotInParent and localToCanvas look it up first. Corners, bounds and the hit
 * test build on these, and the screen versions add the root canvas's scale factor.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace ui2d {
glm::mat3 translate(glm::vec2 t) {
    glm::mat3 m(1.0f);
    m[2] = glm::vec3(t, 1.0f);
    return m;
}
glm::mat3 rotate(float degrees) {
    const float r = glm::radians(degrees);
    const float c = std::cos(r), s = std::sin(r);
    glm::mat3 m(1.0f);
    m[0] = glm::vec3(c, s, 0.0f);
    m[1] = glm::vec3(-s, c, 0.0f);
    return m;
}
glm::mat3 scale(glm::vec2 s) {
    glm::mat3 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    return m;
}
std::array<glm::vec2, 4> corners(const glm::mat3& m, const UiRect& r) {
    return {apply(m, {r.x, r.y}), apply(m, {r.xMax(), r.y}), apply(m, {r.xMax(), r.yMax()}),
            apply(m, {r.x, r.yMax()})};
}
UiRect bounds(const std::array<glm::vec2, 4>& pts) {
    glm::vec2 lo = pts[0], hi = pts[0];
    for (const auto& p : pts) lo = glm::min(lo, p), hi = glm::max(hi, p);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}
}  // namespace ui2d

// The size shrinks by the shift and the pivot moves by its (1 - pivot) share, which cancels out in
// offsetMax(). With pivot 0.5, size 100 and position 0, setting -30 gives shift 20, size 80 and
// position 10, so offsetMax() stays at 50.
void RectTransform::setOffsetMin(glm::vec2 v) {
    const glm::vec2 shift = v - offsetMin();
    sizeDelta_ -= shift;
    anchoredPosition_ += shift * (glm::vec2(1.0f) - pivot_);
}

void RectTransform::setOffsetMax(glm::vec2 v) {
    const glm::vec2 shift = v - offsetMax();
    sizeDelta_ += shift;
    anchoredPosition_ += shift * pivot_;
}

void RectTransform::stretchToParent() {
    anchorMin_ = {0.0f, 0.0f};
    anchorMax_ = {1.0f, 1.0f};
    anchoredPosition_ = {0.0f, 0.0f};
    sizeDelta_ = {0.0f, 0.0f};
}

void RectTransform::setSizeWithCurrentAnchors(int axis, float size) {
    const RectTransform* p = parentRect();
    const glm::vec2 parentSize = p ? p->rect().size() : glm::vec2(0.0f);
    // Solves rectIn for sizeDelta: in a parent 400 wide with anchors 0 and 1, a size of 300 stores
    // -100. With the anchors apart, the size still follows later changes of the parent.
    sizeDelta_[axis] = size - parentSize[axis] * (anchorMax_[axis] - anchorMin_[axis]);
}

glm::vec3 RectTransform::localScale() const {
    return transform().localScale();
}
void RectTransform::setLocalScale(glm::vec3 s) {
    transform().setLocalScale(s);
}

float RectTransform::rotationZ() const {
    // Read straight from the quaternion: UI only ever turns about z.
    const glm::quat q = transform().localRotation();
    // Doubling the half angle gives a range of -360 to 360, so q and -q, which are the same turn,
    // read 360 degrees apart.
    return glm::degrees(2.0f * std::atan2(q.z, q.w));
}

void RectTransform::setRotationZ(float degrees) {
    const float h = glm::radians(degrees) * 0.5f;
    // Replaces the whole local rotation, so any turn about x or y is dropped.
    transform().setLocalRotation(glm::quat(std::cos(h), 0.0f, 0.0f, std::sin(h)));
}

RectTransform* RectTransform::parentRect() const {
    if (gameObject().GetComponent<Canvas>() && !Canvas::isNested(gameObject())) return nullptr;
    for (GameObject* p = gameObject().parentObject(); p; p = p->parentObject())
        if (auto* rt = p->GetComponent<RectTransform>()) return rt;
    return nullptr;
}

UiRect RectTransform::rectIn(const UiRect& parent) const {
    const glm::vec2 size = (anchorMax_ - anchorMin_) * parent.size() + sizeDelta_;
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// With a parent spanning -200 to 200, anchors 0 and 1, pivot 0.5 and position 10, the result is
// -200 + 0.5 * 400 + 10 = 10.
glm::vec2 RectTransform::pivotIn(const UiRect& parent) const {
    const glm::vec2 anchorRef = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    return parent.min() + anchorRef * parent.size() + anchoredPosition_;
}

glm::mat3 RectTransform::localToParent(const UiRect& parent) const {
    const glm::vec3 s = localScale();
    // Applied right to left: scale and rotation come before the move, while the pivot is still the
    // origin.
    return ui2d::translate(pivotIn(parent)) * ui2d::rotate(rotationZ()) * ui2d::scale({s.x, s.y});
}

namespace {
// A canvas root's own space: its rectangle covers the canvas, pivot in the middle.
UiRect canvasRootRect(const Canvas& c) {
    const glm::vec2 s = c.size();
    return {-0.5f * s.x, -0.5f * s.y, s.x, s.y};
}
}  // namespace

UiRect RectTransform::rect() const {
    if (auto* c = gameObject().GetComponent<Canvas>(); c && !Canvas::isNested(gameObject()))
        return canvasRootRect(*c);
    const RectTransform* p = parentRect();
    return rectIn(p ? p->rect() : UiRect{});
}

glm::vec2 RectTransform::pivotInParent() const {
    const RectTransform* p = parentRect();
    return pivotIn(p ? p->rect() : UiRect{});
}

glm::mat3 RectTransform::localToCanvas() const {
    // Ends the recursion. The root's space is centred, so adding half its size puts the lower-left
    // corner at 0, 0.
    if (auto* c = gameObject().GetComponent<Canvas>(); c && !Canvas::isNested(gameObject()))
        return ui2d::translate(c->size() * 0.5f);
    const RectTransform* p = parentRect();
    if (!p) return localToParent(UiRect{});
    return p->localToCanvas() * localToParent(p->rect());
}

std::array<glm::vec2, 4> RectTransform::canvasCorners() const {
    return ui2d::corners(localToCanvas(), rect());
}

UiRect RectTransform::canvasBounds() const {
    return ui2d::bounds(canvasCorners());
}

std::array<glm::vec2, 4> RectTransform::screenCorners() const {
    const Canvas* c = rootCanvas();
    const float k = c ? c->scaleFactor() : 1.0f;
    auto pts = canvasCorners();
    for (auto& p : pts) p *= k;
    return pts;
}

UiRect RectTransform::screenBounds() const {
    return ui2d::bounds(screenCorners());
}

bool RectTransform::containsScreenPoint(glm::vec2 pixels) const {
    const Canvas* c = rootCanvas();
    const float k = c ? c->scaleFactor() : 1.0f;
    const glm::mat3 m = ui2d::scale({k, k}) * localToCanvas();
    // A scale of zero leaves no inverse, so such an element is never hit.
    if (std::abs(glm::determinant(m)) < 1e-12f) return false;
    return rect().contains(ui2d::apply(glm::inverse(m), pixels));
}

Canvas* RectTransform::rootCanvas() const {
    // The walk goes on after a match, so the outermost canvas wins over nested ones.
    Canvas* found = nullptr;
    for (GameObject* go = &gameObject(); go; go = go->parentObject())
        if (auto* c = go->GetComponent<Canvas>()) found = c;
    return found;
}

}  // namespace engine
