/*
 * Checks the portable number formatting and parsing against std::to_chars and std::from_chars, for
 * float and for double. Edge values and seeded random values are written by both sides and the
 * texts compared, then the library's text goes through the portable reader and must give back the
 * same bits. A separate table of short texts pins how far reading goes and which texts are
 * refused.
 */
#include "engine/core/CharConv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

template <class T>
std::string libraryText(T v) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so 64 leave room. No terminator is written, so the string is built from the two pointers.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
template <class T>
std::string portableText(T v) {
    char buf[64];
    const auto r = engine::portable::to_chars(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

template <class T>
T fromBits(std::uint64_t bits) {
    T v;
    if constexpr (sizeof(T) == 4) {
        // A float takes the low 32 bits. Narrowing before the copy makes the choice independent of
        // byte order.
        const auto b = static_cast<std::uint32_t>(bits);
        std::memcpy(&v, &b, sizeof v);
    } else {
        std::memcpy(&v, &bits, sizeof v);
    }
    return v;
}

// Values where the two notations trade places, powers of two (uneven gaps),
// integers past the exact range, and the extremes.
template <class T>
std::vector<T> edgeValues() {
    using L = std::numeric_limits<T>;
    // The cast to T below rounds some of these: 16777217 is 2^24 + 1, which a float can only hold
    // as 16777216.
    const double base[] = {0,        -0.0,     1,    -1,      0.1,     0.3,
                           1.5,      100000,   1e6,  123456,  1234567, 12345678,
                           16777216, 16777217, 1e-5, 0.001,   0.0001,  123.456,
                           2e7,      1e20,     3e9,  1.0 / 3, 2.0 / 3, 123456789};
    std::vector<T> v = {L::min(), L::max(), L::lowest(), L::denorm_min(), L::epsilon()};
    for (double d : base) v.push_back(static_cast<T>(d));
    for (int e = -40; e <= 40; ++e) {
        v.push_back(std::ldexp(static_cast<T>(1), e * 3));
        // For float, 10^-40 is subnormal and 10^39 overflows to infinity, so the float run covers
        // the text of infinity too.
        v.push_back(std::pow(static_cast<T>(10), static_cast<T>(e)));
    }
    return v;
}

template <class T>
void expectSameAsLibrary(std::size_t randomCount) {
    std::vector<T> values = edgeValues<T>();
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < randomCount; ++i) {
        T v = fromBits<T>(rng());
        // Random bits can form a NaN, whose payload the text does not carry, so the bit comparison
        // below would fail.
        if (std::isfinite(v)) values.push_back(v);
        // Small and round numbers, as the game stores them.
        values.push_back(static_cast<T>(static_cast<double>(rng() % 2000000) / 100.0));
    }
    for (T v : values) {
        ASSERT_EQ(portableText(v), libraryText(v)) << "bits of " << libraryText(v);
        T back{};
        const std::string text = libraryText(v);
        const auto r = engine::portable::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
        // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
}

// The browser's stand-ins write the library's exact text and read it back
// to the same bits: a stored number keeps its text on every build.
TEST(CharConv, PortableFormsMatchTheLibraryForFloat) {
    expectSameAsLibrary<float>(20000);
}

TEST(CharConv, PortableFormsMatchTheLibraryForDouble) {
    expectSameAsLibrary<double>(20000);
}

TEST(CharConv, PortableReadingStopsWhereTheLibraryDoes) {
    struct Case {
        const char* text;
        bool ok;
        std::size_t used;  // characters read when ok
    };
    // In "1e" the exponent has no digits, so reading stops after the 1; "0x10" gives the 0 alone.
    // A leading space or plus sign is refused, and 1e999 is out of range.
    const Case cases[] = {
        {"1.5", true, 3},  {"-2e+05", true, 6}, {"1e", true, 1},     {"0x10", true, 1},
        {"  1", false, 0}, {"+1", false, 0},    {"", false, 0},      {"abc", false, 0},
        {"inf", true, 3},  {"7abc", true, 1},   {"1e999", false, 0}, {".5", true, 2},
    };
    for (const Case& c : cases) {
        const std::size_t n = std::strlen(c.text);
        double lib = 42, ours = 42;
        const auto a = std::from_chars(c.text, c.text + n, lib);
        const auto b = engine::portable::from_chars(c.text, c.text + n, ours);
        EXPECT_EQ(a.ec == std::errc(), c.ok) << c.text;
        EXPECT_EQ(b.ec == std::errc(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(b.ptr - c.text, static_cast<std::ptrdiff_t>(c.used)) << c.text;
            EXPECT_EQ(a.ptr, b.ptr - c.text + c.text) << c.text;
            EXPECT_EQ(std::memcmp(&lib, &ours, sizeof lib), 0) << c.text;
        }
    }
}

}  // namespace
