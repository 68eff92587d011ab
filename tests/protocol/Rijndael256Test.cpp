// The block cipher against published Rijndael vectors and against libmcrypt's
// independent rijndael-256, and whole messages (CBC + PKCS#7) against mcrypt.
#include "protocol/Rijndael256.h"

#include <gtest/gtest.h>
#include <mcrypt.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/BuildSettings.h"
#include "game/profile/Encryption.h"
#include "protocol/TextCodec.h"

using protocol::Base64;
using protocol::Rijndael256;
using protocol::Utf8;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits per byte, so "2b7e" gives 0x2b, 0x7e. The bound i + 1 < size drops an odd last
// digit, and empty text gives no bytes.
Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// High four bits first, so 0xa4 becomes "a4", the order fromHex reads. Comparing blocks as hex
// makes a failed check print readable text instead of raw bytes.
std::string toHex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// libmcrypt's rijndael-256, set up per message as the game does with its own.
Bytes mcryptRun(const char* mode, const Bytes& key, const Bytes* iv, Bytes data, bool decrypt) {
    // The casts are there because libmcrypt's functions take non-const pointers.
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr,
                                   const_cast<char*>(mode), nullptr);
    EXPECT_TRUE(td != MCRYPT_FAILED);
    // EXPECT records the failure but does not stop, so the function has to leave by itself before
    // using a bad handle.
    if (td == MCRYPT_FAILED) return {};
    // ECB callers pass no IV and get 32 zero bytes. The caller's IV is copied because the library
    // is handed a writable pointer.
    Bytes ivCopy = iv ? *iv : Bytes(32, 0);
    EXPECT_EQ(mcrypt_generic_init(td, const_cast<std::uint8_t*>(key.data()),
                                  static_cast<int>(key.size()), ivCopy.data()),
              0);
    // The data is a by-value copy that the library overwrites in place, then returned. Its length
    // must be a multiple of the 32-byte block, as no padding is added here.
    if (!data.empty()) {
        if (decrypt)
            mdecrypt_generic(td, data.data(), static_cast<int>(data.size()));
        else
            mcrypt_generic(td, data.data(), static_cast<int>(data.size()));
    }
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    return data;
}

// Padding is 1 to 32 bytes, each holding the pad length. A text of 31 bytes gets a single 1; one
// of 32 bytes, or an empty one, gets a whole extra block of 32s, so the padding can always be told
// from the text.
Bytes pkcs7(const std::string& text) {
    Bytes b(text.begin(), text.end());
    const std::size_t pad = 32 - b.size() % 32;
    b.insert(b.end(), pad, static_cast<std::uint8_t>(pad));
    return b;
}

Bytes decode(const std::string& base64) {
    std::string out;
    const char* why = nullptr;
    EXPECT_TRUE(Base64::decode(base64, out, why)) << why;
    return Bytes(out.begin(), out.end());
}

// Takes one draw per byte, so with a fixed seed the bytes depend on the order of the calls; adding
// a call shifts everything drawn after it.
Bytes randomBytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() & 0xff);
    return b;
}

using Rounds = Rijndael256::Rounds;
// The wide rounds are AVX-512 only: on other architectures they are not a
// missing feature, so they are not listed (an arm64 run must skip nothing).
constexpr Rounds kAllRounds[] = {Rounds::Table, Rounds::Shuffle,
#if defined(__x86_64__)
                                 Rounds::WideShuffle,
#endif
                                 Rounds::Instructions};

// Runs the body with each implementation the processor can run.
class Rijndael256Test : public ::testing::TestWithParam<Rounds> {
protected:
    void SetUp() override {
        // A skip here returns from SetUp and keeps the body from running, but TearDown still runs.
        if (!Rijndael256::available(GetParam()))
            GTEST_SKIP() << "no " << Rijndael256::name(GetParam()) << " on this processor";
        // The choice is static state shared by all ciphers, not part of one object. Both
        // directions are checked, since otherwise a test could pass while running another
        // implementation than the one it is named for.
        Rijndael256::useRounds(GetParam());
        ASSERT_EQ(Rijndael256::active(Rijndael256::Direction::Encrypt), GetParam());
        ASSERT_EQ(Rijndael256::active(Rijndael256::Direction::Decrypt), GetParam());
    }
    // Runs even when an ASSERT has left the body early, so neither the forced rounds nor
    // overridden keys leak into the next test.
    void TearDown() override {
        Rijndael256::useBestRounds();
        engine::BuildSettings::clearOverridesForTests();
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Each, Rijndael256Test, ::testing::ValuesIn(kAllRounds),
                         [](const auto& info) -> std::string {
                             // The returned text becomes the last part of the test's name, so it
                             // must be unique and hold only letters, digits and underscores.
                             switch (info.param) {
                                 case Rounds::Table:
                                     return "Tables";
                                 case Rounds::Shuffle:
                                     return "ByteShuffles";
                                 case Rounds::WideShuffle:
                                     return "WideByteShuffles";
                                 case Rounds::Instructions:
                                     return "AesInstructions";
                             }
                             // Reached only by a value outside the listed ones; the lambda must
                             // return a string on every path.
                             return "";
                         });

TEST_P(Rijndael256Test, PublishedVector256BitBlockAnd256BitKey) {
    const Bytes key = fromHex("2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe");
    const Bytes plain = fromHex("3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8");
    const std::string cipherHex =
        "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a";

    const Rijndael256 cipher(key.data());
    std::uint8_t out[32], back[32];
    cipher.encryptBlock(plain.data(), out);
    EXPECT_EQ(toHex(out, 32), cipherHex);
    cipher.decryptBlock(out, back);
    EXPECT_EQ(toHex(back, 32), toHex(plain.data(), 32));

    // In place, as CBC uses it.
    std::uint8_t inPlace[32];
    std::copy(plain.begin(), plain.end(), inPlace);
    cipher.encryptBlock(inPlace, inPlace);
    EXPECT_EQ(toHex(inPlace, 32), cipherHex);
}

TEST_P(Rijndael256Test, BlocksMatchLibmcryptForRandomKeys) {
    // The fixed seed gives every implementation the same 300 keys and blocks, and makes a failing
    // round repeatable.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        const Bytes key = randomBytes(rng, 32);
        const Bytes block = randomBytes(rng, 32);
        const Rijndael256 cipher(key.data());
        std::uint8_t enc[32], dec[32];
        cipher.encryptBlock(block.data(), enc);
        // Deciphers the random block itself, not enc, so decryption is held against libmcrypt on
        // its own and not merely as the inverse of encryption.
        cipher.decryptBlock(block.data(), dec);
        const Bytes refEnc = mcryptRun("ecb", key, nullptr, block, false);
        const Bytes refDec = mcryptRun("ecb", key, nullptr, block, true);
        ASSERT_EQ(toHex(enc, 32), toHex(refEnc.data(), 32)) << "round " << round;
        ASSERT_EQ(toHex(dec, 32), toHex(refDec.data(), 32)) << "round " << round;
    }
}

TEST_P(Rijndael256Test, CbcMatchesLibmcryptAndRunsInPlace) {
    std::mt19937 rng(7);
    const Bytes key = randomBytes(rng, 32), iv = randomBytes(rng, 32);
    const Rijndael256 cipher(key.data());
    // The counts sit on and beside multiples of 4, 8, 16 and 64, where code that takes several
    // blocks at once has to hand over to its remainder.
    for (std::size_t blocks : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 65u}) {
        const Bytes plain = randomBytes(rng, 32 * blocks);
        Bytes enc(plain.size());
        cipher.encryptCbc(iv.data(), plain.data(), enc.data(), blocks);
        EXPECT_EQ(enc, mcryptRun("cbc", key, &iv, plain, false)) << blocks;

        Bytes dec = enc;
        // In CBC each plain block needs the cipher block before it, which writing in place
        // overwrites. The decryptor must therefore save that block first.
        cipher.decryptCbc(iv.data(), dec.data(), dec.data(), blocks);
        EXPECT_EQ(dec, plain) << blocks;
    }
}

// Whole messages: the game's Encrypt against mcrypt over the same padded bytes,
// with the build's key pair and with fresh random pairs.
TEST_P(Rijndael256Test, MessagesOf0To200BytesMatchLibmcrypt) {
    struct Pair {
        std::string key, iv;
    };
    // The build's own pair is read before the loop below sets any override; later, get could
    // return an overridden value.
    std::vector<Pair> pairs = {
        {engine::BuildSettings::get("cipherKey"), engine::BuildSettings::get("cipherIv")}};
    for (int i = 0; i < 3; ++i) {
        Pair p;
        Encryption::GenerateKeyIV(p.key, p.iv);
        pairs.push_back(p);
    }
    std::mt19937 rng(42);
    for (const Pair& pair : pairs) {
        // Encrypt and Decrypt take only the text, so the pair reaches them through the build
        // settings. The same pair is decoded below for mcrypt.
        engine::BuildSettings::setOverrideForTests("cipherKey", pair.key);
        engine::BuildSettings::setOverrideForTests("cipherIv", pair.iv);
        const Bytes key = decode(pair.key), iv = decode(pair.iv);
        ASSERT_EQ(key.size(), 32u);
        ASSERT_EQ(iv.size(), 32u);
        // These lengths meet every padding from 1 to 32 bytes several times. For example, 200
        // bytes leave 8 in the last block, take 24 of padding and make 224.
        for (std::size_t n = 0; n <= 200; ++n) {
            const Bytes raw = randomBytes(rng, n);
            const std::string text(raw.begin(), raw.end());
            const std::string cipherText = Encryption::Encrypt(text);
            const Bytes reference = mcryptRun("cbc", key, &iv, pkcs7(text), false);
            ASSERT_EQ(decode(cipherText), reference) << "length " << n;
            // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11
            // groups and 44 characters.
            ASSERT_EQ(cipherText.size(), 4 * ((reference.size() + 2) / 3)) << n;

            // And back: mcrypt's cipher text deciphers to the text as UTF-8
            // without U+0000 (random bytes are rarely well-formed).
            const std::string base64 = Base64::encode(reference.data(), reference.size());
            ASSERT_EQ(Encryption::Decrypt(base64), Utf8::sanitize(text)) << n;
        }
    }
    engine::BuildSettings::clearOverridesForTests();
}

// The implementations agree on long random messages, in place and not, and
// the block functions agree with one-block CBC.
TEST(Rijndael256, AllRoundsAgree) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        const Bytes key = randomBytes(rng, 32), iv = randomBytes(rng, 32);
        const std::size_t blocks = 1 + rng() % 70;
        const Bytes plain = randomBytes(rng, 32 * blocks);
        // One object, keyed once, serves all the implementations below, so its prepared key must
        // suit whichever rounds are selected later.
        const Rijndael256 cipher(key.data());
        Bytes enc[std::size(kAllRounds)], dec[std::size(kAllRounds)];
        for (std::size_t k = 0; k < std::size(kAllRounds); ++k) {
            const Rounds r = kAllRounds[k];
            if (!Rijndael256::available(r)) continue;
            Rijndael256::useRounds(r);
            enc[k].resize(plain.size());
            // The plain bytes stand in as cipher text. Any whole blocks can be deciphered, and
            // only agreement between implementations is compared here.
            dec[k] = plain;
            cipher.encryptCbc(iv.data(), plain.data(), enc[k].data(), blocks);
            cipher.decryptCbc(iv.data(), dec[k].data(), dec[k].data(), blocks);
            Bytes one(32);
            cipher.decryptBlock(plain.data(), one.data());
            Bytes cbcOne(32);
            // With a zero IV the XOR of CBC changes nothing, so the first block must equal the
            // bare block function's result.
            const Bytes zero(32, 0);
            cipher.decryptCbc(zero.data(), plain.data(), cbcOne.data(), 1);
            EXPECT_EQ(one, cbcOne) << Rijndael256::name(r);
        }
        // Restored before the ASSERTs, which would leave the test early and keep the last forced
        // choice for later tests.
        Rijndael256::useBestRounds();
        for (std::size_t k = 0; k < std::size(kAllRounds); ++k) {
            const Rounds r = kAllRounds[k];
            // Skipped implementations left their buffers empty, so they must be passed over here
            // too. Entry 0, the table rounds, is the reference and has to be available.
            if (!Rijndael256::available(r)) continue;
            ASSERT_EQ(enc[k], enc[0]) << round << " " << Rijndael256::name(r);
            ASSERT_EQ(dec[k], dec[0]) << round << " " << Rijndael256::name(r);
        }
    }
}
