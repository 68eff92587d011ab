#include "protocol/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using protocol::Base64;
using protocol::Utf8;

using namespace std::string_literals;

namespace {

std::string enc(const std::string& s) {
    return Base64::encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        std::string plain, base64;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xfe"s, "+//+"},  // the two characters past the letters and digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enc(c.plain), c.base64);
        std::string out = "junk";
        const char* why = nullptr;
        EXPECT_TRUE(Base64::decode(c.base64, out, why)) << c.base64;
        EXPECT_EQ(out, c.plain) << c.base64;
    }
}

TEST(Base64, WhiteSpaceIsIgnored) {
    std::string out;
    const char* why = nullptr;
    ASSERT_TRUE(Base64::decode(" Zm9v\r\nYmE=\n", out, why));
    EXPECT_EQ(out, "fooba");
    ASSERT_TRUE(Base64::decode("Z m 9 v\tY g = =", out, why));
    EXPECT_EQ(out, "foob");
}

TEST(Base64, RejectsWhatBase64DoesNotAllow) {
    const char* cases[] = {
        "Zg=",       // length
        "Zm9vY",     // length
        "Z===",      // too much padding
        "=Zg=",      // padding first
        "Zg==Zg==",  // data after padding
        "Zm9v!",     // outside the alphabet
        "Zm9v-_==",  // the URL-safe alphabet is not this one
        "{}",
    };
    for (const char* c : cases) {
        std::string out;
        const char* why = nullptr;
        EXPECT_FALSE(Base64::decode(c, out, why)) << c;
        ASSERT_NE(why, nullptr) << c;
        EXPECT_NE(std::string(why), "") << c;
    }
    std::string out;
    const char* why = nullptr;
    EXPECT_FALSE(Base64::decode("Zm9v\0AAA"s, out, why));  // a NUL in the middle
}

// Long inputs go through the wide steps (where the processor has them) and the
// scalar tails: every length to 300 against a bit-by-bit encoding, back again,
// with a line break or a foreign character at every kind of place.
TEST(Base64, WideAndScalarStepsAgreeAtEveryLength) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(7);
    for (std::size_t n = 0; n <= 300; ++n) {
        std::string plain(n, '\0');
        for (char& c : plain) c = static_cast<char>(rng());
        std::string expected;
        for (std::size_t i = 0; i < n; i += 3) {
            std::uint32_t v = std::uint32_t(static_cast<unsigned char>(plain[i])) << 16;
            if (i + 1 < n) v |= std::uint32_t(static_cast<unsigned char>(plain[i + 1])) << 8;
            if (i + 2 < n) v |= static_cast<unsigned char>(plain[i + 2]);
            const std::size_t have = std::min<std::size_t>(3, n - i);  // bytes in this group
            for (std::size_t k = 0; k < 4; ++k)
                expected += k <= have ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
        }
        ASSERT_EQ(enc(plain), expected) << n;
        std::string out;
        const char* why = nullptr;
        ASSERT_TRUE(Base64::decode(expected, out, why)) << n;
        ASSERT_EQ(out, plain) << n;
        if (expected.empty()) continue;
        const std::size_t at = rng() % expected.size();
        std::string broken = expected;
        broken.insert(at, "\n");
        ASSERT_TRUE(Base64::decode(broken, out, why)) << n << " at " << at;
        ASSERT_EQ(out, plain) << n << " at " << at;
        broken = expected;
        broken[at] = "!-\x80\0"[rng() % 4];
        EXPECT_FALSE(Base64::decode(broken, out, why)) << n << " at " << at;
    }
}

TEST(Utf8, SanitizeReplacesMaximalIllFormedSubparts) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC5\x9E\xC4\xB0\xC4\x9E", "\xC5\x9E\xC4\xB0\xC4\x9E"},  // ŞİĞ
        {"\xF0\x9F\x9A\x8C", "\xF0\x9F\x9A\x8C"},                  // U+1F68C
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                          // U+FFFD itself
        {"a\0b\0"s, "ab"},                                         // U+0000 left out
        {"\xC3", R},                                               // cut at the end
        {"\xC3(", R + "("},
        {"\x80", R},                          // lone continuation
        {"\xC0\x80", R + R},                  // overlong NUL
        {"\xE0\x80\x80", R + R + R},          // overlong
        {"\xED\xA0\x80", R + R + R},          // surrogate U+D800
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\xF0\x9F\x9A", R},                  // one cut sequence
        {"\xF0\x9F\x9A"
         "A",
         R + "A"},
        {"\xE2\x82"
         "\xE2\x82\xAC",
         R + "\xE2\x82\xAC"},  // cut, then the euro sign
        {"\xFE\xFF", R + R},
        {"\xF5\x80", R + R},
        {"x\xC3\0"s, "x" + R},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8::sanitize(c.in), c.out) << c.in;
}
