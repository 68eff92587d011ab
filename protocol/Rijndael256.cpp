#include "protocol/Rijndael256.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#include <sys/auxv.h>
#endif

namespace protocol {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// State words hold one column each, row 0 in the low byte, so a column is a
// plain little-endian load of four cipher-text bytes.
inline u32 load32(const u8* p) {
    // memcpy lets p have any alignment; the swap on big-endian machines keeps row 0 in the low
    // byte.
    u32 v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
inline void store32(u8* p, u32 v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Doubles x in the cipher's byte field: a bit shifted out at the top is folded back with 0x1b, so
// 0x57 gives 0xae and 0xae gives 0x47.
constexpr u8 xtime(u8 x) {
    return u8((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}
// Multiplies by shift and xor, since addition in this field is xor: gmul(0x57, 3) = 0x57 ^ 0xae =
// 0xf9.
constexpr u8 gmul(u8 a, u8 b) {
    u8 p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}
// n has to be 1 to 7; the S-box uses 1 to 4.
constexpr u8 rotl8(u8 x, int n) {
    return u8((x << n) | (x >> (8 - n)));
}

constexpr std::array<u8, 256> makeSbox() {
    // Multiplicative inverses from powers of the generator 3, then the affine map.
    std::array<u8, 256> exp{}, log{};
    u8 p = 1;
    // The powers of 3 pass through all 255 nonzero bytes once, so exp and log become inverse
    // tables; exp[255] and log[0] are left at 0.
    for (int i = 0; i < 255; ++i) {
        exp[i] = p;
        log[p] = u8(i);
        p = gmul(p, 3);
    }
    std::array<u8, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // The inverse of 3^k is 3^(255 - k). The modulo is for x = 1, where log is 0 and index 255
        // has to wrap to 0; x = 0 has no inverse and maps to 0.
        const u8 inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
        // For x = 1 the inverse is 1, the rotations xor to 0x1f, and 0x1f ^ 0x63 gives 0x7c.
        s[x] = u8(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<u8, 256> kS = makeSbox();

constexpr std::array<u8, 256> makeInvSbox() {
    std::array<u8, 256> si{};
    // Fills all 256 entries because the S-box is a permutation: no two x share a value.
    for (int x = 0; x < 256; ++x) si[kS[x]] = u8(x);
    return si;
}

constexpr std::array<u8, 256> kSi = makeInvSbox();

// Inverse of b0 to b3: r0 lands in the low byte, the same layout as load32 gives.
constexpr u32 pack(u8 r0, u8 r1, u8 r2, u8 r3) {
    return u32(r0) | (u32(r1) << 8) | (u32(r2) << 16) | (u32(r3) << 24);
}

// Te_k[x]: SubBytes then MixColumns of byte x standing in row k of a column.
constexpr std::array<u32, 256> makeTe(int k) {
    std::array<u32, 256> t{};
    for (int x = 0; x < 256; ++x) {
        const u8 s = kS[x];
        // The factors 2, 1, 1, 3 are the column of the mixing matrix for row 0. For row k the same
        // factors sit k rows further down, hence the rotation by 8 * k bits.
        t[x] = std::rotl(pack(gmul(s, 2), s, s, gmul(s, 3)), 8 * k);
    }
    return t;
}
// Td_k[x]: InvSubBytes then InvMixColumns of byte x standing in row k.
constexpr std::array<u32, 256> makeTd(int k) {
    std::array<u32, 256> t{};
    for (int x = 0; x < 256; ++x) {
        const u8 s = kSi[x];
        // As in makeTe, with the inverse matrix's factors 14, 9, 13 and 11.
        t[x] = std::rotl(pack(gmul(s, 14), gmul(s, 9), gmul(s, 13), gmul(s, 11)), 8 * k);
    }
    return t;
}

// The four tables of each direction side by side, so the rounds address all
// of them from one register (the state and round keys need the others).
struct Tables {
    std::array<u32, 256> t[4];
};
alignas(64) constexpr Tables kTe = {{makeTe(0), makeTe(1), makeTe(2), makeTe(3)}};
alignas(64) constexpr Tables kTd = {{makeTd(0), makeTd(1), makeTd(2), makeTd(3)}};
constexpr const std::array<u32, 256>& kTd0 = kTd.t[0];
constexpr const std::array<u32, 256>& kTd1 = kTd.t[1];
constexpr const std::array<u32, 256>& kTd2 = kTd.t[2];
constexpr const std::array<u32, 256>& kTd3 = kTd.t[3];

inline u32 b0(u32 w) {
    return w & 0xff;
}
inline u32 b1(u32 w) {
    return (w >> 8) & 0xff;
}
inline u32 b2(u32 w) {
    return (w >> 16) & 0xff;
}
inline u32 b3(u32 w) {
    return w >> 24;
}

// With a 256-bit block, ShiftRows moves rows 1, 2 and 3 by 1, 3 and 4 columns.
// A round is written by source column into local sums: each input word gives
// its four bytes to four output columns and is then dead, which keeps the
// state in registers (by output column, x86-64 ran out of them and spilled).
// Enciphering, byte k of input word i goes to column i - 0, 1, 3, 4;
// deciphering, to column i + 0, 1, 3, 4.
template <int D1, int D2, int D3>
inline void tableRound(const Tables& tab, const u32* s, u32* t, const u32* rk) {
    u32 c[8];
    for (int j = 0; j < 8; ++j) c[j] = rk[j];
    for (int i = 0; i < 8; ++i) {
        const u32 w = s[i];
        c[i] ^= tab.t[0][b0(w)];
        c[(i + D1) & 7] ^= tab.t[1][b1(w)];
        c[(i + D2) & 7] ^= tab.t[2][b2(w)];
        c[(i + D3) & 7] ^= tab.t[3][b3(w)];
    }
    for (int j = 0; j < 8; ++j) t[j] = c[j];
}
#define VELIMO_ENC_ROUND(t, s, rk) tableRound<7, 5, 4>(kTe, s, t, rk)
#define VELIMO_DEC_ROUND(t, s, rk) tableRound<1, 3, 4>(kTd, s, t, rk)

// `s` holds the block already combined with round key 0; the result goes to `out`.
inline void encryptState(u32 s[8], const u32* ek, u32 out[8]) {
    // The state swings between s and t, two rounds per pass, which saves copying but destroys the
    // caller's s. With 14 rounds the loop does 1 to 12.
    u32 t[8];
    for (int r = 1; r < Rijndael256::kRounds - 1; r += 2) {
        VELIMO_ENC_ROUND(t, s, ek + 8 * r);
        VELIMO_ENC_ROUND(s, t, ek + 8 * (r + 1));
    }
    // Round 13 stands alone so that the state ends in t, where the last round reads it.
    VELIMO_ENC_ROUND(t, s, ek + 8 * (Rijndael256::kRounds - 1));
    const u32* rk = ek + 8 * Rijndael256::kRounds;
    // The last round has no MixColumns, so it uses the plain S-box instead of the tables, with the
    // same row shifts.
    for (int j = 0; j < 8; ++j)
        out[j] = pack(kS[b0(t[j])], kS[b1(t[(j + 1) & 7])], kS[b2(t[(j + 3) & 7])],
                      kS[b3(t[(j + 4) & 7])]) ^
                 rk[j];
}

inline void decryptState(u32 s[8], const u32* dk, u32 out[8]) {
    u32 t[8];
    for (int r = 1; r < Rijndael256::kRounds - 1; r += 2) {
        VELIMO_DEC_ROUND(t, s, dk + 8 * r);
        VELIMO_DEC_ROUND(s, t, dk + 8 * (r + 1));
    }
    VELIMO_DEC_ROUND(t, s, dk + 8 * (Rijndael256::kRounds - 1));
    const u32* rk = dk + 8 * Rijndael256::kRounds;
    for (int j = 0; j < 8; ++j)
        out[j] = pack(kSi[b0(t[j])], kSi[b1(t[(j + 7) & 7])], kSi[b2(t[(j + 5) & 7])],
                      kSi[b3(t[(j + 4) & 7])]) ^
                 rk[j];
}

#undef VELIMO_ENC_ROUND
#undef VELIMO_DEC_ROUND

// --- AES-instruction rounds ------------------------------------------------
//
// The block is two AES states: columns 0-3 and 4-7. AESENC applies AES's row
// shifts (row r by r columns within its half) before SubBytes, MixColumns and
// the round key; blending the two halves byte by byte and shuffling each
// result first makes that the 256-bit row shifts (rows by 0, 1, 3, 4 columns
// across the whole block). AESDEC likewise with the inverse shifts and the
// equivalent-inverse-cipher keys, which are the table path's dk_.
#if defined(__x86_64__) || defined(__i386__)
#define VELIMO_RIJNDAEL_HW 1

#define VELIMO_HW __attribute__((target("aes,sse4.1")))

// -128 sets a byte's top bit, which makes the blend take that byte from the other half. Output
// column 0 needs row 3 of column 4: the mask takes byte 3 from the other half, the shuffle puts it
// at byte 15, and AESENC's own row shift brings it to column 0.
VELIMO_HW inline __m128i encBlend() {
    return _mm_setr_epi8(0, -128, -128, -128, 0, 0, -128, -128, 0, 0, -128, -128, 0, 0, 0, -128);
}
VELIMO_HW inline __m128i encShuffle() {
    return _mm_setr_epi8(0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3);
}
// For deciphering, output column 0 needs row 1 of column 7, which is byte 13 of the other half, so
// byte 13 is marked here.
VELIMO_HW inline __m128i decBlend() {
    return _mm_setr_epi8(0, 0, 0, -128, 0, 0, -128, -128, 0, 0, -128, -128, 0, -128, -128, -128);
}
VELIMO_HW inline __m128i decShuffle() {
    return _mm_setr_epi8(0, 1, 14, 15, 4, 5, 2, 3, 8, 9, 6, 7, 12, 13, 10, 11);
}

// Loads half a round key: round r uses i = 2r for columns 0-3 and 2r + 1 for columns 4-7.
VELIMO_HW inline __m128i rkey(const u32* k, int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4 * i));
}

// One block already combined with round key 0.
VELIMO_HW inline void hwEncrypt(__m128i& a, __m128i& b, const u32* ek) {
    const __m128i m = encBlend(), sh = encShuffle();
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        // x and y are both formed before a and b change, since each takes bytes from both halves.
        const __m128i x = _mm_shuffle_epi8(_mm_blendv_epi8(a, b, m), sh);
        const __m128i y = _mm_shuffle_epi8(_mm_blendv_epi8(b, a, m), sh);
        a = _mm_aesenc_si128(x, rkey(ek, 2 * r));
        b = _mm_aesenc_si128(y, rkey(ek, 2 * r + 1));
    }
    const __m128i x = _mm_shuffle_epi8(_mm_blendv_epi8(a, b, m), sh);
    const __m128i y = _mm_shuffle_epi8(_mm_blendv_epi8(b, a, m), sh);
    // The last round uses the instruction that leaves out MixColumns.
    a = _mm_aesenclast_si128(x, rkey(ek, 2 * Rijndael256::kRounds));
    b = _mm_aesenclast_si128(y, rkey(ek, 2 * Rijndael256::kRounds + 1));
}

// Four blocks side by side (CBC decryption has no chain between blocks).
VELIMO_HW inline void hwDecrypt4(__m128i* v, const u32* dk) {
    // v holds the four blocks as pairs of halves, v[i] and v[i + 1] for even i. Their instructions
    // do not depend on one another, so the processor can overlap them.
    const __m128i m = decBlend(), sh = decShuffle();
    for (int r = 1; r <= Rijndael256::kRounds; ++r) {
        const __m128i k0 = rkey(dk, 2 * r), k1 = rkey(dk, 2 * r + 1);
        for (int i = 0; i < 8; i += 2) {
            const __m128i x = _mm_shuffle_epi8(_mm_blendv_epi8(v[i], v[i + 1], m), sh);
            const __m128i y = _mm_shuffle_epi8(_mm_blendv_epi8(v[i + 1], v[i], m), sh);
            if (r < Rijndael256::kRounds) {
                v[i] = _mm_aesdec_si128(x, k0);
                v[i + 1] = _mm_aesdec_si128(y, k1);
            } else {
                v[i] = _mm_aesdeclast_si128(x, k0);
                v[i + 1] = _mm_aesdeclast_si128(y, k1);
            }
        }
    }
}

// Single-block form of hwDecrypt4, for the blocks left over after the groups of four.
VELIMO_HW inline void hwDecrypt(__m128i& a, __m128i& b, const u32* dk) {
    const __m128i m = decBlend(), sh = decShuffle();
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        const __m128i x = _mm_shuffle_epi8(_mm_blendv_epi8(a, b, m), sh);
        const __m128i y = _mm_shuffle_epi8(_mm_blendv_epi8(b, a, m), sh);
        a = _mm_aesdec_si128(x, rkey(dk, 2 * r));
        b = _mm_aesdec_si128(y, rkey(dk, 2 * r + 1));
    }
    const __m128i x = _mm_shuffle_epi8(_mm_blendv_epi8(a, b, m), sh);
    const __m128i y = _mm_shuffle_epi8(_mm_blendv_epi8(b, a, m), sh);
    a = _mm_aesdeclast_si128(x, rkey(dk, 2 * Rijndael256::kRounds));
    b = _mm_aesdeclast_si128(y, rkey(dk, 2 * Rijndael256::kRounds + 1));
}

// Unaligned load, so callers may pass buffers at any address.
inline __m128i load128(const u8* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store128(u8* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

VELIMO_HW void hwEncryptCbc(const u32* ek, const u8* iv, const u8* in, u8* out,
                            std::size_t blocks) {
    // pa and pb carry the chain: first the IV, then the cipher block just made. Each block needs
    // the one before it, so enciphering cannot be done four at a time.
    __m128i pa = load128(iv), pb = load128(iv + 16);
    const __m128i k0 = rkey(ek, 0), k1 = rkey(ek, 1);
    for (std::size_t n = 0; n < blocks; ++n, in += 32, out += 32) {
        // Adds the chain value and round key 0 in one go, as hwEncrypt expects.
        pa = _mm_xor_si128(_mm_xor_si128(load128(in), pa), k0);
        pb = _mm_xor_si128(_mm_xor_si128(load128(in + 16), pb), k1);
        hwEncrypt(pa, pb, ek);
        store128(out, pa);
        store128(out + 16, pb);
    }
}

VELIMO_HW void hwDecryptCbc(const u32* dk, const u8* iv, const u8* in, u8* out,
                            std::size_t blocks) {
    __m128i pa = load128(iv), pb = load128(iv + 16);
    const __m128i k0 = rkey(dk, 0), k1 = rkey(dk, 1);
    std::size_t n = 0;
    // Six blocks make one pass here and two in the loop below.
    for (; n + 4 <= blocks; n += 4, in += 128, out += 128) {
        // c keeps the cipher text, because the stores overwrite it when in and out are the same
        // buffer and the chain still needs it.
        __m128i c[8], v[8];
        for (int i = 0; i < 8; ++i) {
            c[i] = load128(in + 16 * i);
            v[i] = _mm_xor_si128(c[i], (i & 1) ? k1 : k0);
        }
        hwDecrypt4(v, dk);
        // The first block of a group chains to the value from before the group; for the others,
        // c[i - 2] is the same half of the preceding cipher block.
        store128(out, _mm_xor_si128(v[0], pa));
        store128(out + 16, _mm_xor_si128(v[1], pb));
        for (int i = 2; i < 8; ++i) store128(out + 16 * i, _mm_xor_si128(v[i], c[i - 2]));
        // The group's last cipher block becomes the chain value for what follows.
        pa = c[6];
        pb = c[7];
    }
    for (; n < blocks; ++n, in += 32, out += 32) {
        const __m128i ca = load128(in), cb = load128(in + 16);
        __m128i a = _mm_xor_si128(ca, k0), b = _mm_xor_si128(cb, k1);
        hwDecrypt(a, b, dk);
        store128(out, _mm_xor_si128(a, pa));
        store128(out + 16, _mm_xor_si128(b, pb));
        pa = ca;
        pb = cb;
    }
}

bool detectHardware() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1") &&
           std::endian::native == std::endian::little;
}
#elif defined(__aarch64__) && defined(__ARM_NEON)
#define VELIMO_RIJNDAEL_HW 1

// The same method with the ARMv8 AES instructions: AESE is AddRoundKey,
// ShiftRows and SubBytes, AESMC MixColumns; with a zero key they make the
// AES round the x86 path uses, and the round key follows.
#define VELIMO_HW __attribute__((target("+crypto")))

constexpr u8 kEncBlend[16] = {0, 0xff, 0xff, 0xff, 0, 0, 0xff, 0xff,
                              0, 0,    0xff, 0xff, 0, 0, 0,    0xff};
constexpr u8 kEncShuffle[16] = {0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3};
constexpr u8 kDecBlend[16] = {0, 0, 0,    0xff, 0, 0,    0xff, 0xff,
                              0, 0, 0xff, 0xff, 0, 0xff, 0xff, 0xff};
constexpr u8 kDecShuffle[16] = {0, 1, 14, 15, 4, 5, 2, 3, 8, 9, 6, 7, 12, 13, 10, 11};

VELIMO_HW inline uint8x16_t rkey(const u32* k, int i) {
    return vld1q_u8(reinterpret_cast<const u8*>(k + 4 * i));
}

// Rows moved across the halves: blend (b where the mask is set), then shuffle.
VELIMO_HW inline uint8x16_t mixHalves(uint8x16_t a, uint8x16_t b, uint8x16_t m, uint8x16_t sh) {
    return vqtbl1q_u8(vbslq_u8(m, b, a), sh);
}

VELIMO_HW void hwEncryptCbc(const u32* ek, const u8* iv, const u8* in, u8* out,
                            std::size_t blocks) {
    const uint8x16_t m = vld1q_u8(kEncBlend), sh = vld1q_u8(kEncShuffle), zero = vdupq_n_u8(0);
    uint8x16_t pa = vld1q_u8(iv), pb = vld1q_u8(iv + 16);
    for (std::size_t n = 0; n < blocks; ++n, in += 32, out += 32) {
        uint8x16_t a = veorq_u8(veorq_u8(vld1q_u8(in), pa), rkey(ek, 0));
        uint8x16_t b = veorq_u8(veorq_u8(vld1q_u8(in + 16), pb), rkey(ek, 1));
        for (int r = 1; r < Rijndael256::kRounds; ++r) {
            const uint8x16_t x = mixHalves(a, b, m, sh), y = mixHalves(b, a, m, sh);
            a = veorq_u8(vaesmcq_u8(vaeseq_u8(x, zero)), rkey(ek, 2 * r));
            b = veorq_u8(vaesmcq_u8(vaeseq_u8(y, zero)), rkey(ek, 2 * r + 1));
        }
        const uint8x16_t x = mixHalves(a, b, m, sh), y = mixHalves(b, a, m, sh);
        pa = veorq_u8(vaeseq_u8(x, zero), rkey(ek, 2 * Rijndael256::kRounds));
        pb = veorq_u8(vaeseq_u8(y, zero), rkey(ek, 2 * Rijndael256::kRounds + 1));
        vst1q_u8(out, pa);
        vst1q_u8(out + 16, pb);
    }
}

VELIMO_HW void hwDecryptCbc(const u32* dk, const u8* iv, const u8* in, u8* out,
                            std::size_t blocks) {
    const uint8x16_t m = vld1q_u8(kDecBlend), sh = vld1q_u8(kDecShuffle), zero = vdupq_n_u8(0);
    uint8x16_t pa = vld1q_u8(iv), pb = vld1q_u8(iv + 16);
    for (std::size_t n = 0; n < blocks; ++n, in += 32, out += 32) {
        const uint8x16_t ca = vld1q_u8(in), cb = vld1q_u8(in + 16);
        uint8x16_t a = veorq_u8(ca, rkey(dk, 0)), b = veorq_u8(cb, rkey(dk, 1));
        for (int r = 1; r < Rijndael256::kRounds; ++r) {
            const uint8x16_t x = mixHalves(a, b, m, sh), y = mixHalves(b, a, m, sh);
            a = veorq_u8(vaesimcq_u8(vaesdq_u8(x, zero)), rkey(dk, 2 * r));
            b = veorq_u8(vaesimcq_u8(vaesdq_u8(y, zero)), rkey(dk, 2 * r + 1));
        }
        const uint8x16_t x = mixHalves(a, b, m, sh), y = mixHalves(b, a, m, sh);
        a = veorq_u8(vaesdq_u8(x, zero), rkey(dk, 2 * Rijndael256::kRounds));
        b = veorq_u8(vaesdq_u8(y, zero), rkey(dk, 2 * Rijndael256::kRounds + 1));
        vst1q_u8(out, veorq_u8(a, pa));
        vst1q_u8(out + 16, veorq_u8(b, pb));
        pa = ca;
        pb = cb;
    }
}

bool detectHardware() {
    return (getauxval(AT_HWCAP) & (1ul << 3)) != 0;  // HWCAP_AES
}
#else
bool detectHardware() {
    return false;
}
#endif

// --- byte-shuffle rounds -----------------------------------------------------
//
// No AES instructions, no secret-dependent table addresses: SubBytes is the
// inversion in GF(2^8) written over GF(16), where every step is a lookup in
// a 16-entry table (one byte shuffle for 16 bytes at once) or an addition.
//
// A byte x is held as x = k + i*s with k, i in GF(16) (the high and low
// nibble, in the basis 1, w, w^2, w^3 of GF(16), w = 3^17) and s a root of
// z^2 + a z + a, irreducible over GF(16). With j = i + k,
//   P = 1 / (1/i + a/k) + j  and  Q = 1 / (1/j + a/k) + i
// are N / (k + a i) and N / (k + a j) for the norm N = k^2 + a i k + a i^2,
// so 1/x = (1/P) e1 + (1/Q) e2 for two fixed e1, e2: two more lookups give
// any linear function of 1/x (the affine map, MixColumns' multiples, the
// change of basis for the next round). 1/0 is a "none" value with the high
// bit set, which every later shuffle turns into 0: that covers x = 0 and
// the zero nibbles. The affine constant is folded into the round keys.
//
// The state is kept in two registers by rows: rows 0 and 2 in one, rows 1
// and 3 in the other, eight bytes each, so ShiftRows stays inside each half
// and MixColumns needs only a swap of halves.

struct Gf16Rep {
    u8 a = 0, s = 0, e1 = 0, e2 = 0;
    u8 basis[4] = {};       // w^0..w^3
    u8 toByte[256] = {};    // GF(2^8) element -> its nibble pair
    u8 fromByte[256] = {};  // and back
    u8 nib[256] = {};       // a GF(16) element -> its nibble (0xff outside GF(16))
};

constexpr u8 gpow(u8 a, int n) {
    u8 r = 1;
    for (int i = 0; i < n; ++i) r = gmul(r, a);
    return r;
}
constexpr u8 ginv(u8 a) {
    return a == 0 ? 0 : gpow(a, 254);
}
constexpr u8 affine(u8 x) {
    return u8(x ^ rotl8(x, 1) ^ rotl8(x, 2) ^ rotl8(x, 3) ^ rotl8(x, 4));
}

constexpr Gf16Rep makeRep() {
    Gf16Rep r;
    const u8 w = gpow(3, 17);
    for (int m = 0; m < 4; ++m) r.basis[m] = gpow(w, m);
    auto fromNib = [&](int n) {
        u8 v = 0;
        for (int m = 0; m < 4; ++m)
            if (n >> m & 1) v ^= r.basis[m];
        return v;
    };
    for (auto& v : r.nib) v = 0xff;
    for (int n = 0; n < 16; ++n) r.nib[fromNib(n)] = u8(n);
    for (int a = 2; a < 256 && !r.a; ++a) {
        if (r.nib[a] == 0xff) continue;
        for (int s = 0; s < 256; ++s)
            if (r.nib[s] == 0xff && (gmul(u8(s), u8(s)) ^ gmul(u8(a), u8(s)) ^ a) == 0) {
                r.a = u8(a);
                r.s = u8(s);
                break;
            }
    }
    for (int b = 0; b < 256; ++b) {
        const u8 x = u8(fromNib(b >> 4) ^ gmul(fromNib(b & 15), r.s));
        r.fromByte[b] = x;
        r.toByte[x] = u8(b);
    }
    const u8 ia = ginv(r.a), ia2 = ginv(gmul(r.a, r.a));
    r.e2 = gmul(r.s, ia2);
    r.e1 = u8(1 ^ gmul(r.s, ia) ^ r.e2);
    return r;
}
constexpr Gf16Rep kRep = makeRep();

constexpr std::array<u8, 256> makeInvAffine() {
    std::array<u8, 256> t{};
    for (int x = 0; x < 256; ++x) t[affine(u8(x))] = u8(x);
    return t;
}
constexpr std::array<u8, 256> kInvAffine = makeInvAffine();

// The encryption state's basis and the decryption state's (the inverse
// affine map first, so the nibbles are those of the inversion's input).
constexpr u8 encBasis(u8 v) {
    return kRep.toByte[v];
}
constexpr u8 decBasis(u8 v) {
    return kRep.toByte[kInvAffine[v]];
}

constexpr u8 kNone = 0x80;

struct alignas(16) ShuffleTables {
    u8 inv[16], inva[16];
    u8 encLo[16], encHi[16], decLo[16], decHi[16];  // a plain byte into each basis
    u8 enc1[2][16], enc2[2][16];                    // S and 2S, by P and by Q
    u8 encLast[2][16];                              // S in the plain basis
    u8 dec[4][2][16];                               // 9, 11, 13, 14 times the inverse
    u8 decLast[2][16];
};

constexpr ShuffleTables makeShuffleTables() {
    ShuffleTables t{};
    auto elem = [](int n) { return kRep.fromByte[n << 4]; };  // nibble n as a GF(16) element
    // (1/p) e for a nibble p; p = 0 does not occur for a non-zero byte
    auto part = [&](int p, u8 e) { return p == 0 ? u8(0) : gmul(ginv(elem(p)), e); };
    for (int n = 0; n < 16; ++n) {
        t.inv[n] = n == 0 ? kNone : kRep.nib[ginv(elem(n))];
        t.inva[n] = n == 0 ? kNone : kRep.nib[gmul(kRep.a, ginv(elem(n)))];
        t.encLo[n] = encBasis(u8(n));
        t.encHi[n] = encBasis(u8(n << 4));
        t.decLo[n] = decBasis(u8(n));
        t.decHi[n] = decBasis(u8(n << 4));
        const u8 e[2] = {kRep.e1, kRep.e2};
        for (int h = 0; h < 2; ++h) {
            const u8 v = part(n, e[h]);
            t.enc1[h][n] = encBasis(affine(v));
            t.enc2[h][n] = encBasis(gmul(affine(v), 2));
            t.encLast[h][n] = affine(v);
            const u8 mul[4] = {9, 11, 13, 14};
            for (int m = 0; m < 4; ++m) t.dec[m][h][n] = decBasis(gmul(v, mul[m]));
            t.decLast[h][n] = v;
        }
    }
    return t;
}
[[maybe_unused]] constexpr ShuffleTables kSh = makeShuffleTables();  // unused where no shuffles

// Where each byte of a block (column-major, byte 4c + r) goes in the two
// row registers (rows 0 and 2 in the first, rows 1 and 3 in the second).
constexpr int rowIndex(int byte) {
    const int c = byte / 4, r = byte % 4;
    return (r & 1) * 16 + (r >> 1) * 8 + c;
}

// Round keys for the shuffle rounds, by rows, in each round's basis and with
// the affine constants folded in.
void makeShuffleKeys(const u32* ek, const u32* dk, u8 (*vek)[32], u8 (*vdk)[32]) {
    const int rounds = Rijndael256::kRounds;
    for (int r = 0; r <= rounds; ++r)
        for (int byte = 0; byte < 32; ++byte) {
            const u8 e = u8(ek[8 * r + byte / 4] >> (8 * (byte % 4)));
            const u8 d = u8(dk[8 * r + byte / 4] >> (8 * (byte % 4)));
            const int at = rowIndex(byte);
            // SubBytes' constant 0x63 passes MixColumns unchanged (its row sums to 1).
            vek[r][at] = r == 0 ? encBasis(e)
                                : (r == rounds ? u8(e ^ 0x63) : u8(encBasis(e) ^ encBasis(0x63)));
            // The inverse S-box adds 5 after the inverse affine map, before inverting.
            vdk[r][at] = r == rounds ? d : u8(decBasis(d) ^ kRep.toByte[5]);
        }
}

#if defined(__x86_64__) || defined(__i386__)
#define VELIMO_RIJNDAEL_SHUFFLE 1
// The whole block in one AVX2 register: rows 0 and 2 in the low lane, rows 1
// and 3 in the high one (the byte shuffle works within each lane).
#define VELIMO_SH __attribute__((target("avx2")))
using V = __m256i;
VELIMO_SH inline V tab(const u8 (&t)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}
VELIMO_SH inline V vxor(V a, V b) {
    return _mm256_xor_si256(a, b);
}
VELIMO_SH inline V vshuf(V table, V index) {
    return _mm256_shuffle_epi8(table, index);
}
VELIMO_SH inline V vlow(V x) {
    return _mm256_and_si256(x, _mm256_set1_epi8(0x0f));
}
VELIMO_SH inline V vhigh(V x) {
    return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0f));
}
bool detectShuffle() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// On x86 the table rounds are faster for the serial CBC encryption (one block
// at a time, where the shuffles' chain of dependent steps is longer), the
// shuffles for the decryption (four blocks at once): 2 KiB, 3.9 against 7.6
// us and 3.7 against 2.7 us (bench_cipher).
constexpr bool kShufflesFirstEnciphering = false;
constexpr bool kShufflesFirstDeciphering = true;
#elif defined(__aarch64__) && defined(__ARM_NEON)
#define VELIMO_RIJNDAEL_SHUFFLE 1
#define VELIMO_SH
using V = uint8x16_t;
inline V vload(const u8* p) {
    return vld1q_u8(p);
}
inline void vstore(u8* p, V v) {
    vst1q_u8(p, v);
}
inline V tab(const u8 (&t)[16]) {
    return vld1q_u8(t);
}
inline V vxor(V a, V b) {
    return veorq_u8(a, b);
}
// Indices of 16 and above give 0, as the "none" value needs.
inline V vshuf(V table, V index) {
    return vqtbl1q_u8(table, index);
}
inline V vlow(V x) {
    return vandq_u8(x, vdupq_n_u8(0x0f));
}
inline V vhigh(V x) {
    return vshrq_n_u8(x, 4);
}
inline V vswap(V x) {
    return vextq_u8(x, x, 8);
}
inline V vzip32lo(V a, V b) {
    return vreinterpretq_u8_u32(vzip1q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
}
inline V vzip32hi(V a, V b) {
    return vreinterpretq_u8_u32(vzip2q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
}
bool detectShuffle() {
    return true;  // NEON is part of every ARMv8-A core
}
constexpr bool kShufflesFirstEnciphering = true;
constexpr bool kShufflesFirstDeciphering = true;
#endif

#ifdef VELIMO_RIJNDAEL_SHUFFLE

constexpr std::array<u8, 16> gatherRows() {
    // Within 16 bytes (four columns): rows 0, 2, 1, 3, four bytes each.
    std::array<u8, 16> g{};
    const int order[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) g[4 * k + c] = u8(4 * c + order[k]);
    return g;
}
constexpr std::array<u8, 16> kGather = gatherRows();
constexpr std::array<u8, 16> scatterRows() {
    std::array<u8, 16> s{};
    for (int m = 0; m < 16; ++m) s[kGather[m]] = u8(m);
    return s;
}
constexpr std::array<u8, 16> kScatter = scatterRows();

// Row rotations: ShiftRows moves row r left by 0, 1, 3, 4 columns.
constexpr std::array<u8, 32> rowShifts(bool inverse) {
    std::array<u8, 32> m{};
    const int shift[4] = {0, 1, 3, 4};
    for (int r = 0; r < 4; ++r) {
        const int reg = r & 1, half = r >> 1;
        for (int c = 0; c < 8; ++c) {
            const int from = inverse ? (c + 8 - shift[r]) % 8 : (c + shift[r]) % 8;
            m[16 * reg + 8 * half + c] = u8(8 * half + from);
        }
    }
    return m;
}
alignas(16) constexpr std::array<u8, 32> kShiftRows = rowShifts(false);
alignas(16) constexpr std::array<u8, 32> kInvShiftRows = rowShifts(true);
alignas(16) constexpr std::array<u8, 16> kGatherA = kGather;
alignas(16) constexpr std::array<u8, 16> kScatterA = kScatter;

// The two lookups' indices P and Q for each byte of x (see above).
VELIMO_SH inline void invertParts(V x, V& p, V& q) {
    const V inv = tab(kSh.inv), inva = tab(kSh.inva);
    const V lo = vlow(x), hi = vhigh(x);
    const V ak = vshuf(inva, hi), j = vxor(lo, hi);
    const V iak = vxor(vshuf(inv, lo), ak), jak = vxor(vshuf(inv, j), ak);
    p = vxor(vshuf(inv, iak), j);
    q = vxor(vshuf(inv, jak), lo);
}
VELIMO_SH inline V lookup(const u8 (&t)[2][16], V p, V q) {
    return vxor(vshuf(tab(t[0]), p), vshuf(tab(t[1]), q));
}
VELIMO_SH inline V toBasis(V x, const u8 (&lo)[16], const u8 (&hi)[16]) {
    return vxor(vshuf(tab(lo), vlow(x)), vshuf(tab(hi), vhigh(x)));
}

#if defined(__x86_64__) || defined(__i386__)

VELIMO_SH inline V load256(const u8* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VELIMO_SH inline V rowsGather() {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGatherA.data())));
}
VELIMO_SH inline V rowsScatter() {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kScatterA.data())));
}
// Column-major bytes to rows: rows 0, 2, 1, 3 in each lane, then the dwords across lanes.
VELIMO_SH inline V toRows(const u8* p) {
    return _mm256_permutevar8x32_epi32(vshuf(load256(p), rowsGather()),
                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}
VELIMO_SH inline void fromRows(V x, u8* p) {
    const V y = _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), vshuf(y, rowsScatter()));
}
VELIMO_SH inline V swapHalves(V x) {
    return _mm256_shuffle_epi32(x, 0x4e);  // the two rows of each lane
}

// One block in its basis, round key 0 added; returns it in the plain basis.
VELIMO_SH inline V encryptRows(V x, const u8 (*k)[32]) {
    const V sr = load256(kShiftRows.data());
    const V lowLane = _mm256_setr_epi64x(-1, -1, 0, 0), highLane = _mm256_setr_epi64x(0, 0, -1, -1);
    V p, q;
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        invertParts(vshuf(x, sr), p, q);
        const V m1 = lookup(kSh.enc1, p, q), m2 = lookup(kSh.enc2, p, q);
        // Rows r of MixColumns: 2 a_r + 3 a_r+1 + a_r+2 + a_r+3; the other
        // lane's rows come over with a lane swap.
        const V outside = _mm256_permute4x64_epi64(vxor(m1, _mm256_and_si256(m2, highLane)), 0x4e);
        const V inside =
            vxor(m1, _mm256_permute4x64_epi64(vxor(m1, _mm256_and_si256(m2, lowLane)), 0x4e));
        x = vxor(vxor(m2, load256(k[r])), vxor(outside, swapHalves(inside)));
    }
    invertParts(vshuf(x, sr), p, q);
    return vxor(lookup(kSh.encLast, p, q), load256(k[Rijndael256::kRounds]));
}

template <int N>
VELIMO_SH inline void decryptRows(V* x, const u8 (*k)[32]) {
    const V sr = load256(kInvShiftRows.data());
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        const V key = load256(k[r]);
        for (int n = 0; n < N; ++n) {
            V p, q;
            invertParts(vshuf(x[n], sr), p, q);
            // InvMixColumns: 14 a_r + 11 a_r+1 + 13 a_r+2 + 9 a_r+3.
            const V m9 = lookup(kSh.dec[0], p, q), m11 = lookup(kSh.dec[1], p, q);
            const V m13 = lookup(kSh.dec[2], p, q), m14 = lookup(kSh.dec[3], p, q);
            const V outside = _mm256_permute2x128_si256(m11, m9, 0x21);
            const V inside = vxor(m13, _mm256_permute2x128_si256(m9, m11, 0x21));
            x[n] = vxor(vxor(m14, key), vxor(outside, swapHalves(inside)));
        }
    }
    for (int n = 0; n < N; ++n) {
        V p, q;
        invertParts(vshuf(x[n], sr), p, q);
        x[n] = vxor(lookup(kSh.decLast, p, q), load256(k[Rijndael256::kRounds]));
    }
}

VELIMO_SH void shuffleEncryptCbc(const u8 (*k)[32], const u8* iv, const u8* in, u8* out,
                                 std::size_t blocks) {
    V prev = toRows(iv);
    const V k0 = load256(k[0]);
    for (std::size_t n = 0; n < blocks; ++n, in += 32, out += 32) {
        prev = encryptRows(vxor(toBasis(vxor(toRows(in), prev), kSh.encLo, kSh.encHi), k0), k);
        fromRows(prev, out);
    }
}

VELIMO_SH void shuffleDecryptCbc(const u8 (*k)[32], const u8* iv, const u8* in, u8* out,
                                 std::size_t blocks) {
    constexpr int kWide = 4;
    V prev = toRows(iv);
    const V k0 = load256(k[0]);
    std::size_t n = 0;
    for (; n + kWide <= blocks; n += kWide, in += 32 * kWide, out += 32 * kWide) {
        V c[kWide], x[kWide];
        for (int m = 0; m < kWide; ++m) {
            c[m] = toRows(in + 32 * m);
            x[m] = vxor(toBasis(c[m], kSh.decLo, kSh.decHi), k0);
        }
        decryptRows<kWide>(x, k);
        for (int m = 0; m < kWide; ++m) fromRows(vxor(x[m], m ? c[m - 1] : prev), out + 32 * m);
        prev = c[kWide - 1];
    }
    for (; n < blocks; ++n, in += 32, out += 32) {
        const V c = toRows(in);
        V x = vxor(toBasis(c, kSh.decLo, kSh.decHi), k0);
        decryptRows<1>(&x, k);
        fromRows(vxor(x, prev), out);
        prev = c;
    }
}

// Two blocks per AVX-512 register, one in each 256-bit half laid out as
// above: deciphering (eight blocks at once) runs the same rounds on twice the
// bytes per instruction. Enciphering is one block at a time (CBC) and gains
// nothing from the width, so it stays on the 256-bit rounds.
#define VELIMO_RIJNDAEL_WIDE 1
#define VELIMO_SH512 __attribute__((target("avx512f,avx512bw")))
using W = __m512i;
// The masked forms with every lane set: GCC 12's unmasked ones start from an
// "undefined" register that -Wuninitialized reports.
constexpr __mmask16 kAll16 = 0xffff;
constexpr __mmask8 kAll8 = 0xff;

bool detectWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

VELIMO_SH512 inline W wbroadcast(const u8* t) {
    return _mm512_maskz_broadcast_i32x4(kAll16,
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}
VELIMO_SH512 inline W wxor(W a, W b) {
    return _mm512_xor_si512(a, b);
}
VELIMO_SH512 inline W wshuf(W table, W index) {
    return _mm512_shuffle_epi8(table, index);
}
VELIMO_SH512 inline W wlow(W x) {
    return _mm512_and_si512(x, _mm512_set1_epi8(0x0f));
}
VELIMO_SH512 inline W whigh(W x) {
    return _mm512_and_si512(_mm512_srli_epi16(x, 4), _mm512_set1_epi8(0x0f));
}
VELIMO_SH512 inline void wInvertParts(W x, W& p, W& q) {
    const W inv = wbroadcast(kSh.inv), inva = wbroadcast(kSh.inva);
    const W lo = wlow(x), hi = whigh(x);
    const W ak = wshuf(inva, hi), j = wxor(lo, hi);
    const W iak = wxor(wshuf(inv, lo), ak), jak = wxor(wshuf(inv, j), ak);
    p = wxor(wshuf(inv, iak), j);
    q = wxor(wshuf(inv, jak), lo);
}
VELIMO_SH512 inline W wLookup(const u8 (&t)[2][16], W p, W q) {
    return wxor(wshuf(wbroadcast(t[0]), p), wshuf(wbroadcast(t[1]), q));
}
VELIMO_SH512 inline W wKey(const u8* k) {
    return _mm512_maskz_broadcast_i64x4(kAll8,
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k)));
}
VELIMO_SH512 inline W wToRows(W bytes) {
    const W order = _mm512_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm512_maskz_permutexvar_epi32(kAll16, order, wshuf(bytes, wbroadcast(kGatherA.data())));
}
VELIMO_SH512 inline W wFromRows(W x) {
    const W order = _mm512_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15);
    return wshuf(_mm512_maskz_permutexvar_epi32(kAll16, order, x), wbroadcast(kScatterA.data()));
}
// In each half: the high 128 bits of a, then the low 128 bits of b.
VELIMO_SH512 inline W wCross(W a, W b) {
    return _mm512_permutex2var_epi64(a, _mm512_setr_epi64(2, 3, 8, 9, 6, 7, 12, 13), b);
}

template <int N>
VELIMO_SH512 inline void wideDecryptRows(W* x, const u8 (*k)[32]) {
    const W sr = wKey(kInvShiftRows.data());
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        const W key = wKey(k[r]);
        for (int n = 0; n < N; ++n) {
            W p, q;
            wInvertParts(wshuf(x[n], sr), p, q);
            const W m9 = wLookup(kSh.dec[0], p, q), m11 = wLookup(kSh.dec[1], p, q);
            const W m13 = wLookup(kSh.dec[2], p, q), m14 = wLookup(kSh.dec[3], p, q);
            const W outside = wCross(m11, m9);
            const W inside = wxor(m13, wCross(m9, m11));
            x[n] = wxor(wxor(m14, key),
                        wxor(outside, _mm512_maskz_shuffle_epi32(kAll16, inside, _MM_PERM_BADC)));
        }
    }
    const W last = wKey(k[Rijndael256::kRounds]);
    for (int n = 0; n < N; ++n) {
        W p, q;
        wInvertParts(wshuf(x[n], sr), p, q);
        x[n] = wxor(wLookup(kSh.decLast, p, q), last);
    }
}

VELIMO_SH512 void wideDecryptCbc(const u8 (*k)[32], const u8* iv, const u8* in, u8* out,
                                 std::size_t blocks) {
    constexpr int kRegs = 4;  // eight blocks
    const W k0 = wKey(k[0]);
    const W decLo = wbroadcast(kSh.decLo), decHi = wbroadcast(kSh.decHi);
    __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iv));
    std::size_t n = 0;
    for (; n + 2 * kRegs <= blocks; n += 2 * kRegs, in += 64 * kRegs, out += 64 * kRegs) {
        // The chain is applied to the bytes (the row order is a byte
        // permutation): each block's predecessor is read before any store,
        // since `out` may be `in`.
        W c[kRegs], chain[kRegs], x[kRegs];
        for (int m = 0; m < kRegs; ++m) c[m] = _mm512_loadu_si512(in + 64 * m);
        chain[0] =
            _mm512_maskz_inserti64x4(kAll8, _mm512_maskz_broadcast_i64x4(kAll8, prev),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), 1);
        for (int m = 1; m < kRegs; ++m) chain[m] = _mm512_loadu_si512(in + 64 * m - 32);
        prev = _mm512_maskz_extracti64x4_epi64(kAll8, c[kRegs - 1], 1);
        for (int m = 0; m < kRegs; ++m) {
            const W rows = wToRows(c[m]);
            x[m] = wxor(wxor(wshuf(decLo, wlow(rows)), wshuf(decHi, whigh(rows))), k0);
        }
        wideDecryptRows<kRegs>(x, k);
        for (int m = 0; m < kRegs; ++m)
            _mm512_storeu_si512(out + 64 * m, wxor(wFromRows(x[m]), chain[m]));
    }
    if (n == blocks) return;
    alignas(32) u8 chainIv[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(chainIv), prev);
    shuffleDecryptCbc(k, chainIv, in, out, blocks - n);
}

#else  // arm64: two NEON registers, rows 0 and 2 in one, rows 1 and 3 in the other

struct Block {
    V a, b;  // rows 0 and 2; rows 1 and 3
};

VELIMO_SH inline Block toRows(const u8* p) {
    const V g = vload(kGatherA.data());
    const V y0 = vshuf(vload(p), g), y1 = vshuf(vload(p + 16), g);
    return {vzip32lo(y0, y1), vzip32hi(y0, y1)};
}
VELIMO_SH inline void fromRows(const Block& x, u8* p) {
    const V s = vload(kScatterA.data());
    const V u = vzip32lo(x.a, x.b), w = vzip32hi(x.a, x.b);
    vstore(p, vshuf(vzip32lo(u, w), s));
    vstore(p + 16, vshuf(vzip32hi(u, w), s));
}

// One block in its basis, round key 0 added; returns it in the plain basis.
VELIMO_SH inline Block encryptRows(Block x, const u8 (*k)[32]) {
    const V sa = vload(kShiftRows.data()), sb = vload(kShiftRows.data() + 16);
    V pa, qa, pb, qb;
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        invertParts(vshuf(x.a, sa), pa, qa);
        invertParts(vshuf(x.b, sb), pb, qb);
        const V a1 = lookup(kSh.enc1, pa, qa), a2 = lookup(kSh.enc2, pa, qa);
        const V b1 = lookup(kSh.enc1, pb, qb), b2 = lookup(kSh.enc2, pb, qb);
        const V u = vxor(a1, b1);
        // Rows r of MixColumns: 2 a_r + 3 a_r+1 + a_r+2 + a_r+3.
        x.a = vxor(vxor(vxor(a2, b2), vxor(b1, vload(k[r]))), vswap(u));
        x.b = vxor(vxor(b2, vxor(a1, vload(k[r] + 16))), vswap(vxor(u, a2)));
    }
    invertParts(vshuf(x.a, sa), pa, qa);
    invertParts(vshuf(x.b, sb), pb, qb);
    const int last = Rijndael256::kRounds;
    return {vxor(lookup(kSh.encLast, pa, qa), vload(k[last])),
            vxor(lookup(kSh.encLast, pb, qb), vload(k[last] + 16))};
}

// N blocks side by side (CBC decryption has no chain between blocks).
template <int N>
VELIMO_SH inline void decryptRows(Block* x, const u8 (*k)[32]) {
    const V sa = vload(kInvShiftRows.data()), sb = vload(kInvShiftRows.data() + 16);
    for (int r = 1; r < Rijndael256::kRounds; ++r) {
        const V ka = vload(k[r]), kb = vload(k[r] + 16);
        for (int n = 0; n < N; ++n) {
            V pa, qa, pb, qb;
            invertParts(vshuf(x[n].a, sa), pa, qa);
            invertParts(vshuf(x[n].b, sb), pb, qb);
            // InvMixColumns: 14 a_r + 11 a_r+1 + 13 a_r+2 + 9 a_r+3.
            const V a9 = lookup(kSh.dec[0], pa, qa), a11 = lookup(kSh.dec[1], pa, qa);
            const V a13 = lookup(kSh.dec[2], pa, qa), a14 = lookup(kSh.dec[3], pa, qa);
            const V b9 = lookup(kSh.dec[0], pb, qb), b11 = lookup(kSh.dec[1], pb, qb);
            const V b13 = lookup(kSh.dec[2], pb, qb), b14 = lookup(kSh.dec[3], pb, qb);
            x[n].a = vxor(vxor(vxor(a14, b11), ka), vswap(vxor(a13, b9)));
            x[n].b = vxor(vxor(vxor(b14, a9), kb), vswap(vxor(a11, b13)));
        }
    }
    const int last = Rijndael256::kRounds;
    for (int n = 0; n < N; ++n) {
        V pa, qa, pb, qb;
        invertParts(vshuf(x[n].a, sa), pa, qa);
        invertParts(vshuf(x[n].b, sb), pb, qb);
        x[n].a = vxor(lookup(kSh.decLast, pa, qa), vload(k[last]));
        x[n].b = vxor(lookup(kSh.decLast, pb, qb), vload(k[last] + 16));
    }
}

VELIMO_SH void shuffleEncryptCbc(const u8 (*k)[32], const u8* iv, const u8* in, u8* out,
                                 std::size_t blocks) {
    Block prev = toRows(iv);
    const V k0a = vload(k[0]), k0b = vload(k[0] + 16);
    for (std::size_t n = 0; n < blocks; ++n, in += 32, out += 32) {
        const Block p = toRows(in);
        const Block x = {vxor(toBasis(vxor(p.a, prev.a), kSh.encLo, kSh.encHi), k0a),
                         vxor(toBasis(vxor(p.b, prev.b), kSh.encLo, kSh.encHi), k0b)};
        prev = encryptRows(x, k);
        fromRows(prev, out);
    }
}

VELIMO_SH void shuffleDecryptCbc(const u8 (*k)[32], const u8* iv, const u8* in, u8* out,
                                 std::size_t blocks) {
    constexpr int kWide = 4;
    Block prev = toRows(iv);
    const V k0a = vload(k[0]), k0b = vload(k[0] + 16);
    auto start = [&](const Block& c) {
        return Block{vxor(toBasis(c.a, kSh.decLo, kSh.decHi), k0a),
                     vxor(toBasis(c.b, kSh.decLo, kSh.decHi), k0b)};
    };
    auto finish = [&](Block x, const Block& chain, u8* to) {
        fromRows({vxor(x.a, chain.a), vxor(x.b, chain.b)}, to);
    };
    std::size_t n = 0;
    for (; n + kWide <= blocks; n += kWide, in += 32 * kWide, out += 32 * kWide) {
        Block c[kWide], x[kWide];
        for (int m = 0; m < kWide; ++m) {
            c[m] = toRows(in + 32 * m);
            x[m] = start(c[m]);
        }
        decryptRows<kWide>(x, k);
        for (int m = 0; m < kWide; ++m) finish(x[m], m ? c[m - 1] : prev, out + 32 * m);
        prev = c[kWide - 1];
    }
    for (; n < blocks; ++n, in += 32, out += 32) {
        const Block c = toRows(in);
        Block x = start(c);
        decryptRows<1>(&x, k);
        finish(x, prev, out);
        prev = c;
    }
}
#endif
#else
bool detectShuffle() {
    return false;
}
constexpr bool kShufflesFirstEnciphering = false;
constexpr bool kShufflesFirstDeciphering = false;
#endif

#ifndef VELIMO_RIJNDAEL_WIDE
bool detectWide() {
    return false;
}
#endif

// The rounds asked for; none means the best.
std::optional<Rijndael256::Rounds>& roundsAsked() {
    static std::optional<Rijndael256::Rounds> asked;
    return asked;
}
bool& instructionsBarred() {
    static bool barred = false;
    return barred;
}

inline u32 subWord(u32 w) {
    return pack(kS[b0(w)], kS[b1(w)], kS[b2(w)], kS[b3(w)]);
}

}  // namespace

void Rijndael256::setKey(const std::uint8_t key[kKeyBytes]) {
    constexpr int nk = 8;
    for (int i = 0; i < nk; ++i) ek_[i] = load32(key + 4 * i);
    u8 rcon = 1;
    for (int i = nk; i < kWords; ++i) {
        u32 temp = ek_[i - 1];
        if (i % nk == 0) {
            temp = subWord(std::rotr(temp, 8)) ^ rcon;  // RotWord, SubWord, Rcon
            rcon = xtime(rcon);
        } else if (i % nk == 4) {
            temp = subWord(temp);
        }
        ek_[i] = ek_[i - nk] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, the inner ones
    // passed through InvMixColumns.
    for (int r = 0; r <= kRounds; ++r) {
        const u32* src = ek_ + 8 * (kRounds - r);
        u32* dst = dk_ + 8 * r;
        for (int j = 0; j < 8; ++j) {
            const u32 w = src[j];
            dst[j] = (r == 0 || r == kRounds)
                         ? w
                         : kTd0[kS[b0(w)]] ^ kTd1[kS[b1(w)]] ^ kTd2[kS[b2(w)]] ^ kTd3[kS[b3(w)]];
        }
    }
    makeShuffleKeys(ek_, dk_, sek_, sdk_);
}

bool Rijndael256::available(Rounds rounds) {
    static const bool hardware = detectHardware();
    static const bool shuffle = detectShuffle();
    static const bool wide = shuffle && detectWide();
    switch (rounds) {
        case Rounds::Instructions:
            return hardware;
        case Rounds::WideShuffle:
            return wide;
        case Rounds::Shuffle:
            return shuffle;
        case Rounds::Table:
            return true;
    }
    return false;
}

Rijndael256::Rounds Rijndael256::active(Direction direction) {
    static const bool hardware = available(Rounds::Instructions);
    static const bool shuffle = available(Rounds::Shuffle);
    static const bool wide = available(Rounds::WideShuffle);
    const std::optional<Rounds>& asked = roundsAsked();
    if (asked && available(*asked)) return *asked;
    if (hardware && !instructionsBarred()) return Rounds::Instructions;
    const bool shufflesFirst =
        direction == Direction::Decrypt ? kShufflesFirstDeciphering : kShufflesFirstEnciphering;
    if (!shuffle || !shufflesFirst) return Rounds::Table;
    return wide && direction == Direction::Decrypt ? Rounds::WideShuffle : Rounds::Shuffle;
}

void Rijndael256::useRounds(Rounds rounds) {
    roundsAsked() = rounds;
    instructionsBarred() = false;
}

void Rijndael256::useBestRounds() {
    roundsAsked().reset();
    instructionsBarred() = false;
}

void Rijndael256::useBestPortableRounds() {
    roundsAsked().reset();
    instructionsBarred() = true;
}

const char* Rijndael256::name(Rounds rounds) {
    switch (rounds) {
        case Rounds::Instructions:
            return "AES instructions";
        case Rounds::WideShuffle:
            return "wide byte-shuffle rounds";
        case Rounds::Shuffle:
            return "byte-shuffle rounds";
        case Rounds::Table:
            return "table rounds";
    }
    return "";
}

void Rijndael256::encryptBlock(const std::uint8_t in[kBlockBytes],
                               std::uint8_t out[kBlockBytes]) const {
    static const std::uint8_t zero[kBlockBytes] = {};
    encryptCbc(zero, in, out, 1);
}

void Rijndael256::decryptBlock(const std::uint8_t in[kBlockBytes],
                               std::uint8_t out[kBlockBytes]) const {
    static const std::uint8_t zero[kBlockBytes] = {};
    decryptCbc(zero, in, out, 1);
}

void Rijndael256::encryptCbc(const std::uint8_t iv[kBlockBytes], const std::uint8_t* in,
                             std::uint8_t* out, std::size_t blocks) const {
    const Rounds rounds = active(Direction::Encrypt);
#ifdef VELIMO_RIJNDAEL_HW
    if (rounds == Rounds::Instructions) return hwEncryptCbc(ek_, iv, in, out, blocks);
#endif
#ifdef VELIMO_RIJNDAEL_SHUFFLE
    if (rounds == Rounds::Shuffle || rounds == Rounds::WideShuffle)
        return shuffleEncryptCbc(sek_, iv, in, out, blocks);
#endif
    static_cast<void>(rounds);
    u32 prev[8], s[8];
    for (int j = 0; j < 8; ++j) prev[j] = load32(iv + 4 * j);
    for (std::size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
        for (int j = 0; j < 8; ++j) s[j] = load32(in + 4 * j) ^ prev[j] ^ ek_[j];
        encryptState(s, ek_, prev);
        for (int j = 0; j < 8; ++j) store32(out + 4 * j, prev[j]);
    }
}

void Rijndael256::decryptCbc(const std::uint8_t iv[kBlockBytes], const std::uint8_t* in,
                             std::uint8_t* out, std::size_t blocks) const {
    const Rounds rounds = active(Direction::Decrypt);
#ifdef VELIMO_RIJNDAEL_HW
    if (rounds == Rounds::Instructions) return hwDecryptCbc(dk_, iv, in, out, blocks);
#endif
#ifdef VELIMO_RIJNDAEL_SHUFFLE
    if (rounds == Rounds::Shuffle) return shuffleDecryptCbc(sdk_, iv, in, out, blocks);
#endif
#ifdef VELIMO_RIJNDAEL_WIDE
    if (rounds == Rounds::WideShuffle) return wideDecryptCbc(sdk_, iv, in, out, blocks);
#endif
    static_cast<void>(rounds);
    u32 prev[8], c[8], s[8], o[8];
    for (int j = 0; j < 8; ++j) prev[j] = load32(iv + 4 * j);
    for (std::size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
        for (int j = 0; j < 8; ++j) {
            c[j] = load32(in + 4 * j);
            s[j] = c[j] ^ dk_[j];
        }
        decryptState(s, dk_, o);
        for (int j = 0; j < 8; ++j) {
            store32(out + 4 * j, o[j] ^ prev[j]);
            prev[j] = c[j];
        }
    }
}

}  // namespace protocol
