/*
 * Checks how Encryption turns text into Base64 cipher text and back, and how it behaves on input
 * or settings it cannot use. Key and IV are read from BuildSettings, where a test override or an
 * environment variable can replace the build's pair, so the same pair must be in force for
 * Encrypt() and the matching Decrypt(). A failure shows as empty text plus a log line; LogCapture
 * is therefore created ahead of the calls whose lines are counted.
 */
#include "game/profile/Encryption.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/TextCodec.h"
#include "support/TempDataDir.h"

using protocol::Base64;

using engine::BuildSettings;
using engine::LogCapture;

namespace {

constexpr const char* kExeption = "decrypt exeption: ";

// Overrides live in the process, so they are cleared on both sides of a test. TearDown() also runs
// after a failed ASSERT.
class EncryptionTest : public ::testing::Test {
protected:
    void SetUp() override { BuildSettings::clearOverridesForTests(); }
    void TearDown() override { BuildSettings::clearOverridesForTests(); }
};

std::size_t utf8Bytes(const std::string& s) {
    return s.size();
}

// A cipher text made with another key pair than the build's.
// A fixed key: with a random one, about one draw in 256 ends in valid padding
// and deciphers to garbage instead of failing.
std::string encryptWithOtherKey(const std::string& text) {
    // Replaces the key alone and leaves the IV as it is. The clearing further down removes
    // overrides the caller has set as well, so a caller has to set its own afterwards.
    BuildSettings::setOverrideForTests("cipherKey", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");
    const std::string out = Encryption::Encrypt(text);
    BuildSettings::clearOverridesForTests();
    return out;
}

}  // namespace

TEST_F(EncryptionTest, BuildSettingsHoldTheSharedPair) {
    EXPECT_EQ(BuildSettings::get("cipherKey"), "Qm7vTz2KpW9hRc4XeN1aLs8YbG3uJf6DkH0iVo5tMwE=");
    EXPECT_EQ(BuildSettings::get("cipherIv"), "Zp3RsW8nKd1TqF6mYc0VhB5xGj2LuA9eNt4oPi7wXbU=");
}

// Pins the stored form: entries written by an earlier build must stay readable.
TEST_F(EncryptionTest, KnownCipherTextsOfTheBuildPair) {
    EXPECT_EQ(Encryption::Encrypt(""), Encryption::Encrypt(std::string()));
    // Checked in both directions against a literal, since a change made to both functions alike
    // would still pass the round-trip tests.
    EXPECT_EQ(Encryption::Encrypt("coins"), "xtIx7U/b4LdtLdE7GPkT/6onmp2JTKpweYD4FBs0pJQ=");
    EXPECT_EQ(Encryption::Decrypt("xtIx7U/b4LdtLdE7GPkT/6onmp2JTKpweYD4FBs0pJQ="), "coins");
}

TEST_F(EncryptionTest, DeterministicAndDistinct) {
    // No random part goes into a call: the IV comes from the settings, so equal texts give equal
    // cipher texts. One 32-byte block takes 44 Base64 characters, the shortest result there is.
    const std::string a1 = Encryption::Encrypt("akbils"), a2 = Encryption::Encrypt("akbils");
    EXPECT_EQ(a1, a2);
    EXPECT_GE(a1.size(), 44u);
    EXPECT_NE(Encryption::Encrypt("akbils"), Encryption::Encrypt("akbilz"));
}

TEST_F(EncryptionTest, LengthsFollowTheBlocks) {
    struct Case {
        std::string text;
        std::size_t base64Length;
    };
    // Padding adds at least one byte and fills up a 32-byte block; Base64 then writes 4 characters
    // for 3 bytes, rounded up. So 31 bytes pad to 32 and give 44 characters, while 32 bytes need a
    // second block: 64 bytes, 22 groups, 88 characters. UTF-8 bytes count, not letters, as the
    // rows with three two-byte letters show.
    const Case cases[] = {
        {"", 44},                    // one block of padding
        {std::string(31, 'a'), 44},  // 31 bytes: one block
        {std::string(32, 'a'), 88},  // 32 bytes: two blocks
        {std::string(33, 'a'), 88},
        {std::string(63, 'a'), 88},
        {std::string(64, 'a'), 128},                              // 96 bytes -> 128 characters
        {"\xC5\x9E\xC4\xB0\xC4\x9E" + std::string(25, 'x'), 44},  // "ŞİĞ" + 25: 31 bytes
        {"\xC5\x9E\xC4\xB0\xC4\x9E" + std::string(26, 'x'), 88},  // 32 bytes
    };
    for (const auto& c : cases) {
        const std::string e = Encryption::Encrypt(c.text);
        EXPECT_EQ(e.size(), c.base64Length) << utf8Bytes(c.text) << " bytes";
        EXPECT_EQ(Encryption::Decrypt(e), c.text) << utf8Bytes(c.text) << " bytes";
    }
}

TEST_F(EncryptionTest, RoundTrips) {
    const std::string cases[] = {
        "",
        "coins",
        "{\"userid\":\"123\",\"score\":4500}",
        "\xC5\x9E\xC4\xB0\xC4\x9E \xC5\x9F\xC4\xB1\xC4\x9F \xC3\xBC\xC3\xB6\xC3\xA7",  // Ş İ Ğ ş ı
                                                                                       // ğ ü ö ç
        "emoji \xF0\x9F\x9A\x8C bus",
        std::string(1000, 'z'),
        "line\nbreaks\r\nand\ttabs ",
    };
    for (const auto& t : cases) EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt(t)), t) << t;
}

TEST_F(EncryptionTest, NulCharactersAreLeftOut) {
    using namespace std::string_literals;
    // The s suffix keeps the characters behind the NUL, which a plain literal turned into a
    // std::string would lose. The NULs vanish over the round trip, even 40 in a row, which is more
    // than a block.
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt("a\0b"s)), "ab");
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt("\0\0\0"s)), "");
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt(std::string(40, '\0') + "x")), "x");
}

TEST_F(EncryptionTest, MalformedUtf8BecomesReplacementCharacters) {
    // A lead byte without its continuation and a byte that UTF-8 does not use both come back as
    // U+FFFD, written EF BF BD.
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt("a\xC3")), "a\xEF\xBF\xBD");
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \xFF escape.
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt("\xFF"
                                                      "b")),
              "\xEF\xBF\xBD"
              "b");
}

TEST_F(EncryptionTest, WhiteSpaceInTheCipherTextIsIgnored) {
    const std::string t = "{\"state\":true}";
    const std::string e = Encryption::Encrypt(t);
    LogCapture log;
    EXPECT_EQ(Encryption::Decrypt(e + "\n"), t);  // as a server may send it
    EXPECT_EQ(Encryption::Decrypt(e + "\r\n"), t);
    // The break after 10 characters falls inside a Base64 group of four, so white space has to be
    // dropped before the characters are grouped.
    EXPECT_EQ(Encryption::Decrypt(" \t" + e.substr(0, 10) + "\n" + e.substr(10)), t);
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(EncryptionTest, EmptyTextDeciphersSilently) {
    LogCapture log;
    EXPECT_EQ(Encryption::Decrypt(""), "");
    // Text that is empty once its white space is dropped is not a failure and gets no log line.
    EXPECT_EQ(Encryption::Decrypt(" \n"), "");
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(EncryptionTest, FailuresGiveTheEmptyTextAndOneLogLine) {
    const std::string sixteenBytes =
        Base64::encode(reinterpret_cast<const std::uint8_t*>("0123456789abcdef"), 16);
    const std::string good = Encryption::Encrypt("hello");
    struct Case {
        const char* what;
        std::string input;
    };
    // The rows fail for different reasons. 43 characters are no whole number of Base64 groups, and
    // 16 bytes are half a block. The 44 characters cut from the front of an 88-character text
    // carry no padding, so they stand for 33 bytes, which is no multiple of 32.
    const Case cases[] = {
        {"plain JSON", "{}"},
        {"not Base64", "hello world!"},
        {"Base64 length", good.substr(0, 43)},
        {"16 bytes", sixteenBytes},
        {"cut to one block of two", Encryption::Encrypt(std::string(40, 'q')).substr(0, 44)},
        {"another key", encryptWithOtherKey("hello")},
        {"padding after the end", good + "===="},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(Encryption::Decrypt(c.input), "") << c.what;
        ASSERT_EQ(log.lines().size(), 1u) << c.what;
        EXPECT_EQ(log.lines()[0].level, engine::Log::Level::Plain) << c.what;
        EXPECT_EQ(log.lines()[0].text.rfind(kExeption, 0), 0u)
            << c.what << ": " << log.lines()[0].text;
        // Longer than the prefix alone, so a reason has to follow it.
        EXPECT_GT(log.lines()[0].text.size(), std::string(kExeption).size()) << c.what;
    }
}

TEST_F(EncryptionTest, SettingsOverridesAreFollowedAndOutputIsStable) {
    const std::string first = Encryption::Encrypt("gameData");
    std::string key, iv;
    Encryption::GenerateKeyIV(key, iv);

    // Key and IV are replaced one after the other, so that each is seen to change the result by
    // itself.
    BuildSettings::setOverrideForTests("cipherKey", key);
    const std::string otherKey = Encryption::Encrypt("gameData");
    BuildSettings::setOverrideForTests("cipherIv", iv);
    const std::string otherPair = Encryption::Encrypt("gameData");
    EXPECT_NE(otherKey, first);
    EXPECT_NE(otherPair, otherKey);
    EXPECT_EQ(Encryption::Decrypt(otherPair), "gameData");

    BuildSettings::clearOverridesForTests();
    EXPECT_EQ(Encryption::Encrypt("gameData"), first);  // back to the build pair

    // The environment overrides the file as well.
    {
        velimo_test::ScopedEnv envKey("VELIMO_CIPHER_KEY", key);
        velimo_test::ScopedEnv envIv("VELIMO_CIPHER_IV", iv);
        // Both variables together must give the same text as the two overrides did. Once they go
        // out of scope, the build's pair counts again.
        EXPECT_EQ(Encryption::Encrypt("gameData"), otherPair);
    }
    EXPECT_EQ(Encryption::Encrypt("gameData"), first);
}

TEST_F(EncryptionTest, UnusableSettingsAreReportedWithoutTheirValues) {
    // Well-formed Base64, but twenty characters hold at most 15 bytes, too few for a 32-byte key.
    const std::string badKey = "c2hvcnRrZXlzZWNyZXQ=";  // 13 bytes
    BuildSettings::setOverrideForTests("cipherKey", badKey);
    LogCapture log;
    // The first call reports the bad setting, the second stays quiet because the setting's text is
    // unchanged, and Decrypt() adds its own line. That makes two lines, both naming the cipherKey
    // setting, and one of them has the decrypt prefix.
    EXPECT_EQ(Encryption::Encrypt("x"), "");  // the error line, once per setting text
    EXPECT_EQ(Encryption::Encrypt("y"), "");
    EXPECT_EQ(Encryption::Decrypt("xtIx7U/b4LdtLdE7GPkT/6onmp2JTKpweYD4FBs0pJQ="),
              "");  // its own decrypt line
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.count(kExeption), 1);
    EXPECT_EQ(log.count("cipherKey setting"), 2);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find(badKey), std::string::npos);
        EXPECT_EQ(line.text.find(BuildSettings::get("cipherIv")), std::string::npos);
    }

    // The key override goes first, so that the IV is the single bad setting.
    BuildSettings::clearOverridesForTests();
    BuildSettings::setOverrideForTests("cipherIv", "not base64 at all");
    EXPECT_EQ(Encryption::Encrypt("x"), "");
    BuildSettings::clearOverridesForTests();
    // A refusal must not stick: with the build's pair back, both directions work again.
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt("x")), "x");
}

TEST_F(EncryptionTest, GenerateKeyIVMakesFreshUsablePairs) {
    std::string k1, iv1, k2, iv2;
    Encryption::GenerateKeyIV(k1, iv1);
    Encryption::GenerateKeyIV(k2, iv2);
    for (const std::string* s : {&k1, &iv1, &k2, &iv2}) {
        // 32 bytes are ten groups of three with two bytes left over: 11 * 4 = 44 characters, with
        // one = at the end and none before it.
        ASSERT_EQ(s->size(), 44u);
        EXPECT_EQ(s->back(), '=');
        EXPECT_NE((*s)[42], '=');
        std::string bytes;
        const char* why = nullptr;
        ASSERT_TRUE(Base64::decode(*s, bytes, why));
        EXPECT_EQ(bytes.size(), 32u);
    }
    EXPECT_NE(k1, k2);
    EXPECT_NE(iv1, iv2);
    EXPECT_NE(k1, iv1);

    BuildSettings::setOverrideForTests("cipherKey", k1);
    BuildSettings::setOverrideForTests("cipherIv", iv1);
    EXPECT_EQ(Encryption::Decrypt(Encryption::Encrypt("works")), "works");
}
