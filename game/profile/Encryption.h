#pragma once

#include <string>

// The payload cipher: Rijndael with a 256-bit block and a 256-bit
// key, CBC from a fixed IV, PKCS#7 padding, UTF-8 text, standard Base64. Key
// and IV are the build settings "cipherKey" and "cipherIv" (Base64 of 32 bytes
// each, shared with the game server; env VELIMO_CIPHER_KEY / VELIMO_CIPHER_IV).
//
// Deterministic: one text always gives one cipher text, which is what lets
// the preference store find an enciphered entry name again.
class Encryption {
public:
    Encryption() = delete;

    // The Base64 cipher text of `prm_text_to_encrypt` (taken as UTF-8 bytes):
    // 4 * ceil(32 * (n / 32 + 1) / 3) characters for n bytes. Gives the empty
    // text only when the build's cipher settings are unusable (logged as an error).
    static std::string Encrypt(const std::string& prm_text_to_encrypt);

    // The plain text of a Base64 cipher text, white space ignored; malformed
    // UTF-8 becomes U+FFFD and every U+0000 is left out. Anything that does not
    // decipher gives the empty text and one plain log line "decrypt exeption: "
    // followed by the reason; the empty text itself deciphers silently to "".
    static std::string Decrypt(const std::string& prm_text_to_decrypt);

    // A fresh random key and IV (32 bytes each, Base64, 44 characters) from the
    // operating system's strong random source: a tool for making a new pair of
    // settings; the game never calls it. Both are left empty if the source fails.
    static void GenerateKeyIV(std::string& key, std::string& IV);
};
