// Decrypt must take any input without crashing and always give well-formed
// UTF-8; for any text, Decrypt(Encrypt(x)) is x as well-formed UTF-8 without
// U+0000; and the table rounds and the AES-instruction rounds agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "game/profile/Encryption.h"
#include "protocol/Rijndael256.h"
#include "protocol/TextCodec.h"

using protocol::Base64;
using protocol::Rijndael256;
using protocol::Utf8;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool wellFormed(const std::string& s) {
    return Utf8::sanitize(s) == s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::Log::setQuiet(true), true);
    (void)quiet;

    const std::string input(reinterpret_cast<const char*>(data), size);

    // The input as a cipher text, and its bytes as the cipher bytes of one
    // (so that the deciphering, padding and UTF-8 steps see arbitrary data).
    check(wellFormed(Encryption::Decrypt(input)));
    const std::size_t whole = size / 32 * 32;
    if (whole) check(wellFormed(Encryption::Decrypt(Base64::encode(data, whole))));

    if (!input.empty()) {
        const std::string cipherText = Encryption::Encrypt(input);
        check(cipherText.size() == 4 * ((32 * (size / 32 + 1) + 2) / 3));
        check(Encryption::Decrypt(cipherText) == Utf8::sanitize(input));

        // Every slower implementation gives the same bytes.
        for (const auto r : {Rijndael256::Rounds::WideShuffle, Rijndael256::Rounds::Shuffle,
                             Rijndael256::Rounds::Table}) {
            Rijndael256::useRounds(r);
            const std::string other = Encryption::Encrypt(input);
            const std::string back = Encryption::Decrypt(cipherText);
            Rijndael256::useBestRounds();
            check(other == cipherText);
            check(back == Utf8::sanitize(input));
        }
    }
    return 0;
}
