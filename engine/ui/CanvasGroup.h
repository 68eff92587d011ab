#pragma once

#include "engine/core/Component.h"

namespace engine {

// Fades and gates a whole subtree: alpha multiplies every colour below, a
// group that is not interactable disables its widgets (they still block
// taps), and one that does not block raycasts lets taps through its subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Clips what lies below to this element's rectangle (the scroll list's viewport).
class RectMask : public Component {};

}  // namespace engine
