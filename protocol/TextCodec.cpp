#include "protocol/TextCodec.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELIMO_BASE64_AVX2 1
#endif

namespace protocol {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// All three marks lie above 63, so `v < 64` alone separates sextets from everything else.
constexpr std::uint8_t kSpace = 0x40;    // ignored
constexpr std::uint8_t kPad = 0x41;      // "="
constexpr std::uint8_t kInvalid = 0x80;  // anything else outside the alphabet

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> t{};
    // The fill must come first: an entry left at zero would read as the sextet of 'A'.
    for (auto& v : t) v = kInvalid;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = std::uint8_t(i);
    t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
    t['='] = kPad;
    return t;
}
constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

// Two output characters for each 12 bits of input, first character in the low byte.
constexpr std::array<std::uint16_t, 4096> makePairTable() {
    std::array<std::uint16_t, 4096> t{};
    // The upper six bits pick the first character: entry 1 is 'A' then 'B', stored as 0x4241.
    for (int v = 0; v < 4096; ++v)
        t[v] = std::uint16_t(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                             (static_cast<unsigned char>(kAlphabet[v & 63]) << 8));
    return t;
}
constexpr std::array<std::uint16_t, 4096> kPairs = makePairTable();

// The sextet of character c already shifted into place k of a quantum, or
// kBadQuantum for anything that is not an alphabet character.
constexpr std::uint32_t kBadQuantum = 0x01000000;
// A quantum has 24 bits and kBadQuantum is bit 24, so four lookups can be ORed and tested once.
// 'B' (1) in place 1 gives 1 << 12.
constexpr std::array<std::uint32_t, 256> makeQuantumTable(int k) {
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = kDecode[c] < 64 ? std::uint32_t(kDecode[c]) << (18 - 6 * k) : kBadQuantum;
    return t;
}
constexpr std::array<std::uint32_t, 256> kQ0 = makeQuantumTable(0);
constexpr std::array<std::uint32_t, 256> kQ1 = makeQuantumTable(1);
constexpr std::array<std::uint32_t, 256> kQ2 = makeQuantumTable(2);
constexpr std::array<std::uint32_t, 256> kQ3 = makeQuantumTable(3);

inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline void storeLittleEndian64(char* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline void putPair(char* o, std::uint32_t twelveBits) {
    const std::uint16_t pair = kPairs[twelveBits];
    o[0] = static_cast<char>(pair & 0xff);
    o[1] = static_cast<char>(pair >> 8);
}

#ifdef VELIMO_BASE64_AVX2
// 24 bytes to 32 characters and back per step with AVX2, where the processor
// has it; the scalar loops do the rest (and every odd character).
#define VELIMO_AVX2 __attribute__((target("avx2")))

bool haveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// Encodes 24 bytes per step while 32 can be read; returns the bytes done.
VELIMO_AVX2 std::size_t encodeAvx2(const std::uint8_t* in, std::size_t n, char* out) {
    std::size_t i = 0;
    // Three bytes a, b, c of each group into one dword as b, a, c, b: the
    // two 16-bit halves then hold a:b and b:c.
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Offsets from a sextet to its character, by class (see below).
    const __m256i offsets =
        _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0, 71, -4, -4,
                         -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    for (; i + 32 <= n; i += 24, out += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
        const __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
        // a:b gives sextets 0 (bits 15-10) and 1 (9-4); b:c gives 2 (11-6) and 3 (5-0).
        const __m256i s02 = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                               _mm256_set1_epi32(0x04000040));
        const __m256i s13 = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                               _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(s02, s13);
        // Class: 0 for 26-51, 1-12 for 52-63, 13 for 0-25.
        __m256i cls = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        cls =
            _mm256_or_si256(cls, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets),
                                                  _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, cls));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
    }
    return i;
}

// Decodes 32 alphabet characters per step into 24 bytes (writing 32, so `out`
// needs 8 bytes of room past them); stops before a step with anything else.
// Returns the characters done.
// Bytes of c from first to last (bytes from 0x80 on compare as negative: never).
VELIMO_AVX2 inline __m256i range(__m256i c, char first, char last) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(first - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(last + 1)), c));
}

VELIMO_AVX2 std::size_t decodeAvx2(const unsigned char* in, std::size_t n, unsigned char* out) {
    std::size_t i = 0;
    const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; i + 32 <= n; i += 32, out += 24) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i upper = range(c, 'A', 'Z'), lower = range(c, 'a', 'z');
        const __m256i digit = range(c, '0', '9');
        const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
        const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
        const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                              _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
        if (_mm256_movemask_epi8(valid) != -1) break;
        __m256i offset = _mm256_and_si256(upper, _mm256_set1_epi8(-65));
        offset = _mm256_or_si256(offset, _mm256_and_si256(lower, _mm256_set1_epi8(-71)));
        offset = _mm256_or_si256(offset, _mm256_and_si256(digit, _mm256_set1_epi8(4)));
        offset = _mm256_or_si256(offset, _mm256_and_si256(plus, _mm256_set1_epi8(19)));
        offset = _mm256_or_si256(offset, _mm256_and_si256(slash, _mm256_set1_epi8(16)));
        const __m256i sextets = _mm256_add_epi8(c, offset);
        // Four sextets to one 24-bit value per dword, then its bytes high first.
        const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
        const __m256i quanta = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(quanta, gather), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    }
    return i;
}
#endif

}  // namespace

std::string Base64::encode(const std::uint8_t* data, std::size_t n) {
    std::string out((n + 2) / 3 * 4, '\0');
    char* o = out.data();
    std::size_t i = 0;
#ifdef VELIMO_BASE64_AVX2
    if (haveAvx2()) {
        i = encodeAvx2(data, n, o);
        o += i / 3 * 4;
    }
#endif
    // Six bytes (of an eight-byte load) give eight characters.
    for (; i + 8 <= n; i += 6, o += 8) {
        const std::uint64_t w = loadBigEndian64(data + i);
        const std::uint64_t chars = std::uint64_t(kPairs[(w >> 52) & 0xfff]) |
                                    (std::uint64_t(kPairs[(w >> 40) & 0xfff]) << 16) |
                                    (std::uint64_t(kPairs[(w >> 28) & 0xfff]) << 32) |
                                    (std::uint64_t(kPairs[(w >> 16) & 0xfff]) << 48);
        storeLittleEndian64(o, chars);
    }
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t v =
            (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        putPair(o, v >> 12);
        putPair(o + 2, v & 0xfff);
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = o[3] = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = '=';
    }
    return out;
}

bool Base64::decode(std::string_view text, std::string& out, const char*& error) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    out.resize(n / 4 * 3 + 32);  // room for the wide stores past the end
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::size_t i = 0;
    std::uint32_t acc = 0;
    int have = 0;  // sextets in `acc`
    int pad = 0;
    while (i < n) {
        // Fast path: four alphabet characters at a quantum boundary.
        if (have == 0 && pad == 0) {
#ifdef VELIMO_BASE64_AVX2
            if (haveAvx2()) {
                const std::size_t done = decodeAvx2(p + i, n - i, o);
                i += done;
                o += done / 4 * 3;
            }
#endif
            // Eight characters give six bytes, stored with one eight-byte write
            // (the buffer has room past the end for the two spare bytes).
            while (i + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
                const std::uint32_t a = kQ0[w & 0xff] | kQ1[(w >> 8) & 0xff] |
                                        kQ2[(w >> 16) & 0xff] | kQ3[(w >> 24) & 0xff];
                const std::uint32_t b = kQ0[(w >> 32) & 0xff] | kQ1[(w >> 40) & 0xff] |
                                        kQ2[(w >> 48) & 0xff] | kQ3[w >> 56];
                if ((a | b) & kBadQuantum) break;
                std::uint64_t v = (std::uint64_t(a) << 40) | (std::uint64_t(b) << 16);
                if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
                std::memcpy(o, &v, 8);
                o += 6;
                i += 8;
            }
            while (i + 4 <= n) {
                const std::uint32_t v = kQ0[p[i]] | kQ1[p[i + 1]] | kQ2[p[i + 2]] | kQ3[p[i + 3]];
                if (v & kBadQuantum) break;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                i += 4;
            }
            if (i >= n) break;
        }
        const std::uint8_t v = kDecode[p[i++]];
        if (v < 64) {
            if (pad) {
                error = "The input is not a valid Base-64 string: data after padding.";
                return false;
            }
            acc = (acc << 6) | v;
            if (++have == 4) {
                o[0] = static_cast<unsigned char>(acc >> 16);
                o[1] = static_cast<unsigned char>(acc >> 8);
                o[2] = static_cast<unsigned char>(acc);
                o += 3;
                have = 0;
                acc = 0;
            }
        } else if (v == kSpace) {
            continue;
        } else if (v == kPad) {
            if (++pad > 2 || have < 2) {
                error = "The input is not a valid Base-64 string: misplaced padding.";
                return false;
            }
        } else {
            error = "The input is not a valid Base-64 string: a character outside the alphabet.";
            return false;
        }
    }
    if (pad == 0 ? have != 0 : have + pad != 4) {
        error = "Invalid length for a Base-64 string.";
        return false;
    }
    // A padded quantum of two or three sextets carries one or two bytes.
    if (have == 2) {
        *o++ = static_cast<unsigned char>(acc >> 4);
    } else if (have == 3) {
        *o++ = static_cast<unsigned char>(acc >> 10);
        *o++ = static_cast<unsigned char>(acc >> 2);
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return true;
}

namespace {

// Length of the well-formed sequence at p (1 to 4), or 0 when it is ill formed;
// then `bad` is the length of its maximal ill-formed subpart (at least 1).
inline std::size_t sequenceLength(const unsigned char* p, std::size_t left, std::size_t& bad) {
    const unsigned char c = p[0];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c < 0x80) return 1;
    if (c < 0xC2) {
        bad = 1;
        return 0;
    }
    if (c < 0xE0) {
        need = 2;
    } else if (c < 0xF0) {
        need = 3;
        if (c == 0xE0)
            lo = 0xA0;  // no overlong forms
        else if (c == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (c < 0xF5) {
        need = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    // `k` counts the bytes accepted so far. For E2 82 41 it stops at 2, so the caller skips two
    // bytes and reads 41 afresh. Starting at 1 keeps a caller that skips `bad` bytes moving.
    std::size_t k = 1;
    for (; k < need; ++k) {
        if (k >= left) break;
        const unsigned char b = p[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    }
    if (k == need) return need;
    bad = k;
    return 0;
}

// Well-formed UTF-8 without U+0000: the usual case, checked eight ASCII
// bytes at a time.
bool isClean(const unsigned char* p, std::size_t n) {
    // Subtracting kOnes makes a zero byte wrap, which sets its high bit. A borrow may also flag a
    // 0x01 after a zero byte; that is harmless, as the break merely hands over to the bytewise
    // checks.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // Any byte with its high bit set, or any zero byte, ends the run.
            if ((w | ((w - kOnes) & ~w)) & kHighs) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        // Zero wraps to a huge unsigned value, so one comparison covers 0x01..0x7F.
        if (c - 1u < 0x7Fu) {
            ++i;
            continue;
        }
        if (c == 0) return false;
        if (c - 0xC2u < 0x1Eu && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {  // two bytes
            i += 2;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequenceLength(p + i, n - i, bad);
        if (!len) return false;
        i += len;
    }
    return true;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// When the input needs repair, two passes walk it with the same decisions, one counting and one
// writing. They must change together: a difference would write past `out` or leave zeros at its
// end. For example, 41 00 E2 82 42 counts 1 + 0 + 3 + 1 = 5 bytes.
std::string Utf8::sanitize(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();

    if (isClean(p, n)) return std::string(bytes);

    // The length of the result first, so it is written in one allocation.
    std::size_t outLen = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] - 1u < 0x7Fu) {  // 0x01..0x7F
            ++i;
            ++outLen;
            continue;
        }
        if (p[i] == 0) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len) {
            i += len;
            outLen += len;
        } else {
            i += bad;
            outLen += 3;
        }
    }
    std::string out(outLen, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < n;) {
        if (p[i] - 1u < 0x7Fu) {
            *o++ = static_cast<char>(p[i++]);
            continue;
        }
        if (p[i] == 0) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len) {
            std::memcpy(o, p + i, len);
            o += len;
            i += len;
        } else {
            std::memcpy(o, kReplacement, 3);
            o += 3;
            i += bad;
        }
    }
    return out;
}

}  // namespace protocol
