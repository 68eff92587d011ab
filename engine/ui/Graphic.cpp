/*
 * Parses and lays out labels, places their lines, and loads or sizes pictures. A label's text
 * passes through two caches: runs() splits it into coloured runs, and layoutFor() lays those out
 * with the installed font metrics. Public fields can change without a setter call, so both caches
 * compare the values they were built from whenever they are asked.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace engine {

RectTransform* Graphic::rectTransform() const {
    return gameObject().GetComponent<RectTransform>();
}

void Image::setNativeSize() {
    if (!picture) return;
    if (RectTransform* rt = rectTransform())
        rt->setSizeDelta({static_cast<float>(picture->width), static_cast<float>(picture->height)});
}

void Text::setText(std::string t) {
    // Setting the same text again keeps the revision, so a label refreshed every frame is not
    // parsed and laid out anew.
    if (t == text_) return;
    text_ = std::move(t);
    ++revision_;
}

const std::vector<TextRun>& Text::runs() const {
    // revision_ starts at 1 and runsRevision_ at 0, so the first call fills the cache even for an
    // empty text.
    if (runsRevision_ != revision_ || runsRich_ != richText) {
        if (richText) {
            runs_ = parseRichText(text_);
        } else {
            runs_.clear();
            runs_.push_back({decodeUtf8(text_), UiColor(1.0f), false});
        }
        runsRevision_ = revision_;
        runsRich_ = richText;
    }
    return runs_;
}

namespace {
// Labels are measured with the face they are drawn in, so wrapping and
// alignment match what is drawn.
TextLayout layoutWith(const Text& t, float width, bool wrap) {
    const FaceMetrics face(fontMetrics(), t.role, t.bold);
    return layoutText(t.runs(), static_cast<float>(t.fontSize), t.lineSpacing, width, wrap, face);
}
}  // namespace

const TextLayout& Text::layoutFor(float width, bool wrapIt) const {
    // An unwrapped layout does not depend on the width, so its key holds -1 and resizing the
    // element keeps the cached result.
    const Key k{revision_,
                fontMetricsGeneration(),
                fontSize,
                lineSpacing,
                wrapIt ? width : -1.0f,
                wrapIt,
                richText,
                bold,
                role};
    if (!(k == key_)) {
        layout_ = layoutWith(*this, width, wrapIt);
        key_ = k;
    }
    return layout_;
}

const TextLayout& Text::layout() const {
    const RectTransform* rt = rectTransform();
    // Without a rectangle there is no width to wrap at, so the text stays on unwrapped lines
    // instead of wrapping at 0.
    return layoutFor(rt ? rt->rect().width : 0.0f, wrap && rt);
}

float Text::preferredHeight() const {
    return layout().height;
}

float Text::preferredWidth() const {
    // Measured outside the cache, so asking for a size does not push out the layout kept for the
    // current rectangle.
    return layoutWith(*this, 0.0f, false).width;
}

float Text::preferredHeightForWidth(float width) const {
    return layoutWith(*this, width, wrap).height;
}

std::string Text::plainText() const {
    std::string out;
    for (const TextRun& r : runs()) out += encodeUtf8(r.text);
    return out;
}

std::vector<glm::vec2> placeLines(const TextLayout& layout, const UiRect& rect,
                                  TextAnchor alignment) {
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, which gives column 2
    // and row 1.
    const int a = static_cast<int>(alignment);
    const int column = a % 3;  // 0 left, 1 centre, 2 right
    const int row = a / 3;     // 0 upper, 1 middle, 2 lower
    float top = rect.yMax();
    // y grows upwards. In a rectangle from y 0 to 100, a text 40 high starts at 100 for upper, 70
    // for middle and 40 for lower.
    if (row == 1) top = rect.y + rect.height * 0.5f + layout.height * 0.5f;
    if (row == 2) top = rect.y + layout.height;
    std::vector<glm::vec2> out;
    out.reserve(layout.lines.size());
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const float w = layout.lines[i].width;
        const float x = column == 0   ? rect.x
                        : column == 1 ? rect.x + (rect.width - w) * 0.5f
                                      : rect.xMax() - w;
        out.push_back({x, top - layout.lineHeight * static_cast<float>(i)});
    }
    return out;
}

bool RawImage::loadImage(const uint8_t* bytes, size_t size) {
    std::string error;
    auto pic = Picture::decode(bytes, size, &error);
    if (!pic) {
        Log::warning("picture refused for '" + gameObject().name() + "': " + error);
        return false;
    }
    texture = std::move(pic);
    return true;
}

void RawImage::setNativeSize() {
    if (!texture) return;
    // Counts just the shown part: a texture 512 pixels wide with a uvRect width of 0.5 makes the
    // element 256 wide.
    if (RectTransform* rt = rectTransform())
        rt->setSizeDelta({texture->width * uvRect.width, texture->height * uvRect.height});
}

}  // namespace engine
