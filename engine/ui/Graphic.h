#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Picture.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform;

// Something the UI draws in its element's rectangle.
class Graphic : public Component {
public:
    UiColor color{1.0f, 1.0f, 1.0f, 1.0f};
    // When set, the element takes taps in its rectangle: a full-screen
    // backdrop with this set blocks everything beneath it. Off by default so
    // decorations never swallow the game's swipes.
    bool raycastTarget = false;

    RectTransform* rectTransform() const;
    void setAlpha(float a) { color.a = a; }
    float alpha() const { return color.a; }
};

// A coloured rectangle, a named sprite or a picture; optionally filled in part.
// A sprite with 9-slice borders keeps its corners unstretched (also in the
// filled part of a horizontal or vertical fill); a radial fill stretches it.
// `Sliced` says so explicitly and otherwise draws as Simple.
class Image : public Graphic {
public:
    enum class Type : uint8_t { Simple, Filled, Sliced };
    enum class FillMethod : uint8_t { Horizontal, Vertical, Radial360 };
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left (where the sweep starts).
    enum FillOrigin : int {
        Left = 0,
        Right = 1,
        Bottom = 0,
        Top = 1,
        RadialBottom = 0,
        RadialRight = 1,
        RadialTop = 2,
        RadialLeft = 3
    };

    std::string sprite;                      // name the renderer resolves; empty: plain colour
    std::shared_ptr<const Picture> picture;  // a decoded picture shown instead of a sprite
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = RadialTop;
    bool fillClockwise = true;
    bool preserveAspect = false;
    // Scales a sliced sprite's borders (2 draws the corners twice as large).
    float borderScale = 1.0f;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f) { fillAmount_ = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }
    // Sizes the element to the picture's pixel size (no-op without a picture).
    void setNativeSize();

private:
    float fillAmount_ = 1.0f;
};

enum class TextAnchor : uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// A label. Lays itself out with the installed font metrics; with rich text
// on, "<color=#RRGGBBAA>" spans colour parts of it.
class Text : public Graphic {
public:
    int fontSize = 40;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;  // wrap at the rectangle's width; else overflow
    float lineSpacing = 1.0f;
    bool richText = true;
    bool bold = false;
    // Body text or display text (titles, buttons, counters); the renderer
    // picks the face, never a file named by data.
    FontRole role = FontRole::Body;

    const std::string& text() const { return text_; }
    void setText(std::string t);

    // Height the text needs at the label's current width.
    float preferredHeight() const;
    // Width of the widest line without wrapping.
    float preferredWidth() const;
    float preferredHeightForWidth(float width) const;
    // The text laid out in the label's current rectangle (cached).
    const TextLayout& layout() const;
    const std::vector<TextRun>& runs() const;
    // The text without markup.
    std::string plainText() const;

private:
    const TextLayout& layoutFor(float width, bool wrap) const;

    std::string text_;
    uint64_t revision_ = 1;
    mutable std::vector<TextRun> runs_;
    mutable uint64_t runsRevision_ = 0;
    mutable bool runsRich_ = true;
    struct Key {
        uint64_t revision = 0, metrics = 0;
        int fontSize = 0;
        float lineSpacing = 0.0f, width = -1.0f;
        bool wrap = false, rich = false, bold = false;
        FontRole role = FontRole::Body;
        bool operator==(const Key&) const = default;
    };
    mutable Key key_;
    mutable TextLayout layout_;
};

// Where each laid-out line starts in an element's own space: the upper-left
// corner of the line's box, placed by the alignment (lines that do not fit
// overflow as the alignment pushes them). The renderer draws glyph runs from here.
std::vector<glm::vec2> placeLines(const TextLayout& layout, const UiRect& rect,
                                  TextAnchor alignment);

// Shows a picture given as bytes (PNG, JPEG, GIF or BMP), stretched over
// its rectangle, through `uvRect` (x, y, width, height in texture fractions).
class RawImage : public Graphic {
public:
    std::shared_ptr<const Picture> texture;
    UiRect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    // Decodes and shows the picture; a bad or oversized one is refused with
    // one log line and the old picture stays. True when shown.
    bool loadImage(const uint8_t* bytes, size_t size);
    bool loadImage(const std::string& bytes) {
        return loadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void setNativeSize();
};

}  // namespace engine
