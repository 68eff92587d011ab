/*
 * Turns encoded picture bytes into RGBA pixels through a chain of checks, cheapest first: the byte
 * count, the size claimed in the header, the installed decoder, then the size that decoder
 * reports. The first failure ends the chain with a null result and a reason. The pixel work
 * belongs to a process-wide function pointer, so setDecoder has to run before the first decode.
 * Plain one-colour pictures skip the chain but draw their ids from the same counter.
 */
#include "engine/ui/Picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace engine {

namespace {
// Starts at 1, so the default id 0 in Picture never belongs to a picture handed out here.
std::atomic<uint64_t> nextId{1};
std::atomic<Picture::PixelDecoder> pixelDecoder{nullptr};

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t be16(const uint8_t* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
// Signed, because a BMP height may be negative.
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

// Reads the pixel size from the file header, so a small file that claims
// a huge picture is refused before anything is allocated for it.
bool probeSize(const uint8_t* b, size_t n, long long& w, long long& h, std::string& error) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes cover the signature (8), the chunk length and type (4 + 4) and both sides (4 + 4).
    if (n >= 24 && std::memcmp(b, kPng, 8) == 0) {
        if (std::memcmp(b + 12, "IHDR", 4) != 0) return error = "PNG without a header", false;
        w = be32(b + 16), h = be32(b + 20);
        return true;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        size_t i = 2;
        while (i + 4 <= n) {
            if (b[i] != 0xFF) return error = "JPEG with a broken segment", false;
            const uint8_t m = b[i + 1];
            if (m == 0xFF) {
                ++i;  // fill byte
                continue;
            }
            // These markers stand alone with no length field, so only their two bytes are skipped.
            if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                i += 2;
                continue;
            }
            if (m == 0xD9 || m == 0xDA) break;  // no frame header before the data
            const size_t len = be16(b + i + 2);
            if (len < 2) return error = "JPEG with a broken segment", false;
            // C4, C8 and CC lie inside the frame header range but are not frame headers, so no
            // size can be read from them.
            const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (sof) {
                if (i + 9 > n) break;
                h = be16(b + i + 5), w = be16(b + i + 7);
                return true;
            }
            // The length counts its own two bytes but not the marker: a segment with length 16
            // advances 18 bytes.
            i += 2 + len;
        }
        return error = "JPEG without a frame header", false;
    }
    if (n >= 10 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
        w = le16(b + 6), h = le16(b + 8);
        return true;
    }
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        // The 12-byte header stores its sides as 16-bit values; the others are read as 32-bit.
        const int32_t dib = le32(b + 14);
        if (dib == 12) {
            w = le16(b + 18), h = le16(b + 20);
        } else {
            w = le32(b + 18), h = le32(b + 22);
            // A negative height means rows stored from the top. Negating in long long keeps even
            // the lowest 32-bit value from overflowing.
            if (h < 0) h = -h;
        }
        return true;
    }
    return error = "not a PNG, JPEG, GIF or BMP picture", false;
}

bool sizeAllowed(long long w, long long h, int maxSide, std::string& error) {
    if (w <= 0 || h <= 0) return error = "picture without pixels", false;
    if (w > maxSide || h > maxSide) {
        error = "picture of " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels is larger than " + std::to_string(maxSide) + " a side";
        return false;
    }
    return true;
}
}  // namespace

std::shared_ptr<Picture> Picture::decode(const uint8_t* bytes, size_t size, std::string* errorOut) {
    return decode(bytes, size, errorOut, kMaxSide, kMaxBytes);
}

std::shared_ptr<Picture> Picture::decode(const uint8_t* bytes, size_t size, std::string* errorOut,
                                         int maxSide, size_t maxBytes) {
    // Callers can tighten the limits but never raise them above the class's own.
    maxSide = std::min(maxSide, kMaxSide);
    maxBytes = std::min(maxBytes, kMaxBytes);
    std::string error;
    auto fail = [&](std::string why) -> std::shared_ptr<Picture> {
        if (errorOut) *errorOut = std::move(why);
        return nullptr;
    };
    if (!bytes || size == 0) return fail("empty picture");
    if (size > maxBytes)
        return fail("picture of " + std::to_string(size) + " bytes is larger than " +
                    std::to_string(maxBytes));
    long long w = 0, h = 0;
    if (!probeSize(bytes, size, w, h, error) || !sizeAllowed(w, h, maxSide, error))
        return fail(error);

    // Loaded once, so the pointer tested is the pointer called.
    const Picture::PixelDecoder decoder = pixelDecoder.load();
    if (!decoder) return fail("no picture decoder in this program");
    auto pic = std::make_shared<Picture>();
    if (!decoder(bytes, size, maxSide, *pic, error)) return fail(error);
    // The decoded size may differ from the header's, and a decoder may return true for an
    // oversized picture with no pixels filled in; this check turns that into a refusal.
    if (!sizeAllowed(pic->width, pic->height, maxSide, error)) return fail(error);
    pic->id = nextId++;
    return pic;
}

void Picture::setDecoder(PixelDecoder decoder) {
    pixelDecoder = decoder;
}

std::shared_ptr<Picture> Picture::solid(int width, int height, uint32_t rgba) {
    auto pic = std::make_shared<Picture>();
    pic->width = width;
    pic->height = height;
    pic->id = nextId++;
    pic->rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pic->rgba.size(); i += 4) {
        // Red sits in the top byte: 0xFF8000FF becomes 255, 128, 0, 255.
        pic->rgba[i] = static_cast<uint8_t>(rgba >> 24);
        pic->rgba[i + 1] = static_cast<uint8_t>(rgba >> 16);
        pic->rgba[i + 2] = static_cast<uint8_t>(rgba >> 8);
        pic->rgba[i + 3] = static_cast<uint8_t>(rgba);
    }
    return pic;
}

}  // namespace engine
