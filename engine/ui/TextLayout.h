#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/UiTypes.h"

namespace engine {

// --- UTF-8 -------------------------------------------------------------------
// Invalid bytes decode to U+FFFD one by one, so a broken text still shows.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t cp);
// Code points in the text (what "characters" means for limits and lengths).
size_t utf8Length(std::string_view text);

// --- rich text -----------------------------------------------------------------
// A stretch of text in one colour. `colored` is false where the label's own
// colour applies.
struct TextRun {
    std::u32string text;
    UiColor color{1.0f};
    bool colored = false;
};

// Splits "<color=#RRGGBBAA>...</color>" (also #RRGGBB; nested spans stack)
// into runs. Anything that is not a well-formed colour tag stays as text.
std::vector<TextRun> parseRichText(std::string_view text);
// Parses "#RRGGBB" or "#RRGGBBAA"; false when malformed.
bool parseHexColor(std::string_view hex, UiColor& out);

// --- metrics -------------------------------------------------------------------
// What a label is for; the renderer draws each role with a face of its own.
enum class FontRole : uint8_t {
    Body,     // running text: the body face, or its bold when the label asks
    Display,  // titles, buttons, counters: the heavy display face
};

// How wide characters are and how tall lines are. Headless the simple
// deterministic metric is used; the window's text renderer installs its own.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual float advance(char32_t cp, float fontSize) const = 0;
    virtual float lineHeight(float fontSize) const = 0;
    // The bold face's advance; the same as the regular one unless a renderer
    // draws bold wider.
    virtual float advanceBold(char32_t cp, float fontSize) const { return advance(cp, fontSize); }
    // The display face's; the bold face's unless a renderer has a display face.
    virtual float advanceDisplay(char32_t cp, float fontSize) const {
        return advanceBold(cp, fontSize);
    }
    virtual float lineHeightDisplay(float fontSize) const { return lineHeight(fontSize); }
};

// One face of `base` seen as plain metrics, for laying out a label drawn in
// it (the display face has one weight: `bold` changes only body text).
class FaceMetrics : public FontMetrics {
public:
    FaceMetrics(const FontMetrics& base, FontRole role, bool bold)
        : base_(base), role_(role), bold_(bold) {}
    float advance(char32_t cp, float fontSize) const override {
        if (role_ == FontRole::Display) return base_.advanceDisplay(cp, fontSize);
        return bold_ ? base_.advanceBold(cp, fontSize) : base_.advance(cp, fontSize);
    }
    float lineHeight(float fontSize) const override {
        return role_ == FontRole::Display ? base_.lineHeightDisplay(fontSize)
                                          : base_.lineHeight(fontSize);
    }

private:
    const FontMetrics& base_;
    FontRole role_;
    bool bold_;
};

// Every code point advances 0.55 x size; a line is 1.2 x size high.
class SimpleFontMetrics : public FontMetrics {
public:
    float advance(char32_t cp, float fontSize) const override;
    float lineHeight(float fontSize) const override { return 1.2f * fontSize; }
};

// The metrics in use (never null); setting null restores the simple one.
const FontMetrics& fontMetrics();
void setFontMetrics(std::shared_ptr<const FontMetrics> metrics);
// Grows whenever the metrics change, so cached layouts know to redo.
uint64_t fontMetricsGeneration();

// --- layout ------------------------------------------------------------------------
struct TextLinePiece {
    std::u32string text;
    UiColor color{1.0f};
    bool colored = false;
    float width = 0.0f;
};
struct TextLine {
    std::vector<TextLinePiece> pieces;
    float width = 0.0f;
};
struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0.0f;       // widest line
    float height = 0.0f;      // lines x line height x spacing
    float lineHeight = 0.0f;  // one line, spacing included
};

// Lays runs out in lines no wider than `maxWidth` when `wrap` is set (words
// move to the next line; a word longer than a line is split), breaking at
// '\n' always. Spaces at a wrapped line's end take no width.
TextLayout layoutText(const std::vector<TextRun>& runs, float fontSize, float lineSpacing,
                      float maxWidth, bool wrap, const FontMetrics& metrics);

}  // namespace engine
