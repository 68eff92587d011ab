#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"
#include "support/UiFixture.h"

using namespace engine;

TEST(TextLayout, Utf8CountsTurkishLettersOnceAndSurvivesBrokenBytes) {
    EXPECT_EQ(utf8Length("şğıİ"), 4u);
    EXPECT_EQ(utf8Length("Çağrı Öztürk"), 12u);
    EXPECT_EQ(encodeUtf8(decodeUtf8("İstanbul ş")), "İstanbul ş");
    // A lone continuation byte, a truncated sequence and an overlong form each show as one U+FFFD.
    const std::u32string broken = decodeUtf8(
        "a\x80"
        "b\xC5"
        "\xC0\xAF");
    EXPECT_EQ(broken, std::u32string(U"a\uFFFDb\uFFFD\uFFFD\uFFFD"));
}

TEST(TextLayout, ColourSpansBecomeRunsAndAnythingElseStaysText) {
    const auto runs = parseRichText("<color=#F7A52BFF>A B</color> C D");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, U"A B");
    EXPECT_TRUE(runs[0].colored);
    EXPECT_NEAR(runs[0].color.r, 0xF7 / 255.0f, 1e-6f);
    EXPECT_NEAR(runs[0].color.g, 0xA5 / 255.0f, 1e-6f);
    EXPECT_NEAR(runs[0].color.a, 1.0f, 1e-6f);
    EXPECT_EQ(runs[1].text, U" C D");
    EXPECT_FALSE(runs[1].colored);

    struct Case {
        const char* in;
        const char32_t* plain;
        size_t runs;
    };
    const Case cases[] = {
        {"<color=red>x</color>", U"<color=red>x</color>", 1},  // names are not colours here
        {"a</color>b", U"a</color>b", 1},                      // a close without an open
        {"<color=#00FF00>ğ<color=#0000FF80>ş</color>ı", U"ğşı",
         3},                                         // nested; the outer never closed
        {"<color=#12345>x", U"<color=#12345>x", 1},  // five digits
    };
    for (const auto& c : cases) {
        const auto r = parseRichText(c.in);
        std::u32string all;
        for (const auto& run : r) all += run.text;
        EXPECT_EQ(all, c.plain) << c.in;
        EXPECT_EQ(r.size(), c.runs) << c.in;
    }
}

TEST(Text, PreferredHeightGrowsWithWrappedLines) {
    UiFixture ui;
    // 500 wide at size 50: each character advances 27.5, so 18 fit on a line; a line is 60 high.
    Text* t = ui::makeText(ui.canvasObject, "Label", UiPlace::center({0, 0}, {500, 100}), "", 50);
    struct Case {
        const char* text;
        int lines;
    };
    const Case cases[] = {
        {"", 0},
        {"kısa", 1},
        {"on sekiz karakter.", 1},                // exactly 18: still one line
        {"on sekiz karakter!!", 2},               // 19: the word moves down
        {"günün kelimesi şöyle ığdır çağrı", 2},  // Turkish letters are one character each
        {"bir\niki\n\nüç", 4},                    // explicit breaks, an empty line counts
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs", 3},  // a long word is split
        {"<color=#F7A52BFF>renkli</color> yazı sayılmaz", 2},  // markup takes no room
    };
    for (const auto& c : cases) {
        t->setText(c.text);
        EXPECT_NEAR(t->preferredHeight(), 60.0f * c.lines, 0.01f) << c.text;
        EXPECT_EQ(t->layout().lines.size(), static_cast<size_t>(c.lines)) << c.text;
    }
    // Narrower labels need more lines; without wrapping everything stays on one.
    t->setText("günün kelimesi şöyle ığdır çağrı");
    ui::rectOf(&t->gameObject())->setSizeDelta({200, 100});
    EXPECT_NEAR(t->preferredHeight(), 60.0f * 5, 0.01f);
    t->wrap = false;
    EXPECT_NEAR(t->preferredHeight(), 60.0f, 0.01f);
    EXPECT_NEAR(t->preferredWidth(), 32 * 27.5f, 0.01f);
}

TEST(Text, InstalledMetricsReplaceTheSimpleOneAndRedoCachedLayouts) {
    struct Wide : FontMetrics {
        float advance(char32_t, float size) const override { return size; }
        float lineHeight(float size) const override { return 2.0f * size; }
    };
    UiFixture ui;
    Text* t =
        ui::makeText(ui.canvasObject, "Label", UiPlace::center({0, 0}, {100, 100}), "abcd", 10);
    EXPECT_NEAR(t->preferredHeight(), 12.0f, 1e-4f);
    setFontMetrics(std::make_shared<Wide>());
    EXPECT_NEAR(t->preferredHeight(), 20.0f, 1e-4f);
    t->setText("abcdefghijk");  // 110 wide: two lines
    EXPECT_NEAR(t->preferredHeight(), 40.0f, 1e-4f);
    setFontMetrics(nullptr);
    EXPECT_NEAR(t->preferredHeight(), 12.0f, 1e-4f);
}

// A bold label is measured with the bold face, so it wraps and aligns as drawn.
TEST(Text, BoldLabelsUseTheBoldAdvances) {
    struct Faces : FontMetrics {
        float advance(char32_t, float size) const override { return size; }
        float advanceBold(char32_t, float size) const override { return 1.5f * size; }
        float lineHeight(float size) const override { return size; }
    };
    UiFixture ui;
    setFontMetrics(std::make_shared<Faces>());
    Text* t =
        ui::makeText(ui.canvasObject, "Label", UiPlace::center({0, 0}, {100, 100}), "abcdefgh", 10);
    EXPECT_NEAR(t->preferredWidth(), 80.0f, 1e-4f);
    EXPECT_EQ(t->layout().lines.size(), 1u);
    t->bold = true;  // 120 wide now: the cached layout is redone and wraps
    EXPECT_NEAR(t->preferredWidth(), 120.0f, 1e-4f);
    EXPECT_EQ(t->layout().lines.size(), 2u);
    setFontMetrics(nullptr);
}

TEST(Text, LinesArePlacedByTheAlignment) {
    // Two lines of 2 and 4 characters at size 10 (5.5 and 11 wide, 12 high) in a 100 x 50 box.
    const TextLayout layout =
        layoutText(parseRichText("ab\nabcd"), 10, 1.0f, 100, true, fontMetrics());
    const UiRect box{0, 0, 100, 50};
    struct Case {
        TextAnchor alignment;
        glm::vec2 first, second;
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, {0, 50}, {0, 38}},
        {TextAnchor::MiddleCenter, {50 - 5.5f, 37}, {50 - 11, 25}},
        {TextAnchor::LowerRight, {100 - 11, 24}, {100 - 22, 12}},
    };
    for (const auto& c : cases) {
        const auto at = placeLines(layout, box, c.alignment);
        ASSERT_EQ(at.size(), 2u);
        EXPECT_NEAR(at[0].x, c.first.x, 1e-4f);
        EXPECT_NEAR(at[0].y, c.first.y, 1e-4f);
        EXPECT_NEAR(at[1].x, c.second.x, 1e-4f);
        EXPECT_NEAR(at[1].y, c.second.y, 1e-4f);
    }
}
