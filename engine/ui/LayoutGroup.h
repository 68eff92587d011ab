#pragma once

#include "engine/core/Component.h"

namespace engine {

// Sizes a child asks for in a layout group; negative means "use my size".
class LayoutElement : public Component {
public:
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
    bool ignoreLayout = false;
};

// Stacks the active children top to bottom (or left to right) in sibling
// order. The UI's layout pass applies it every frame before taps and
// drawing; apply() does it at once for code that reads positions right away.
class LayoutGroup : public Component {
public:
    enum class Axis { Vertical, Horizontal };
    Axis axis = Axis::Vertical;
    float spacing = 0.0f;
    float paddingLeft = 0.0f, paddingRight = 0.0f, paddingTop = 0.0f, paddingBottom = 0.0f;
    // Stretch children across the other axis (inside the padding).
    bool stretchCross = false;
    // Grow or shrink this element along the axis to fit the children (a list's content).
    bool fitContent = false;

    void apply();
};

}  // namespace engine
