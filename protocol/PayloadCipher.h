#pragma once

#include <string>
#include <string_view>

#include "protocol/Rijndael256.h"

namespace protocol {

// The payload cipher the game and its server speak: Rijndael with a 256-bit
// block and key, CBC from a fixed IV, PKCS#7 padding, standard Base64 around
// it. Deterministic: one text always gives one cipher text (the preference
// store relies on it to find an enciphered entry name again).
//
// Key and IV come in as Base64 texts (the "cipherKey"/"cipherIv" settings);
// errors are values, and no message ever shows them.
class PayloadCipher {
public:
    // The reason the pair is unusable, or nullptr once both are 32 bytes.
    const char* setKeys(std::string_view keyBase64, std::string_view ivBase64);
    const char* error() const { return error_; }

    // The Base64 cipher text of `plain` (taken as bytes): 4 * ceil(32 * (n /
    // 32 + 1) / 3) characters for n bytes; empty when the keys are unusable.
    std::string encrypt(std::string_view plain) const;

    // The text inside `cipherText`, white space ignored; malformed UTF-8 becomes
    // U+FFFD and every U+0000 is left out. False with `why` set when it does not
    // decipher; "" (or white space only) deciphers to "".
    bool decrypt(std::string_view cipherText, std::string& plain, const char*& why) const;

    // A fresh random key and IV (Base64 of 32 bytes each) from the operating
    // system's strong random source; false (both left empty) if it fails.
    static bool GenerateKeyIV(std::string& key, std::string& iv);

private:
    const char* error_ = "no cipher keys set";
    Rijndael256 cipher_;
    std::uint8_t iv_[Rijndael256::kBlockBytes] = {};
};

// Where the game and the server send the cipher's log lines (their own Log).
struct CipherLog {
    void (*error)(std::string_view line);
    void (*info)(std::string_view line);
};

// A per-thread cipher for the given key texts (the "cipherKey"/"cipherIv"
// settings). The key schedule is rebuilt only when a text differs from the
// last call's on this thread (tests override the settings between messages);
// an unusable pair is logged as an error once per change.
const PayloadCipher& cipherFor(const std::string& keyBase64, const std::string& ivBase64,
                               const CipherLog& log);

// The plain text of `cipherText`, or "" with one plain info line
// "decrypt exeption: " + the reason when it does not decipher.
std::string decryptOrEmpty(const PayloadCipher& cipher, std::string_view cipherText,
                           const CipherLog& log);

}  // namespace protocol
