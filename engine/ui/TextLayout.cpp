/*
 * Turns UTF-8 label text into measured lines of coloured pieces. Text is decoded to code points,
 * parseRichText cuts it into runs of one colour, and layoutText measures each code point and packs
 * the runs into lines. The installed metrics and their generation counter are the state kept
 * between calls; layoutText uses only the metrics handed to it, so the caller picks the face.
 */
#include "engine/ui/TextLayout.h"

#include <atomic>

namespace engine {

// --- UTF-8 -------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1, cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07;
        }
        // A stray continuation byte or an invalid lead byte leaves len at 0 and fails here. The
        // bounds test comes before the loop, so a sequence cut off by the end of the text is never
        // read past it.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six low bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length: C0 80 decodes to 0 with length 2, below 0x80, so it
        // is refused.
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Skips one byte, not len, so a valid character right after a broken lead byte is
            // still decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Does not validate cp: a surrogate comes out as three bytes, which decodeUtf8 would turn into
// three U+FFFD.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) appendUtf8(out, cp);
    return out;
}

size_t utf8Length(std::string_view text) {
    return decodeUtf8(text).size();
}

// --- rich text -----------------------------------------------------------------

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The leading '#' is optional here, and `out` is written only on success.
bool parseHexColor(std::string_view hex, UiColor& out) {
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    // Alpha keeps this 1 when only six digits are given.
    float ch[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make one channel: "80" is 8 * 16 + 0 = 128, about 0.502.
        ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}

std::vector<TextRun> parseRichText(std::string_view text) {
    const std::u32string s = decodeUtf8(text);
    std::vector<TextRun> runs;
    std::vector<UiColor> stack;
    auto emit = [&](char32_t cp) {
        const bool colored = !stack.empty();
        const UiColor c = colored ? stack.back() : UiColor(1.0f);
        // `colored` is compared as well as the colour, because uncoloured text carries white as a
        // placeholder and must not merge with text explicitly tagged white.
        if (runs.empty() || runs.back().colored != colored || runs.back().color != c)
            runs.push_back({{}, c, colored});
        runs.back().text.push_back(cp);
    };
    static const std::u32string kOpen = U"<color=";
    static const std::u32string kClose = U"</color>";
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == U'<') {
            // With no span open, a closing tag falls through and is emitted as text. A span never
            // closed colours everything to the end.
            if (s.compare(i, kClose.size(), kClose) == 0 && !stack.empty()) {
                stack.pop_back();
                i += kClose.size();
                continue;
            }
            if (s.compare(i, kOpen.size(), kOpen) == 0) {
                const size_t end = s.find(U'>', i);
                if (end != std::u32string::npos) {
                    std::string value;
                    // Non-ASCII becomes '?', which is no hex digit, so such a tag fails to parse
                    // and stays as text.
                    for (size_t k = i + kOpen.size(); k < end; ++k)
                        value.push_back(s[k] < 0x80 ? static_cast<char>(s[k]) : '?');
                    UiColor c;
                    // parseHexColor also accepts digits without '#', so the tag's '#' is demanded
                    // here.
                    if (parseHexColor(value, c) && !value.empty() && value[0] == '#') {
                        stack.push_back(c);
                        i = end + 1;
                        continue;
                    }
                }
            }
        }
        emit(s[i]);
        ++i;
    }
    return runs;
}

// --- metrics -------------------------------------------------------------------

float SimpleFontMetrics::advance(char32_t, float fontSize) const {
    return 0.55f * fontSize;
}

namespace {
// A function-local static is built on first use, so the simple metrics are there even for a call
// made during static initialisation.
std::shared_ptr<const FontMetrics>& installedMetrics() {
    static std::shared_ptr<const FontMetrics> m = std::make_shared<SimpleFontMetrics>();
    return m;
}
std::atomic<uint64_t> metricsGeneration{1};
}  // namespace

const FontMetrics& fontMetrics() {
    return *installedMetrics();
}

// The registry may hold the last owner of the old metrics, so a reference taken from fontMetrics()
// must not be kept across this call.
void setFontMetrics(std::shared_ptr<const FontMetrics> metrics) {
    installedMetrics() = metrics ? std::move(metrics) : std::make_shared<SimpleFontMetrics>();
    ++metricsGeneration;
}

uint64_t fontMetricsGeneration() {
    return metricsGeneration.load();
}

// --- layout ------------------------------------------------------------------------

namespace {
struct Glyph {
    char32_t cp;
    uint32_t run;
    float advance;
};

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u00A0';
}

// Collects the glyphs of the current line; finish() turns them into a TextLine and resets the
// builder for the next. It keeps references to the runs and the output, so both must outlive it.
class LineBuilder {
public:
    LineBuilder(const std::vector<TextRun>& runs, TextLayout& out) : runs_(runs), out_(out) {}

    float width() const { return width_; }
    bool empty() const { return glyphs_.empty(); }
    void add(const Glyph& g) {
        glyphs_.push_back(g);
        width_ += g.advance;
    }
    void trimTrailingSpaces() {
        while (!glyphs_.empty() && isSpace(glyphs_.back().cp)) {
            width_ -= glyphs_.back().advance;
            glyphs_.pop_back();
        }
        // Subtracting floats can leave a tiny remainder; an emptied line is exactly 0 wide.
        if (glyphs_.empty()) width_ = 0.0f;
    }
    void finish() {
        TextLine line;
        for (const Glyph& g : glyphs_) {
            const TextRun& r = runs_[g.run];
            // A piece ends where the run index changes, so each piece has one colour. With no
            // glyphs the loop adds none, and an empty line is still pushed, which gives blank
            // lines their height.
            if (line.pieces.empty() || lastRun_ != g.run) {
                line.pieces.push_back({{}, r.color, r.colored, 0.0f});
                lastRun_ = g.run;
            }
            line.pieces.back().text.push_back(g.cp);
            line.pieces.back().width += g.advance;
        }
        line.width = width_;
        out_.width = std::max(out_.width, width_);
        out_.lines.push_back(std::move(line));
        glyphs_.clear();
        width_ = 0.0f;
        lastRun_ = UINT32_MAX;
    }

private:
    const std::vector<TextRun>& runs_;
    TextLayout& out_;
    std::vector<Glyph> glyphs_;
    float width_ = 0.0f;
    uint32_t lastRun_ = UINT32_MAX;
};
}  // namespace

TextLayout layoutText(const std::vector<TextRun>& runs, float fontSize, float lineSpacing,
                      float maxWidth, bool wrap, const FontMetrics& metrics) {
    TextLayout out;
    out.lineHeight = metrics.lineHeight(fontSize) * lineSpacing;
    std::vector<Glyph> glyphs;
    // Flattening the runs first lets a word that changes colour midway be measured and wrapped as
    // one word.
    for (uint32_t r = 0; r < runs.size(); ++r)
        for (char32_t cp : runs[r].text)
            glyphs.push_back(
                {cp, r, cp == U'\n' || cp == U'\r' ? 0.0f : metrics.advance(cp, fontSize)});
    // Empty text gives no lines and zero height, but lineHeight is already set.
    if (glyphs.empty()) return out;

    // Absorbs rounding, so a box exactly as wide as its text does not wrap.
    constexpr float kSlack = 0.001f;
    const bool wraps = wrap && maxWidth > 0.0f;
    LineBuilder line(runs, out);
    size_t i = 0;
    while (i < glyphs.size()) {
        const Glyph& g = glyphs[i];
        if (g.cp == U'\r') {
            ++i;
            continue;
        }
        if (g.cp == U'\n') {
            line.finish();
            ++i;
            continue;
        }
        if (isSpace(g.cp)) {
            line.add(g);  // trailing spaces are trimmed when the line wraps
            ++i;
            continue;
        }
        size_t end = i;
        float wordWidth = 0.0f;
        while (end < glyphs.size() && !isSpace(glyphs[end].cp) && glyphs[end].cp != U'\n' &&
               glyphs[end].cp != U'\r')
            wordWidth += glyphs[end++].advance;
        // With advances of 5.5 and maxWidth 20, "ab cd" holds 16.5 after the space; "cd" adds 11
        // to make 27.5, so "ab" is trimmed to 11 and "cd" starts the next line.
        if (wraps && !line.empty() && line.width() + wordWidth > maxWidth + kSlack) {
            line.trimTrailingSpaces();
            line.finish();
        }
        for (size_t k = i; k < end; ++k) {
            // A word longer than a line is split, at least one character a line.
            if (wraps && !line.empty() && line.width() + glyphs[k].advance > maxWidth + kSlack) {
                line.trimTrailingSpaces();
                line.finish();
            }
            line.add(glyphs[k]);
        }
        i = end;
    }
    // The last line has no newline to close it. Text ending in '\n' therefore gets a final empty
    // line: "a\n" is two lines high.
    line.finish();
    out.height = out.lineHeight * static_cast<float>(out.lines.size());
    return out;
}

}  // namespace engine
