#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// An axis-aligned rectangle: x, y is the lower-left corner (y up).
struct UiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    bool contains(glm::vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    bool operator==(const UiRect&) const = default;
};

// A list of handlers, as buttons and fields expose them. Handlers may add or
// remove handlers, or destroy the widget, while the event runs.
template <class... Args>
class UiEvent {
public:
    using Handler = std::function<void(Args...)>;
    void AddListener(Handler h) { handlers_.push_back(std::move(h)); }
    void RemoveAllListeners() { handlers_.clear(); }
    size_t listenerCount() const { return handlers_.size(); }
    void Invoke(Args... args) const {
        const auto copy = handlers_;
        for (const auto& h : copy)
            if (h) h(args...);
    }

private:
    std::vector<Handler> handlers_;
};

// Colours are linear RGBA in [0, 1].
using UiColor = glm::vec4;

}  // namespace engine
