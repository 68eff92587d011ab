#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

// The two text encodings around the payload cipher: standard Base64 (RFC 4648
// alphabet, "=" padding, no line breaks) and the UTF-8 decoding that turns
// deciphered bytes back into text.

struct Base64 {
    // Encodes `n` bytes; the result has 4 * ceil(n / 3) characters.
    static std::string encode(const std::uint8_t* data, std::size_t n);

    // Decodes `text` into `out` (replacing its contents). White space (space,
    // tab, carriage return, line feed) is ignored. On failure returns false and
    // sets `error` to a message (another character, misplaced "=" or a length
    // that Base64 does not allow).
    static bool decode(std::string_view text, std::string& out, const char*& error);
};

struct Utf8 {
    // Decodes bytes as UTF-8 and gives them back as well-formed UTF-8 text:
    // every maximal ill-formed subpart becomes U+FFFD (the Unicode practice
    // that .NET and browsers follow) and every U+0000 is left out.
    static std::string sanitize(std::string_view bytes);
};

}  // namespace protocol
