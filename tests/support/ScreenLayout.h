#pragma once

// Where UI parts fall on the screen, for tests of a screen's layout.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace velimo_test {

// The screen bounds of the object called `name`.
inline engine::UiRect boundsOf(const char* name) {
    engine::GameObject* go = engine::GameObject::Find(name);
    EXPECT_NE(go, nullptr) << name;
    return go ? go->GetComponent<engine::RectTransform>()->screenBounds() : engine::UiRect{};
}

// A centred text's drawn extent: its box narrowed to its line's width.
inline engine::UiRect inkOf(const char* name) {
    engine::GameObject* go = engine::GameObject::Find(name);
    EXPECT_NE(go, nullptr) << name;
    if (!go) return {};
    const auto* text = go->GetComponent<engine::Text>();
    const auto* rt = go->GetComponent<engine::RectTransform>();
    engine::UiRect r = rt->screenBounds();
    const float box = rt->rect().width;
    if (!text || box <= 0.0f) return r;
    const float ink = std::min(text->preferredWidth(), box) * r.width / box;
    r.x += (r.width - ink) * 0.5f;
    r.width = ink;
    return r;
}

inline bool apart(const engine::UiRect& a, const engine::UiRect& b) {
    return a.xMax() <= b.x || b.xMax() <= a.x || a.yMax() <= b.y || b.yMax() <= a.y;
}

inline bool within(const engine::UiRect& inner, const engine::UiRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.xMax() <= outer.xMax() &&
           inner.yMax() <= outer.yMax();
}

// Screen pixels per reference unit for a frame that fits the 1080 x 1920
// reference turned to a screen of `size`.
inline float pixelsPerUnit(glm::ivec2 size) {
    const float lo = static_cast<float>(std::min(size.x, size.y));
    const float hi = static_cast<float>(std::max(size.x, size.y));
    return std::min(lo / 1080.0f, hi / 1920.0f);
}

struct ScreenPart {
    std::string name;
    engine::UiRect r;
};

// Every part inside `screen` and none over another, but for the pairs
// `mayTouch` allows (asked with the parts in list order).
inline void expectOnScreenAndApart(
    const std::vector<ScreenPart>& parts, glm::ivec2 screen,
    const std::function<bool(const std::string&, const std::string&)>& mayTouch = {}) {
    const std::string at = std::to_string(screen.x) + "x" + std::to_string(screen.y);
    const engine::UiRect whole{0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)};
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(within(parts[i].r, whole)) << parts[i].name << " leaves the screen at " << at;
        for (size_t j = i + 1; j < parts.size(); ++j) {
            if (mayTouch && mayTouch(parts[i].name, parts[j].name)) continue;
            EXPECT_TRUE(apart(parts[i].r, parts[j].r))
                << parts[i].name << " over " << parts[j].name << " at " << at;
        }
    }
}

}  // namespace velimo_test
