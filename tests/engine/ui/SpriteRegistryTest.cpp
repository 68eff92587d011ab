// The sprite registry and the procedural painter behind it.

#include <gtest/gtest.h>

#include "engine/ui/SpriteRegistry.h"

using engine::PixelArt;
using engine::Sprite;
using engine::SpriteRegistry;

namespace {
uint8_t alphaAt(const engine::Picture& p, int x, int y) {
    return p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3];
}
}  // namespace

TEST(SpriteRegistry, BasicShapesHaveArtAndBordersThatFit) {
    for (const char* name :
         {"panel", "Button", "Pill", "Disc", "Ring", "Glow", "Fade", "spinner"}) {
        const Sprite* s = SpriteRegistry::find(name);
        ASSERT_TRUE(s && s->picture) << name;
        const engine::Picture& p = *s->picture;
        ASSERT_EQ(p.rgba.size(), static_cast<size_t>(p.width) * p.height * 4) << name;
        int opaque = 0, clear = 0;
        for (size_t i = 3; i < p.rgba.size(); i += 4) {
            opaque += p.rgba[i] > 200;
            clear += p.rgba[i] == 0;
        }
        EXPECT_GT(opaque, 0) << name;
        if (std::string(name) != "Fade") {
            EXPECT_GT(clear, 0) << name;  // shapes, not squares
        }
        // Opposite borders leave a middle to stretch.
        EXPECT_LT(s->border.x + s->border.z, p.width) << name;
        EXPECT_LT(s->border.y + s->border.w, p.height) << name;
    }
    EXPECT_TRUE(SpriteRegistry::find("panel")->sliced());
    EXPECT_FALSE(SpriteRegistry::find("Disc")->sliced());
    // The ring's middle is open: radial timers show what is under them.
    const engine::Picture& ring = *SpriteRegistry::find("Ring")->picture;
    EXPECT_EQ(alphaAt(ring, ring.width / 2, ring.height / 2), 0);
    EXPECT_EQ(alphaAt(ring, ring.width / 2, 4), 255);
}

TEST(SpriteRegistry, MakersRunOnceOnFirstLookupAndNamesResolve) {
    int made = 0;
    SpriteRegistry::add("TestShape", [&made] {
        ++made;
        return Sprite{engine::Picture::solid(4, 4, 0xFFFFFFFF)};
    });
    EXPECT_TRUE(SpriteRegistry::has("TestShape"));
    EXPECT_EQ(made, 0);  // nothing is painted until something asks
    const Sprite* first = SpriteRegistry::find("TestShape");
    ASSERT_TRUE(first);
    EXPECT_EQ(SpriteRegistry::find("TestShape"), first);
    EXPECT_EQ(made, 1);

    SpriteRegistry::alias("TestAlias", "TestShape");
    EXPECT_EQ(SpriteRegistry::find("TestAlias"), first);
    SpriteRegistry::alias("TestLoop", "TestLoop");
    EXPECT_EQ(SpriteRegistry::find("TestLoop"), nullptr);
    EXPECT_EQ(SpriteRegistry::find("NoSuchSprite"), nullptr);
    EXPECT_EQ(SpriteRegistry::find(""), nullptr);

    // A maker that paints nothing gives no sprite, and is not asked again.
    int empty = 0;
    SpriteRegistry::add("TestEmpty", [&empty] {
        ++empty;
        return Sprite{};
    });
    EXPECT_EQ(SpriteRegistry::find("TestEmpty"), nullptr);
    EXPECT_EQ(SpriteRegistry::find("TestEmpty"), nullptr);
    EXPECT_EQ(empty, 1);

    // Preparing makes what nobody asked for yet, once.
    int later = 0;
    SpriteRegistry::add("TestLater", [&later] {
        ++later;
        return Sprite{engine::Picture::solid(1, 1, 0xFFFFFFFF)};
    });
    while (!SpriteRegistry::prepare(10.0)) {
    }
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(SpriteRegistry::find("TestLater"));
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(SpriteRegistry::prepare(0.0));

    // Replacing a name paints the new one.
    SpriteRegistry::add("TestShape", Sprite{engine::Picture::solid(2, 2, 0xFF0000FF)});
    EXPECT_EQ(SpriteRegistry::find("TestShape")->picture->width, 2);
}

TEST(PixelArt, EdgesAreSmoothAndClearPixelsTakeTheShapesColour) {
    PixelArt art(32, 32);
    art.fill([](glm::vec2 p) { return PixelArt::circle(p, {16, 16}, 10.5f); }, {1, 0, 0, 1});
    // Half of a translucent blue square over the red: straight-alpha "over".
    art.fill([](glm::vec2 p) { return PixelArt::box(p, {16, 16}, {2, 2}, 0); }, {0, 0, 1, 0.5f});
    auto pic = art.finish();
    const auto px = [&](int x, int y, int c) {
        return pic->rgba[(static_cast<size_t>(y) * 32 + x) * 4 + c];
    };
    EXPECT_EQ(px(16, 16, 3), 255);
    EXPECT_NEAR(px(16, 16, 0), 128, 1);
    EXPECT_NEAR(px(16, 16, 2), 128, 1);
    EXPECT_EQ(px(0, 0, 3), 0);
    // The edge is antialiased: a pixel the circle's edge crosses is partly covered.
    const int edge = px(16 + 10, 16, 3);  // centre 10.51 from the middle
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 215);
    // Just outside the circle the clear pixels are red, so filtering shows no dark fringe.
    EXPECT_EQ(px(16 + 11, 16, 3), 0);
    EXPECT_EQ(px(16 + 11, 16, 0), 255);
    EXPECT_EQ(px(16 + 11, 16, 2), 0);
}

TEST(SpriteRegistry, SliceGridKeepsCornersAndShrinksBordersThatDoNotFit) {
    const Sprite s{engine::Picture::solid(128, 128, 0xFFFFFFFF), {40, 20, 40, 20}, 1.0f};
    struct Case {
        float w, h, pixelsPerUnit;
        float x1, x2, y1, y2;
    };
    const Case cases[] = {
        {400, 100, 1, 0.1f, 0.9f, 0.2f, 0.8f},
        {400, 100, 2, 0.2f, 0.8f, 0.4f, 0.6f},  // twice the screen pixels: twice the corners
        {60, 30, 1, 0.5f, 0.5f, 0.5f, 0.5f},    // smaller than its borders: the corners meet
    };
    for (const Case& c : cases) {
        const engine::SliceGrid g = engine::sliceGrid(s, c.w, c.h, c.pixelsPerUnit);
        EXPECT_NEAR(g.xs[1], c.x1, 1e-5f) << c.w;
        EXPECT_NEAR(g.xs[2], c.x2, 1e-5f) << c.w;
        EXPECT_NEAR(g.ys[1], c.y1, 1e-5f) << c.w;
        EXPECT_NEAR(g.ys[2], c.y2, 1e-5f) << c.w;
        // The picture is always cut at its own borders.
        EXPECT_NEAR(g.us[1], 40.0f / 128, 1e-5f);
        EXPECT_NEAR(g.us[2], 88.0f / 128, 1e-5f);
        EXPECT_NEAR(g.vs[0], 1.0f, 1e-5f);  // bottom edge: the picture's last row
        EXPECT_NEAR(g.vs[1], 1.0f - 20.0f / 128, 1e-5f);
        EXPECT_NEAR(g.vs[2], 20.0f / 128, 1e-5f);
    }
}
