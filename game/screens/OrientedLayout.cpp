/*
 * Keeps each part's upright place beside its lying one and writes one set or the other when the
 * orientation changes.
 */
#include "game/screens/OrientedLayout.h"

#include "engine/core/GameObject.h"
#include "engine/ui/OrientationFrame.h"

OrientedLayout::OrientedLayout(engine::GameObject& root,
                               std::initializer_list<std::pair<const char*, Lying>> places) {
    for (const auto& [name, place] : places)
        if (engine::Transform* t = root.transform().Find(name))
            lying(t->gameObject().GetComponent<engine::RectTransform>(), place);
}

void OrientedLayout::lying(engine::RectTransform* rt, Lying place) {
    if (!rt) return;
    // The upright values are read here, so a part must already stand in its upright place when it
    // is added. Its x scale is used for both axes.
    entries_.push_back(
        {rt, rt->anchoredPosition(), rt->sizeDelta(), rt->localScale().x, std::move(place)});
}

void OrientedLayout::apply(bool landscape) const {
    for (const Entry& e : entries_) {
        if (!e.rt) continue;
        const glm::vec2 pos = landscape ? e.lyingPlace.position : e.uprightPosition;
        const glm::vec2 size =
            landscape ? e.lyingPlace.size.value_or(e.uprightSize) : e.uprightSize;
        const float s = landscape ? e.lyingPlace.scale : e.uprightScale;
        e.rt->setAnchoredPosition(pos);
        e.rt->setSizeDelta(size);
        e.rt->setLocalScale({s, s, 1.0f});
    }
}

void OrientedLayout::follow(engine::OrientationFrame& frame) const {
    // Parts added after this call don't reach the callback, and a callback set on the frame before
    // is replaced.
    frame.onOrientation = [copy = *this](bool landscape) { copy.apply(landscape); };
}
