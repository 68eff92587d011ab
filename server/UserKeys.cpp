/*
 * Makes random keys, hashes them and compares the hashes; make() and digest() both turn their raw
 * bytes into text through hex().
 */
#include "server/UserKeys.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>

namespace server::user_key {

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string make() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    return hex(bytes, sizeof bytes);
}

std::string digest(const std::string& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(key.data(), key.size(), out, &n, EVP_sha256(), nullptr) != 1) return {};
    return hex(out, n);
}

bool sameDigest(const std::string& a, const std::string& b) {
    // Empty strings never match, so two digest() calls that both failed cannot pass as equal.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    // Gathers the differing bits of all characters without leaving early, so the time taken does
    // not show where the first mismatch lies.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace server::user_key
