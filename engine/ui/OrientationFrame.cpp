/*
 * Fits an element over its parent in units taken from the canvas's reference, turned to match the
 * screen. fitOver() derives the orientation and scale, and place() applies them at Awake and on
 * every Update, so a rotated or resized screen is followed without an event.
 */
#include "engine/ui/OrientationFrame.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool OrientationFrame::fitOver(const RectTransform& parent, Fit& out) {
    const Canvas* canvas = parent.rootCanvas();
    if (!canvas) return false;
    const glm::vec2 screen(static_cast<float>(Screen::width()),
                           static_cast<float>(Screen::height()));
    const glm::vec2 ref = canvas->referenceResolution;
    if (screen.x <= 0.0f || screen.y <= 0.0f || ref.x <= 0.0f || ref.y <= 0.0f) return false;
    // A square screen counts as upright.
    const bool lying = screen.x > screen.y;
    const glm::vec2 turned = lying ? glm::vec2(std::max(ref.x, ref.y), std::min(ref.x, ref.y))
                                   : glm::vec2(std::min(ref.x, ref.y), std::max(ref.x, ref.y));
    // Screen pixels per frame unit, over pixels per parent unit.
    const float pixels = std::min(screen.x / turned.x, screen.y / turned.y);
    out.landscape = lying;
    // Dividing out the canvas's scale leaves only the extra scale. A 1920 x 1080 screen with a
    // 1080 x 1920 reference gives 1 pixel per frame unit over 0.5625 on an Expand canvas, so about
    // 1.78.
    out.scale = pixels / canvas->scaleFactor();
    return true;
}

void OrientationFrame::place() {
    RectTransform* rt = gameObject().GetComponent<RectTransform>();
    if (!rt) return;
    const RectTransform* parent = rt->parentRect();
    Fit fit;
    if (!parent || !fitOver(*parent, fit)) return;
    const bool lying = fit.landscape;
    const float k = fit.scale;
    const glm::vec2 parentSize(parent->rect().width, parent->rect().height);
    rt->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->setPivot({0.5f, 0.5f});
    rt->setAnchoredPosition({0.0f, 0.0f});
    // Size divided by k and scale multiplied by k cancel out, so the element still covers the
    // parent exactly.
    rt->setSizeDelta(parentSize / k);
    rt->setLocalScale({k, k, 1.0f});
    scale_ = k;
    const bool changed = lying != landscape_;
    landscape_ = lying;
    // reported_ stays false until a callback exists, so one attached after Awake still hears the
    // orientation at the next Update. It is set before the call, so a place() from inside the
    // callback does not report again.
    if ((changed || !reported_) && onOrientation) {
        reported_ = true;
        onOrientation(lying);
    }
}

}  // namespace engine
