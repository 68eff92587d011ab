/*
 * Turns the screen size into a scale between pixels and canvas units, and adds or removes the
 * canvas in the UI system as the component comes and goes. The scale is worked out anew at each
 * call, so a resized screen or an edited field counts at once.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

float Canvas::scaleFactorFor(glm::vec2 screen) const {
    const float rx = referenceResolution.x > 0.0f ? screen.x / referenceResolution.x : 1.0f;
    const float ry = referenceResolution.y > 0.0f ? screen.y / referenceResolution.y : 1.0f;
    float k = 1.0f;
    switch (scaleMode) {
        case ScaleMode::Expand:
            k = std::min(rx, ry);
            break;
        case ScaleMode::Shrink:
            k = std::max(rx, ry);
            break;
        case ScaleMode::MatchWidthOrHeight: {
            const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
            // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at an even match give 1,
            // where a plain average would give 1.25.
            k = std::exp2(std::log2(rx) * (1.0f - m) + std::log2(ry) * m);
            break;
        }
    }
    // A screen side of 0 can lead to 0 or NaN here; falling back to 1 keeps divisions by the scale
    // finite.
    return k > 0.0f && std::isfinite(k) ? k : 1.0f;
}

float Canvas::scaleFactor() const {
    return scaleFactorFor(
        {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
}

glm::vec2 Canvas::size() const {
    return glm::vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())) /
           scaleFactor();
}

void Canvas::Awake() {
    if (!gameObject().GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
    UiSystem::get().addCanvas(*this);
}

void Canvas::OnDestroy() {
    if (UiSystem* ui = UiSystem::existing()) ui->removeCanvas(*this);
}

bool Canvas::isNested(const GameObject& go) {
    // Starts at the parent, so a canvas does not count as nested in itself.
    for (const GameObject* p = go.parentObject(); p; p = p->parentObject())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

}  // namespace engine
