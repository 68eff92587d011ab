#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

// The Rijndael block cipher with a 256-bit block and a 256-bit key (14
// rounds), as the payload cipher needs it. AES fixes the block at 128 bits, so
// no AES library gives the same cipher text.
//
// Two implementations give the same bytes: table-driven rounds (four table
// lookups per state column), which run everywhere, and, on x86 processors
// with the AES instructions, rounds made of AES rounds on the two halves of
// the block after a byte blend and shuffle that turn AES's row shifts into
// Rijndael-256's (the method of Intel's AES-NI white paper). The table rounds
// are bound by their 32 lookups a round; the instructions are several times
// faster. Both are checked against published vectors and libmcrypt.
class Rijndael256 {
public:
    static constexpr std::size_t kBlockBytes = 32;
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr int kRounds = 14;

    Rijndael256() = default;
    explicit Rijndael256(const std::uint8_t key[kKeyBytes]) { setKey(key); }

    // Expands the key into the encryption and decryption schedules.
    void setKey(const std::uint8_t key[kKeyBytes]);

    // One block; `in` and `out` may be the same buffer.
    void encryptBlock(const std::uint8_t in[kBlockBytes], std::uint8_t out[kBlockBytes]) const;
    void decryptBlock(const std::uint8_t in[kBlockBytes], std::uint8_t out[kBlockBytes]) const;

    // CBC over whole blocks, starting from `iv`; `in` and `out` may be the
    // same buffer (in-place), otherwise they must not overlap.
    void encryptCbc(const std::uint8_t iv[kBlockBytes], const std::uint8_t* in, std::uint8_t* out,
                    std::size_t blocks) const;
    void decryptCbc(const std::uint8_t iv[kBlockBytes], const std::uint8_t* in, std::uint8_t* out,
                    std::size_t blocks) const;

    // Whether the AES-instruction rounds are in use: the processor has them and
    // they are not switched off. Switching is process-wide, for tests and
    // benchmarks; the output is the same either way.
    static bool hardwareActive();
    static bool hardwareAvailable();
    static void setHardwareEnabled(bool enabled);

private:
    static constexpr int kWords = 8 * (kRounds + 1);
    std::uint32_t ek_[kWords] = {};  // encryption round keys, round 0 first
    std::uint32_t dk_[kWords] = {};  // equivalent-inverse-cipher round keys
};

}  // namespace protocol
