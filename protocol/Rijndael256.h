#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

// The Rijndael block cipher with a 256-bit block and a 256-bit key (14
// rounds), as the payload cipher needs it. AES fixes the block at 128 bits, so
// no AES library gives the same cipher text.
//
// Three implementations give the same bytes: table-driven rounds (four table
// lookups per state column), which run everywhere; byte-shuffle rounds
// (SSSE3 on x86, NEON on arm64), which compute SubBytes over GF(16) with
// 16-entry lookups, several blocks at once when deciphering (two per
// register with AVX-512); and, where the
// processor has AES instructions (x86 AES-NI, the ARMv8 crypto extension),
// rounds made of AES rounds on the two halves of the block after a byte blend
// and shuffle that turn AES's row shifts into Rijndael-256's (the method of
// Intel's AES-NI white paper). All are checked against published vectors
// and libmcrypt.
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

    // The implementations, slowest first. Each gives the same bytes.
    enum class Rounds {
        Table,         // four table lookups per column: everywhere (the browser too)
        Shuffle,       // byte shuffles (SSSE3, NEON), no secret-dependent addresses
        WideShuffle,   // the same, deciphering two blocks per AVX-512 register (x86)
        Instructions,  // the AES instructions (x86 AES-NI, the ARMv8 crypto extension)
    };
    static bool available(Rounds rounds);
    enum class Direction { Encrypt, Decrypt };
    // The rounds in use: the instructions where the processor has them, else
    // the faster portable rounds for the architecture and direction (x86: the
    // table rounds to encipher, the shuffles to decipher, eight blocks at once
    // where the processor has AVX-512BW, else four; arm64: the NEON shuffles, which also keep
    // secret bytes out of memory addresses).
    static Rounds active(Direction direction);
    // Process-wide, for tests and benchmarks: these rounds from now on where
    // available (else the best), or the best again.
    static void useRounds(Rounds rounds);
    static void useBestRounds();
    // The best as on a processor without the AES instructions.
    static void useBestPortableRounds();
    static const char* name(Rounds rounds);

private:
    static constexpr int kWords = 8 * (kRounds + 1);
    std::uint32_t ek_[kWords] = {};  // encryption round keys, round 0 first
    std::uint32_t dk_[kWords] = {};  // equivalent-inverse-cipher round keys
    // The byte-shuffle rounds' keys: by rows, in their bases (see the source).
    alignas(16) std::uint8_t sek_[kRounds + 1][kBlockBytes] = {};
    alignas(16) std::uint8_t sdk_[kRounds + 1][kBlockBytes] = {};
};

}  // namespace protocol
