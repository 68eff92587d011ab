#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

class GameObject;
class Transform;

// Where an element sits in its parent, for building templates in code.
struct UiPlace {
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 size{100.0f, 100.0f};

    // Anchored at one point of the parent (0..1 each way), pivot at the same point.
    static UiPlace at(glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
        return {anchor, anchor, anchor, position, size};
    }
    static UiPlace center(glm::vec2 position, glm::vec2 size) {
        return at({0.5f, 0.5f}, position, size);
    }
    // Stretched over the parent, corners moved in by the offsets.
    static UiPlace stretch(glm::vec2 offsetMin = {0.0f, 0.0f}, glm::vec2 offsetMax = {0.0f, 0.0f}) {
        return {{0.0f, 0.0f},
                {1.0f, 1.0f},
                {0.5f, 0.5f},
                (offsetMin + offsetMax) * 0.5f,
                offsetMax - offsetMin};
    }
    void applyTo(RectTransform& rt) const;
};

namespace ui {
// A root object with a Canvas (named "Canvas" by default: screens look it up by name).
GameObject* makeCanvas(const std::string& name = "Canvas", int sortingOrder = 0);
// A UI element (an object with a RectTransform) under `parent`.
GameObject* makeElement(GameObject* parent, const std::string& name, const UiPlace& place);
RectTransform* rectOf(GameObject* go);
Image* makeImage(GameObject* parent, const std::string& name, const UiPlace& place, UiColor color,
                 bool raycastTarget = false);
Text* makeText(GameObject* parent, const std::string& name, const UiPlace& place,
               const std::string& text, int fontSize,
               TextAnchor alignment = TextAnchor::MiddleCenter,
               UiColor color = {1.0f, 1.0f, 1.0f, 1.0f});
// A button with a background image and a caption child named `name` + "Text".
Button* makeButton(GameObject* parent, const std::string& name, const UiPlace& place, UiColor color,
                   const std::string& caption, int fontSize, UiColor captionColor = {1, 1, 1, 1});
}  // namespace ui

}  // namespace engine
