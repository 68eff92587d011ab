#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class GameObject;
class OrientationFrame;
}  // namespace engine

// The places of a screen's parts that differ when the screen lies. Each part
// is built for the upright screen; `lying` records where it goes instead, and
// `apply` moves the parts between the two, so upright stays as built.
class OrientedLayout {
public:
    struct Lying {
        Lying(glm::vec2 at, std::optional<glm::vec2> sized = {}, float scaled = 1.0f)
            : position(at), size(sized), scale(scaled) {}
        glm::vec2 position;
        std::optional<glm::vec2> size;  // the upright size when unset
        float scale;
    };

    OrientedLayout() = default;
    // The children of `root` by name, each with its lying place.
    OrientedLayout(engine::GameObject& root,
                   std::initializer_list<std::pair<const char*, Lying>> places);

    void lying(engine::RectTransform* rt, Lying place);
    void apply(bool landscape) const;
    // Calls `apply` (on a copy of the layout as it is now) whenever `frame`
    // reports its orientation.
    void follow(engine::OrientationFrame& frame) const;

private:
    struct Entry {
        engine::Ref<engine::RectTransform> rt;
        glm::vec2 uprightPosition, uprightSize;
        float uprightScale;
        Lying lyingPlace;
    };
    std::vector<Entry> entries_;
};
