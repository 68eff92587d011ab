/*
 * Stacks child elements by moving a cursor from the leading padding along one axis and writing
 * each child's anchors, size and position from it. Children are pinned to the top or left edge, so
 * their places do not depend on the group's own length, which can therefore be set last.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void LayoutGroup::apply() {
    RectTransform* self = gameObject().GetComponent<RectTransform>();
    if (!self) return;
    const bool vertical = axis == Axis::Vertical;
    const int a = vertical ? 1 : 0;  // the stacking axis
    const int c = 1 - a;             // the cross axis
    float cursor = vertical ? paddingTop : paddingLeft;
    int placed = 0;
    for (const auto& child : gameObject().children()) {
        if (!child->activeSelf() || child->isDestroying()) continue;
        RectTransform* rt = child->GetComponent<RectTransform>();
        if (!rt) continue;
        const LayoutElement* le = child->GetComponent<LayoutElement>();
        if (le && le->ignoreLayout) continue;
        // Spacing is added only between placed children, so inactive or ignored ones leave no gap.
        if (placed++ > 0) cursor += spacing;

        glm::vec2 size = rt->sizeDelta();
        if (le && le->preferredWidth >= 0.0f) size.x = le->preferredWidth;
        if (le && le->preferredHeight >= 0.0f) size.y = le->preferredHeight;
        const glm::vec2 pivot = rt->pivot();

        glm::vec2 amin(0.0f), amax(0.0f);
        // Along the axis: from the top (vertical) or the left (horizontal).
        amin[a] = amax[a] = vertical ? 1.0f : 0.0f;
        glm::vec2 pos(0.0f), delta(0.0f);
        delta[a] = size[a];
        // The position is that of the pivot, and y grows upwards. With top padding 10, spacing 5
        // and two children 100 high with centred pivots, they land at -60 and -165.
        pos[a] = vertical ? -(cursor + (1.0f - pivot.y) * size.y) : cursor + pivot.x * size.x;
        const float crossLo = vertical ? paddingLeft : paddingBottom;
        const float crossHi = vertical ? paddingRight : paddingTop;
        if (stretchCross) {
            amin[c] = 0.0f, amax[c] = 1.0f;
            // With stretched anchors the size is relative to the parent: paddings of 20 and 40
            // give -60, so a 300-unit parent leaves 240.
            delta[c] = -(crossLo + crossHi);
            // With stretched anchors the pivot sits at its fraction of the inner span.
            pos[c] = crossLo * (1.0f - pivot[c]) - crossHi * pivot[c];
        } else {
            // Unstretched children keep their size and sit at the left edge of a column or hang
            // from the top of a row.
            amin[c] = amax[c] = vertical ? 0.0f : 1.0f;
            delta[c] = size[c];
            pos[c] = vertical ? crossLo + pivot.x * size.x : -(crossHi + (1.0f - pivot.y) * size.y);
        }
        rt->setAnchors(amin, amax);
        rt->setSizeDelta(delta);
        rt->setAnchoredPosition(pos);
        cursor += size[a];
    }
    cursor += vertical ? paddingBottom : paddingRight;
    // A group with no placed children shrinks to its two paddings.
    if (fitContent) self->setSizeWithCurrentAnchors(a, cursor);
}

}  // namespace engine
