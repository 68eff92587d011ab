/*
 * Builds UI objects in code, each an object with a RectTransform plus the components its kind
 * needs. makeElement creates and places the object, makeImage and makeText add a graphic to it,
 * and makeButton combines those two. The makers return raw pointers to the new object or
 * component, so callers can adjust it further.
 */
#include "engine/ui/UiBuild.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void UiPlace::applyTo(RectTransform& rt) const {
    rt.setAnchors(anchorMin, anchorMax);
    rt.setPivot(pivot);
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(position);
}

namespace ui {

GameObject* makeCanvas(const std::string& name, int sortingOrder) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<RectTransform>();
    go->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return go;
}

GameObject* makeElement(GameObject* parent, const std::string& name, const UiPlace& place) {
    // A null parent is allowed: the object is then created with no parent transform.
    GameObject* go = GameObject::Create(name, parent ? &parent->transform() : nullptr);
    place.applyTo(*go->AddComponent<RectTransform>());
    return go;
}

RectTransform* rectOf(GameObject* go) {
    return go ? go->GetComponent<RectTransform>() : nullptr;
}

Image* makeImage(GameObject* parent, const std::string& name, const UiPlace& place, UiColor color,
                 bool raycastTarget) {
    Image* img = makeElement(parent, name, place)->AddComponent<Image>();
    img->color = color;
    img->raycastTarget = raycastTarget;
    return img;
}

Text* makeText(GameObject* parent, const std::string& name, const UiPlace& place,
               const std::string& text, int fontSize, TextAnchor alignment, UiColor color) {
    Text* t = makeElement(parent, name, place)->AddComponent<Text>();
    t->setText(text);
    t->fontSize = fontSize;
    t->alignment = alignment;
    t->color = color;
    return t;
}

Button* makeButton(GameObject* parent, const std::string& name, const UiPlace& place, UiColor color,
                   const std::string& caption, int fontSize, UiColor captionColor) {
    // The background is the raycast target, so it is the part of the button that pointer hits land
    // on.
    Image* bg = makeImage(parent, name, place, color, true);
    Button* b = bg->gameObject().AddComponent<Button>();
    b->targetGraphic = bg;
    // The caption fills the button less 16 units at each side and 8 at top and bottom: stretch()
    // turns these offsets into position (0, 0) and size (-32, -16).
    makeText(&bg->gameObject(), name + "Text", UiPlace::stretch({16, 8}, {-16, -8}), caption,
             fontSize, TextAnchor::MiddleCenter, captionColor);
    return b;
}

}  // namespace ui
}  // namespace engine
