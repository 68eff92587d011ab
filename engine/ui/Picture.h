#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A decoded picture: 8-bit RGBA pixels, rows from the top. `id` changes with
// every picture, so the renderer knows when to upload a new texture.
struct Picture {
    static constexpr int kMaxSide = 4096;
    static constexpr size_t kMaxBytes = 8u << 20;

    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint64_t id = 0;

    // Decodes PNG, JPEG, GIF or BMP bytes. Refuses, with the reason in
    // `error`, more than kMaxBytes of input, a side over kMaxSide (read from
    // the header, before anything is decoded) and anything that does not decode.
    static std::shared_ptr<Picture> decode(const uint8_t* bytes, size_t size, std::string* error);
    // The same with tighter limits of the caller's (pictures named by a server).
    static std::shared_ptr<Picture> decode(const uint8_t* bytes, size_t size, std::string* error,
                                           int maxSide, size_t maxBytes);
    // A picture of one colour, for tests and placeholders.
    static std::shared_ptr<Picture> solid(int width, int height, uint32_t rgba);

    // What turns checked bytes into pixels (width, height and rgba filled),
    // or gives false with the reason; it refuses a picture over `maxSide` a
    // side before copying its pixels. A program that shows pictures installs
    // one (installSdlPictureDecoder, engine/ui/PictureSdl.h); without one
    // every decode is refused, so a headless simulation links no image library.
    using PixelDecoder = bool (*)(const uint8_t* bytes, size_t size, int maxSide, Picture& out,
                                  std::string& error);
    static void setDecoder(PixelDecoder decoder);
};

}  // namespace engine
