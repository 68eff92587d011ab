/*
 * Keeps the wallet, best score and leaderboard period as enciphered settings, and holds small
 * helpers for sums, the version number and hex colours. No value is stored in this class: each
 * getter goes through readWithDefault, which writes a missing key before reading it, so even a
 * first read can change the stored settings. The balances and the best score also pass through
 * readCount, which repairs negatives.
 */
#include "game/profile/Common.h"

#include <cmath>
#include <cstdint>

#include "engine/platform/BuildSettings.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"

namespace {

// A damaged stored value reads as the key's default too, not as 0.
std::int32_t readWithDefault(const std::string& key, std::int32_t fallback) {
    if (!SecuredPlayerPrefs::HasKey(key)) SecuredPlayerPrefs::SetInt(key, fallback);
    return SecuredPlayerPrefs::GetInt(key, fallback);
}

// Balances and the best are never negative: one below 0 is damage, held at 0.
std::int32_t readCount(const std::string& key, std::int32_t fallback) {
    // The second read comes from the integer cache that the first one filled, so nothing is
    // deciphered twice. A stored -3 fails this test and goes on to GetIntWithin, which logs it,
    // stores 0 and returns 0.
    if (readWithDefault(key, fallback) >= 0) return SecuredPlayerPrefs::GetInt(key, fallback);
    return SecuredPlayerPrefs::GetIntWithin(key, 0, INT32_MAX, 0);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned toByte(float c) {
    // Written as a negated comparison because every comparison with NaN is false, so `c <= 0.0f`
    // would let NaN through to lround.
    if (!(c > 0.0f)) return 0;  // also NaN
    if (c >= 1.0f) return 255;
    return static_cast<unsigned>(std::lround(c * 255.0f));
}

}  // namespace

std::int32_t Common::coins() {
    return readCount(stored_key::kCoins, 0);
}
void Common::setCoins(std::int32_t value) {
    SecuredPlayerPrefs::SetInt(stored_key::kCoins, value);
}
std::int32_t Common::akbils() {
    return readCount(stored_key::kAkbils, 5);
}
void Common::setAkbils(std::int32_t value) {
    SecuredPlayerPrefs::SetInt(stored_key::kAkbils, value);
}
std::int32_t Common::score() {
    return readCount(stored_key::kScore, 0);
}
void Common::setScore(std::int32_t value) {
    SecuredPlayerPrefs::SetInt(stored_key::kScore, value);
}
std::int32_t Common::scorePeriod() {
    // Not held at 0 as the balances are: a negative period is returned as stored.
    return readWithDefault(stored_key::kScorePeriod, 0);
}
void Common::setScorePeriod(std::int32_t value) {
    SecuredPlayerPrefs::SetInt(stored_key::kScorePeriod, value);
}

std::int32_t Common::requiredVersion() {
    std::int32_t v = 0;
    // The whole setting must be a number: "12" gives 12, while "12a", "-4" and an empty text give
    // 0.
    if (!SecuredPlayerPrefs::ParseInt(engine::BuildSettings::get("compatibilityNumber"), v) ||
        v <= 0)
        return 0;
    return v;
}

std::int32_t Common::saturatingAdd(std::int32_t balance, std::int32_t amount) {
    // Added in 64 bits, since a signed 32-bit overflow is undefined. 2147483647 + 1 becomes
    // 2147483648 here and is returned as 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(balance) + amount;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(sum);
}

bool Common::isPlausibleBalance(std::int64_t value) {
    return value >= 0 && value <= kMaxServerBalance;
}

std::optional<glm::vec4> Common::HexToColor(std::string_view hex) {
    if (hex.size() < 6) return std::nullopt;
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "80" gives 8 * 16 + 0 = 128, and 128 / 255 is about 0.502.
        rgb[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return glm::vec4(rgb[0], rgb[1], rgb[2], 1.0f);
}

std::string Common::ColorToHex(const glm::vec4& color) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(6, '0');
    const unsigned c[3] = {toByte(color.r), toByte(color.g), toByte(color.b)};
    for (int i = 0; i < 3; ++i) {
        // The high four bits pick the first digit and the low four the second: 0.5 rounds to 128,
        // which gives "80".
        out[2 * i] = kDigits[c[i] >> 4];
        out[2 * i + 1] = kDigits[c[i] & 15];
    }
    return out;
}
