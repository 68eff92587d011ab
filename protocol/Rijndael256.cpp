/*
 * Enciphers and deciphers 32-byte blocks, singly or chained in CBC mode, along two paths that give
 * the same bytes: lookup tables built at compile time, and the processor's AES instructions.
 * setKey has to run first; it expands the key into ek_ for enciphering and derives dk_, the
 * reversed and transformed keys, for deciphering. Each public call asks hardwareActive() which
 * path to take, and both paths read the same two schedules. The callers combine the input with
 * round key 0, and the round functions do the rest.
 */
#include "protocol/Rijndael256.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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
// Computed at compile time, so there is no start-up step and no order of initialisation to mind.
alignas(64) constexpr Tables kTe = {{makeTe(0), makeTe(1), makeTe(2), makeTe(3)}};
alignas(64) constexpr Tables kTd = {{makeTd(0), makeTd(1), makeTd(2), makeTd(3)}};
constexpr const std::array<u32, 256>& kTe0 = kTe.t[0];
constexpr const std::array<u32, 256>& kTe1 = kTe.t[1];
constexpr const std::array<u32, 256>& kTe2 = kTe.t[2];
constexpr const std::array<u32, 256>& kTe3 = kTe.t[3];
constexpr const std::array<u32, 256>& kTd0 = kTd.t[0];
constexpr const std::array<u32, 256>& kTd1 = kTd.t[1];
constexpr const std::array<u32, 256>& kTd2 = kTd.t[2];
constexpr const std::array<u32, 256>& kTd3 = kTd.t[3];

// b0 to b3 take the byte of rows 0 to 3 out of a column; each result is below 256 and so a valid
// table index.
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
#define VELIMO_ENC_COL(t, s, rk, j)                                                   \
    t[j] = kTe0[b0(s[j])] ^ kTe1[b1(s[((j) + 1) & 7])] ^ kTe2[b2(s[((j) + 3) & 7])] ^ \
           kTe3[b3(s[((j) + 4) & 7])] ^ (rk)[j]
// t and s must be different arrays: each new column reads four old ones, so writing in place would
// spoil later columns. The & 7 wraps around the block: for j = 6, row 3 comes from column (6 + 4)
// & 7 = 2.
#define VELIMO_ENC_ROUND(t, s, rk)   \
    do {                             \
        VELIMO_ENC_COL(t, s, rk, 0); \
        VELIMO_ENC_COL(t, s, rk, 1); \
        VELIMO_ENC_COL(t, s, rk, 2); \
        VELIMO_ENC_COL(t, s, rk, 3); \
        VELIMO_ENC_COL(t, s, rk, 4); \
        VELIMO_ENC_COL(t, s, rk, 5); \
        VELIMO_ENC_COL(t, s, rk, 6); \
        VELIMO_ENC_COL(t, s, rk, 7); \
    } while (0)
// Undoes the row shifts: moving back by 1, 3 and 4 columns is the same as moving on by 7, 5 and 4
// modulo 8.
#define VELIMO_DEC_COL(t, s, rk, j)                                                   \
    t[j] = kTd0[b0(s[j])] ^ kTd1[b1(s[((j) + 7) & 7])] ^ kTd2[b2(s[((j) + 5) & 7])] ^ \
           kTd3[b3(s[((j) + 4) & 7])] ^ (rk)[j]
#define VELIMO_DEC_ROUND(t, s, rk)   \
    do {                             \
        VELIMO_DEC_COL(t, s, rk, 0); \
        VELIMO_DEC_COL(t, s, rk, 1); \
        VELIMO_DEC_COL(t, s, rk, 2); \
        VELIMO_DEC_COL(t, s, rk, 3); \
        VELIMO_DEC_COL(t, s, rk, 4); \
        VELIMO_DEC_COL(t, s, rk, 5); \
        VELIMO_DEC_COL(t, s, rk, 6); \
        VELIMO_DEC_COL(t, s, rk, 7); \
    } while (0)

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

// Same course as encryptState with the inverse tables and shifts. It needs dk_, because the order
// of steps inside a round matches only the transformed keys.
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

#undef VELIMO_ENC_COL
#undef VELIMO_ENC_ROUND
#undef VELIMO_DEC_COL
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

// Lets these functions use AES and SSE4.1 instructions without building the whole program for
// them. They may run only once hardwareActive() has said yes.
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
    // Prepares the processor data that the two checks below read.
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1") &&
           std::endian::native == std::endian::little;
}
#else
bool detectHardware() {
    return false;
}
#endif

// One switch for the whole process, on by default; the reference lets setHardwareEnabled write it.
bool& hardwareEnabled() {
    static bool enabled = true;
    return enabled;
}

inline u32 subWord(u32 w) {
    return pack(kS[b0(w)], kS[b1(w)], kS[b2(w)], kS[b3(w)]);
}

}  // namespace

// Expands the 32 key bytes into the round keys, 8 words per round, then builds dk_ from them, so
// ek_ has to be complete before the second loop starts.
void Rijndael256::setKey(const std::uint8_t key[kKeyBytes]) {
    constexpr int nk = 8;
    for (int i = 0; i < nk; ++i) ek_[i] = load32(key + 4 * i);
    u8 rcon = 1;
    for (int i = nk; i < kWords; ++i) {
        u32 temp = ek_[i - 1];
        if (i % nk == 0) {
            // With row 0 in the low byte, rotating right by 8 moves each byte up one row, which is
            // RotWord here, and the constant lands in row 0.
            temp = subWord(std::rotr(temp, 8)) ^ rcon;  // RotWord, SubWord, Rcon
            // Doubling in the field and not plainly: after 0x80 the next constant is 0x1b, and 14
            // rounds with 8-word keys reach that far.
            rcon = xtime(rcon);
        } else if (i % nk == 4) {
            // The extra substitution that Rijndael has for keys longer than 6 words.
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
            // The Td tables undo the S-box before they mix, so putting kS in front cancels that
            // and leaves InvMixColumns alone. The first and last keys stay plain because no mixing
            // step lies beyond them.
            dst[j] = (r == 0 || r == kRounds)
                         ? w
                         : kTd0[kS[b0(w)]] ^ kTd1[kS[b1(w)]] ^ kTd2[kS[b2(w)]] ^ kTd3[kS[b3(w)]];
        }
    }
}

bool Rijndael256::hardwareAvailable() {
    // Detection runs once, at the first call; later calls return the stored answer.
    static const bool available = detectHardware();
    return available;
}
bool Rijndael256::hardwareActive() {
    return hardwareEnabled() && hardwareAvailable();
}
// Can be switched between calls without a new setKey, since both paths use the same schedules.
// Turning it on has no effect where the processor lacks the instructions.
void Rijndael256::setHardwareEnabled(bool enabled) {
    hardwareEnabled() = enabled;
}

void Rijndael256::encryptBlock(const std::uint8_t in[kBlockBytes],
                               std::uint8_t out[kBlockBytes]) const {
#ifdef VELIMO_RIJNDAEL_HW
    // One CBC block with an all-zero IV is the bare block cipher, since xor with zero changes
    // nothing.
    if (hardwareActive()) {
        static const std::uint8_t zero[kBlockBytes] = {};
        hwEncryptCbc(ek_, zero, in, out, 1);
        return;
    }
#endif
    u32 s[8], o[8];
    // Round key 0 goes in here because encryptState starts at round 1; the result goes to o first,
    // so out may be the same buffer as in.
    for (int j = 0; j < 8; ++j) s[j] = load32(in + 4 * j) ^ ek_[j];
    encryptState(s, ek_, o);
    for (int j = 0; j < 8; ++j) store32(out + 4 * j, o[j]);
}

void Rijndael256::decryptBlock(const std::uint8_t in[kBlockBytes],
                               std::uint8_t out[kBlockBytes]) const {
#ifdef VELIMO_RIJNDAEL_HW
    if (hardwareActive()) {
        static const std::uint8_t zero[kBlockBytes] = {};
        hwDecryptCbc(dk_, zero, in, out, 1);
        return;
    }
#endif
    // Mirrors encryptBlock with dk_, whose round key 0 is the last one of ek_.
    u32 s[8], o[8];
    for (int j = 0; j < 8; ++j) s[j] = load32(in + 4 * j) ^ dk_[j];
    decryptState(s, dk_, o);
    for (int j = 0; j < 8; ++j) store32(out + 4 * j, o[j]);
}

// Handles whole blocks only, so padding is the caller's task, and 0 blocks writes nothing. The IV
// is not updated; to go on with a chain, pass the last cipher block as the next IV.
void Rijndael256::encryptCbc(const std::uint8_t iv[kBlockBytes], const std::uint8_t* in,
                             std::uint8_t* out, std::size_t blocks) const {
#ifdef VELIMO_RIJNDAEL_HW
    if (hardwareActive()) return hwEncryptCbc(ek_, iv, in, out, blocks);
#endif
    u32 prev[8], s[8];
    for (int j = 0; j < 8; ++j) prev[j] = load32(iv + 4 * j);
    for (std::size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
        for (int j = 0; j < 8; ++j) s[j] = load32(in + 4 * j) ^ prev[j] ^ ek_[j];
        // Writing the result straight into prev makes it the chain value for the next block.
        encryptState(s, ek_, prev);
        for (int j = 0; j < 8; ++j) store32(out + 4 * j, prev[j]);
    }
}

void Rijndael256::decryptCbc(const std::uint8_t iv[kBlockBytes], const std::uint8_t* in,
                             std::uint8_t* out, std::size_t blocks) const {
#ifdef VELIMO_RIJNDAEL_HW
    if (hardwareActive()) return hwDecryptCbc(dk_, iv, in, out, blocks);
#endif
    u32 prev[8], c[8], s[8], o[8];
    for (int j = 0; j < 8; ++j) prev[j] = load32(iv + 4 * j);
    for (std::size_t b = 0; b < blocks; ++b, in += kBlockBytes, out += kBlockBytes) {
        for (int j = 0; j < 8; ++j) {
            // The cipher block is saved before the store below, which may overwrite it when
            // deciphering in place; it then becomes the next chain value.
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
