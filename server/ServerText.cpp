/*
 * Reads typed members out of JSON requests and checks text before it is passed on. The text checks
 * build on one another: nextCodePoint() decodes a single UTF-8 sequence, codePointCount() walks a
 * whole string with it, isSafeText() adds the banned characters, and textsAreSafe() applies that
 * to a document recursively.
 */
#include "server/ServerText.h"

#include <algorithm>
#include <cctype>

namespace server {

using Json = nlohmann::ordered_json;

bool readInt(const Json& doc, const char* key, std::int64_t& out) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return false;
    // Without this test a huge unsigned value would wrap in the cast: 18446744073709551615 would
    // become -1 and pass the range check.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return false;
    // out is already overwritten when the range check fails, so callers must go by the result.
    out = it->get<std::int64_t>();
    return out >= INT32_MIN && out <= INT32_MAX;
}

bool readText(const Json& doc, const char* key, std::string& out) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Needs i below s.size(), and moves i only on success. For the bytes E2 82 AC, cp goes 0x02, 0x82,
// 0x20AC and i advances by 3.
bool nextCodePoint(const std::string& s, std::size_t& i, std::uint32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
    } else {
        return false;
    }
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest value allowed for each length, which rejects overlong forms: C0 AF decodes to 0x2F,
    // below 0x80. Surrogates and values past 0x10FFFF are refused too.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

// On malformed input, returns the number of code points before the bad one.
std::size_t codePointCount(const std::string& s, bool& valid) {
    valid = true;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        std::uint32_t cp = 0;
        if (!nextCodePoint(s, i, cp)) {
            valid = false;
            return n;
        }
    }
    return n;
}

bool isSafeText(const std::string& s) {
    bool valid = true;
    codePointCount(s, valid);
    if (!valid) return false;
    // Checking bytes is enough, because every byte of a multi-byte sequence is 0x80 or higher.
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == '"' || ch == '\\') return false;
    }
    return true;
}

bool isValidUserId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) || ch == '.' || ch == '_' || ch == '-' || ch == ':';
    });
}

// Numbers, booleans and null pass. where is written only on failure.
bool textsAreSafe(const Json& doc, std::string& where) {
    if (doc.is_string()) {
        if (isSafeText(doc.get<std::string>())) return true;
        where = doc.get<std::string>().substr(0, 40);
        return false;
    }
    if (doc.is_object()) {
        for (const auto& [key, value] : doc.items()) {
            if (!isSafeText(key)) {
                where = key.substr(0, 40);
                return false;
            }
            if (!textsAreSafe(value, where)) return false;
        }
    } else if (doc.is_array()) {
        for (const auto& value : doc)
            if (!textsAreSafe(value, where)) return false;
    }
    return true;
}

}  // namespace server
