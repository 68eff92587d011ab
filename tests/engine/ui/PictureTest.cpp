/*
 * Checks decoding of encoded images to RGBA and what happens when the bytes are unusable. Test
 * images are encoded in memory, so no asset files are needed, and some are then damaged to reach a
 * particular refusal. A refused image must leave one log line with its reason and keep the texture
 * that was loaded before.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Picture.h"
#include "support/UiFixture.h"

using namespace engine;

namespace {
// A PNG made by SDL_image, top row red, the rest blue.
std::vector<uint8_t> makePng(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by pitch, which is in bytes and may be larger than w * 4.
            uint8_t* p = px + y * s->pitch + x * 4;
            p[0] = y == 0 ? 255 : 0, p[1] = 0, p[2] = y == 0 ? 0 : 255, p[3] = 255;
        }
    std::vector<uint8_t> buf(1 << 20);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    // The 0 keeps the stream open, because its position is read next to learn the length of the
    // PNG.
    IMG_SavePNG_RW(s, rw, 0);
    buf.resize(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return buf;
}
}  // namespace

TEST(Picture, DecodesPngToRgbaRowsFromTheTop) {
    const auto png = makePng(3, 2);
    std::string error;
    auto pic = Picture::decode(png.data(), png.size(), &error);
    ASSERT_TRUE(pic) << error;
    EXPECT_EQ(pic->width, 3);
    EXPECT_EQ(pic->height, 2);
    ASSERT_EQ(pic->rgba.size(), 3u * 2u * 4u);
    EXPECT_EQ(pic->rgba[0], 255);   // top-left red
    // A row is 3 * 4 = 12 bytes, so byte 14 is the blue channel of the second row's first pixel.
    EXPECT_EQ(pic->rgba[14], 255);  // second row blue
    EXPECT_NE(pic->id, 0u);
}

TEST(Picture, RefusesBadAndOversizedPicturesBeforeDecodingWithOneLogLine) {
    // Both headers store sizes with the high byte first: 0x1388 is 5000 and 0x1001 is 4097. The
    // PNG keeps its height of 2, hence "5000 x 2" in the expected reason.
    std::vector<uint8_t> bigPng = makePng(2, 2);
    // Claim 5000 pixels of width in the header: refused without decoding.
    bigPng[16] = 0, bigPng[17] = 0, bigPng[18] = 0x13, bigPng[19] = 0x88;
    // A JPEG whose frame header says 10 x 4097.
    const std::vector<uint8_t> tallJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00,
                                           0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x10,
                                           0x01, 0x00, 0x0A, 0x03, 0x01, 0x22, 0x00};
    // Cutting the end off leaves the size in the header intact, so this one passes the size check
    // and fails in the decoder.
    std::vector<uint8_t> truncated = makePng(16, 16);
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"garbage", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG"},
        {"wide PNG", bigPng, "5000 x 2"},
        {"tall JPEG", tallJpeg, "10 x 4097"},
        {"truncated PNG", truncated, "cannot decode"},
        {"over 8 MiB", std::vector<uint8_t>(Picture::kMaxBytes + 1, 0), "larger than"},
        {"empty", {}, "empty"},
    };
    UiFixture ui;
    auto* raw = ui::makeElement(ui.canvasObject, "Prize", UiPlace::center({0, 0}, {10, 10}))
                    ->AddComponent<RawImage>();
    const auto good = makePng(4, 4);
    ASSERT_TRUE(raw->loadImage(good.data(), good.size()));
    const auto kept = raw->texture;
    for (const auto& c : cases) {
        // A fresh capture for each case, so the count of one covers this load alone.
        LogCapture log;
        EXPECT_FALSE(raw->loadImage(c.bytes.data(), c.bytes.size())) << c.what;
        ASSERT_EQ(log.lines().size(), 1u) << c.what;
        EXPECT_NE(log.lines()[0].text.find(c.reason), std::string::npos)
            << c.what << ": " << log.lines()[0].text;
        EXPECT_EQ(raw->texture, kept) << c.what;  // the old picture stays
    }
    // The native size is still that of the last good picture, 4 x 4, and replaces the 10 x 10 the
    // element was made with.
    raw->setNativeSize();
    EXPECT_EQ(ui::rectOf(&raw->gameObject())->sizeDelta(), glm::vec2(4, 4));
}
