/*
 * Implements what widgets do once a tap, drag or typed text reaches them: tinting, button clicks,
 * toggles in groups, scrolling and one-line text entry. Each widget keeps its own state, pushes it
 * to the graphic, content or text it refers to, then invokes its event, so listeners see the
 * display already updated. Toggles and groups refer to each other, and setGroup keeps both sides
 * in step. Scrolling always measures content and viewport in the viewport's units before moving
 * anything. Text passes through one filter whether it is set by code or typed, and focus is
 * requested from UiSystem.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiSystem.h"

namespace engine {

// Disabled wins over pressed, so a widget switched off under a finger shows the disabled colour at
// once.
UiColor Selectable::tint(bool groupsInteractable) const {
    if (!interactable || !groupsInteractable) return disabledColor;
    return isPressed() ? pressedColor : normalColor;
}

void Button::click() {
    if (interactable && isActiveAndEnabled()) onClick.Invoke();
}

// --- toggles -------------------------------------------------------------------

void Toggle::applyGraphic() {
    if (Graphic* g = graphic.get()) g->setEnabled(isOn_);
}

// Leaves the rest of the group alone: other toggles that are on stay on.
void Toggle::setIsOnWithoutNotify(bool on) {
    isOn_ = on;
    applyGraphic();
}

void Toggle::setIsOn(bool on) {
    // Setting the same value again raises no event.
    if (on == isOn_) return;
    if (on && group_) {
        // The others go off first, so their listeners run while this toggle still reads as off.
        // toggles() returns a separate list, so a listener that changes the membership does not
        // disturb this loop.
        for (Toggle* t : group_->toggles())
            if (t != this && t->isOn_) t->setIsOn(false);
    }
    isOn_ = on;
    applyGraphic();
    onValueChanged.Invoke(on);
}

// Leaves the old group, dropping references to destroyed toggles on the way, then joins the new
// one; null only leaves. Joining does not switch other members off, even if this toggle is on.
void Toggle::setGroup(ToggleGroup* g) {
    if (group_ == g) return;
    if (ToggleGroup* old = group_.get())
        std::erase_if(old->members_, [this](const Ref<Toggle>& r) { return !r || r == this; });
    group_ = g;
    if (g) g->members_.push_back(this);
}

void Toggle::onPointerClick(const PointerEvent&) {
    // Only taps obey allowSwitchOff; setIsOn(false) from code can still leave the group with
    // nothing on.
    if (isOn_ && group_ && !group_->allowSwitchOff) return;
    setIsOn(!isOn_);
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const auto& r : members_)
        if (Toggle* t = r.get(); t && t->group() == this) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::activeToggle() const {
    for (Toggle* t : toggles())
        if (t->isOn()) return t;
    return nullptr;
}

// --- scroll list -----------------------------------------------------------------

bool ScrollList::extents(Extents& e) const {
    RectTransform* c = content.get();
    RectTransform* view = gameObject().GetComponent<RectTransform>();
    if (!c || !view) return false;
    const UiRect viewRect = view->rect();
    // The content's rectangle in the viewport's space (content is a child).
    const RectTransform* cp = c->parentRect();
    const UiRect parentRect = cp ? cp->rect() : viewRect;
    const UiRect r = c->rectIn(parentRect);
    const glm::vec3 s = c->localScale();
    const glm::vec2 pivot = c->pivotIn(parentRect);
    // r is relative to the pivot, so scaling it is a plain multiplication. A negative scale swaps
    // the two corners, hence the min and max below.
    const glm::vec2 a = pivot + r.min() * glm::vec2(s.x, s.y);
    const glm::vec2 b = pivot + r.max() * glm::vec2(s.x, s.y);
    e = {glm::min(a, b), glm::max(a, b), viewRect.min(), viewRect.max()};
    return true;
}

// Moves the content without raising onValueChanged. For a viewport from -50 to 50 and content from
// -120 to 30, the top edge is 20 short, so the content shifts up by 20 to -100..50. An axis that
// is switched off is not touched.
void ScrollList::clampContent() {
    Extents e;
    if (!extents(e)) return;
    glm::vec2 shift(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        if (axis == 0 ? !horizontal : !vertical) continue;
        const float contentSize = e.contentMax[axis] - e.contentMin[axis];
        const float viewSize = e.viewMax[axis] - e.viewMin[axis];
        if (contentSize <= viewSize) {
            // Too small to scroll: top-aligned vertically, left-aligned horizontally.
            shift[axis] =
                axis == 1 ? e.viewMax[1] - e.contentMax[1] : e.viewMin[0] - e.contentMin[0];
        } else if (e.contentMax[axis] < e.viewMax[axis]) {
            shift[axis] = e.viewMax[axis] - e.contentMax[axis];
        } else if (e.contentMin[axis] > e.viewMin[axis]) {
            shift[axis] = e.viewMin[axis] - e.contentMin[axis];
        }
    }
    if (shift != glm::vec2(0.0f)) content->setAnchoredPosition(content->anchoredPosition() + shift);
}

void ScrollList::scrollBy(glm::vec2 pixels) {
    RectTransform* c = content.get();
    RectTransform* view = gameObject().GetComponent<RectTransform>();
    if (!c || !view) return;
    const Canvas* canvas = view->rootCanvas();
    const float k = canvas ? canvas->scaleFactor() : 1.0f;
    // Screen pixels to the viewport's own units (undoing scale and rotation above).
    const glm::mat3 m = view->localToCanvas();
    // A delta has no position, so the matrix's translation is left out. With a canvas scale of 2
    // and no other scaling, 20 pixels become 10 units.
    const glm::mat2 linear(glm::vec2(m[0]) * k, glm::vec2(m[1]) * k);
    if (std::abs(glm::determinant(linear)) < 1e-12f) return;
    glm::vec2 d = glm::inverse(linear) * pixels;
    if (!horizontal) d.x = 0.0f;
    if (!vertical) d.y = 0.0f;
    const glm::vec2 before = c->anchoredPosition();
    c->setAnchoredPosition(before + d);
    clampContent();
    // Compared after clamping, so dragging against the end of the list raises no event.
    if (c->anchoredPosition() != before)
        onValueChanged.Invoke({horizontalNormalizedPosition(), verticalNormalizedPosition()});
}

void ScrollList::onDrag(const PointerEvent& e) {
    scrollBy(e.delta);
}

float ScrollList::verticalNormalizedPosition() const {
    Extents e;
    if (!extents(e)) return 1.0f;
    const float range = (e.contentMax.y - e.contentMin.y) - (e.viewMax.y - e.viewMin.y);
    if (range <= 0.0f) return 1.0f;
    // Measures how far the content's top lies above the viewport's. Content 300 high in a view of
    // 100 has a range of 200; a top 50 above gives 1 - 50 / 200 = 0.75.
    return std::clamp(1.0f - (e.contentMax.y - e.viewMax.y) / range, 0.0f, 1.0f);
}

// Inverse of the getter: 0.75 with a range of 200 puts the top 50 above the viewport's. It raises
// no event, and content that fits is only aligned.
void ScrollList::setVerticalNormalizedPosition(float v) {
    Extents e;
    if (!extents(e)) return;
    const float range = (e.contentMax.y - e.contentMin.y) - (e.viewMax.y - e.viewMin.y);
    if (range <= 0.0f) return clampContent();
    const float wantTop = e.viewMax.y + (1.0f - std::clamp(v, 0.0f, 1.0f)) * range;
    content->setAnchoredPosition(content->anchoredPosition() +
                                 glm::vec2(0.0f, wantTop - e.contentMax.y));
}

float ScrollList::horizontalNormalizedPosition() const {
    Extents e;
    if (!extents(e)) return 0.0f;
    const float range = (e.contentMax.x - e.contentMin.x) - (e.viewMax.x - e.viewMin.x);
    if (range <= 0.0f) return 0.0f;
    return std::clamp((e.viewMin.x - e.contentMin.x) / range, 0.0f, 1.0f);
}

void ScrollList::setHorizontalNormalizedPosition(float v) {
    Extents e;
    if (!extents(e)) return;
    const float range = (e.contentMax.x - e.contentMin.x) - (e.viewMax.x - e.viewMin.x);
    if (range <= 0.0f) return clampContent();
    // Scrolling right moves the content left, so the left edge goes below the viewport's minimum
    // by v times the range.
    const float wantMin = e.viewMin.x - std::clamp(v, 0.0f, 1.0f) * range;
    content->setAnchoredPosition(content->anchoredPosition() +
                                 glm::vec2(wantMin - e.contentMin.x, 0.0f));
}

// --- input field -------------------------------------------------------------------

namespace {
bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
// Latin letters, Turkish ones included; anything past Latin-1 punctuation counts.
bool isLetter(char32_t c) {
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented
    // letters.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
}  // namespace

bool InputField::accepts(char32_t c, size_t position) const {
    if (c < 0x20 || c == 0x7F) return false;  // one line, no control characters
    switch (contentType) {
        case ContentType::Standard:
        case ContentType::Password:
            return true;
        case ContentType::Digits:
            return isDigit(c);
        case ContentType::IntegerNumber:
            return isDigit(c) || (c == U'-' && position == 0);
        case ContentType::Alphanumeric:
            return isDigit(c) || isLetter(c);
        case ContentType::Name:
            return isLetter(c) || c == U' ' || c == U'\'' || c == U'-' || c == U'.';
    }
    return false;
}

// Both startLength and n count code points, and n grows only for accepted ones. For IntegerNumber,
// "a-5" gives "-5": the a is dropped without using up position 0, where the minus is allowed.
std::string InputField::filter(std::string_view in, size_t startLength) const {
    std::string out;
    size_t n = startLength;
    for (char32_t c : decodeUtf8(in)) {
        if (characterLimit > 0 && n >= static_cast<size_t>(characterLimit)) break;
        if (!accepts(c, n)) continue;
        appendUtf8(out, c);
        ++n;
    }
    return out;
}

void InputField::setText(std::string_view t) {
    std::string next = filter(t, 0);
    if (next == text_) return;
    text_ = std::move(next);
    refreshDisplay();
    onValueChanged.Invoke(text_);
}

void InputField::typeText(std::string_view utf8) {
    const std::string add = filter(utf8, utf8Length(text_));
    if (add.empty()) return;
    text_ += add;
    refreshDisplay();
    onValueChanged.Invoke(text_);
}

// Removes one whole code point by stepping back over UTF-8 continuation bytes (10xxxxxx). For the
// two bytes C3 A9, cut moves from A9 to C3 and both go, so no broken sequence is left.
void InputField::backspace() {
    if (text_.empty()) return;
    size_t cut = text_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
    text_.erase(cut);
    refreshDisplay();
    onValueChanged.Invoke(text_);
}

void InputField::refreshDisplay() {
    if (Text* t = textComponent.get()) {
        t->richText = false;  // what the user types is shown as typed
        if (contentType == ContentType::Password) {
            std::string dots;
            for (size_t i = utf8Length(text_); i > 0; --i) dots += "\u2022";
            t->setText(dots);
        } else {
            t->setText(text_);
        }
    }
    if (Text* p = placeholder.get()) p->setEnabled(text_.empty());
}

void InputField::activate() {
    if (!interactable) return;
    UiSystem::get().setFocus(this);
}

// Drops the focus only if this field holds it, so a late call does not take it from another field.
void InputField::deactivate() {
    if (UiSystem* ui = UiSystem::existing(); ui && ui->focusedField() == this)
        ui->setFocus(nullptr);
}

void InputField::onPointerClick(const PointerEvent&) {
    activate();
}

}  // namespace engine
