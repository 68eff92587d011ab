#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Graphic;
class RectTransform;

// One finger as the UI sees it, positions in screen pixels (y up).
struct PointerEvent {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 pressPosition{0.0f};
    glm::vec2 delta{0.0f};
};

// An element that takes taps in its rectangle. The UI hands a finger that
// began on it to the nearest target at or above the element that was hit.
class PointerTarget : public Component {
public:
    virtual bool isInteractable() const { return true; }
    // Drags that start on this element or its children move it (scroll lists).
    virtual bool handlesDrag() const { return false; }
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    // Down and up on the same target without a drag.
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onEndDrag(const PointerEvent&) {}

    bool isPressed() const { return pressCount_ > 0; }

private:
    friend class UiSystem;
    int pressCount_ = 0;
};

// A widget with an interactable switch and a tinted target graphic.
class Selectable : public PointerTarget {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    UiColor normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    UiColor pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    UiColor disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool isInteractable() const override { return interactable; }
    // Tint for the target graphic in the current state.
    UiColor tint(bool groupsInteractable) const;
};

class Button : public Selectable {
public:
    UiEvent<> onClick;
    void onPointerClick(const PointerEvent&) override { onClick.Invoke(); }
    // What a tap does, for code and tests; ignored when not interactable.
    void click();
};

class ToggleGroup;

class Toggle : public Selectable {
public:
    // Shown while on (its component is enabled and disabled).
    Ref<Graphic> graphic;
    UiEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);
    ToggleGroup* group() const { return group_.get(); }
    void setGroup(ToggleGroup* g);

    void onPointerClick(const PointerEvent&) override;
    void Start() override { applyGraphic(); }

private:
    void applyGraphic();
    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

// At most one toggle of the group is on; with allowSwitchOff false, tapping
// the one that is on keeps it on.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    std::vector<Toggle*> toggles() const;
    Toggle* activeToggle() const;

private:
    friend class Toggle;
    std::vector<Ref<Toggle>> members_;
};

// A scrolling list: the element is the viewport, `content` (a child) moves
// with drags and stays clamped so the content covers the viewport (or sits
// at the top-left when it is smaller). No inertia: the list stops with the finger.
class ScrollList : public PointerTarget {
public:
    Ref<RectTransform> content;
    bool horizontal = false;
    bool vertical = true;
    bool clipContent = true;
    UiEvent<glm::vec2> onValueChanged;  // the normalized position

    bool handlesDrag() const override { return true; }
    void onBeginDrag(const PointerEvent& e) override { onDrag(e); }
    void onDrag(const PointerEvent& e) override;

    // Moves the content by a delta in screen pixels, then clamps.
    void scrollBy(glm::vec2 pixels);
    void clampContent();
    // 1 at the top, 0 at the bottom; 1 when nothing scrolls.
    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);
    // 0 at the left, 1 at the right.
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float v);

private:
    struct Extents {
        glm::vec2 contentMin, contentMax, viewMin, viewMax;
    };
    bool extents(Extents& out) const;
};

class Text;

// A one-line text field. A tap focuses it; while focused the window's text
// input goes to it (UiSystem::typeText / eraseBackward).
class InputField : public Selectable {
public:
    enum class ContentType { Standard, Digits, IntegerNumber, Alphanumeric, Name, Password };

    Ref<Text> textComponent;
    Ref<Text> placeholder;   // shown while the text is empty
    int characterLimit = 0;  // code points; 0 is no limit
    ContentType contentType = ContentType::Standard;
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // Filters by content type and cuts to the limit, like typing would.
    void setText(std::string_view t);
    bool isFocused() const { return focused_; }
    void activate();
    void deactivate();
    // Appends what the filter lets through, up to the limit.
    void typeText(std::string_view utf8);
    void backspace();

    void onPointerClick(const PointerEvent&) override;
    void Start() override { refreshDisplay(); }

    // Whether one code point may be typed at this position.
    bool accepts(char32_t cp, size_t position) const;

private:
    friend class UiSystem;
    void refreshDisplay();
    std::string filter(std::string_view in, size_t startLength) const;
    std::string text_;
    bool focused_ = false;
};

}  // namespace engine
