/*
 * Turns text into Base64 cipher text and back with a 256-bit block cipher in CBC mode, and makes
 * and caches the keys for it. setKeys has to succeed first: until then a stored error makes
 * encrypt return an empty string and decrypt fail with that reason. Both directions work in one
 * scratch buffer per thread, so its content lasts only for the call. cipherFor keeps one keyed
 * cipher per thread and rekeys it when the texts change, while decryptOrEmpty turns a failure into
 * a log line and an empty string.
 */
#include "protocol/PayloadCipher.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include "protocol/TextCodec.h"

namespace protocol {

namespace {

constexpr std::size_t kBlock = Rijndael256::kBlockBytes;

// Reused between messages so the hot path does not allocate for the cipher bytes.
std::string& scratch() {
    // One buffer per thread, so threads need no lock. The reference may be used only until the
    // next encrypt or decrypt on the same thread.
    thread_local std::string s;
    return s;
}

// Fills all n bytes or returns false. Both sources may deliver fewer bytes than asked or be
// interrupted by a signal, hence the loops; the second continues at `got`, where the first
// stopped.
bool fillRandom(std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (got == n) return true;

    // Kernels without getrandom(2): the same pool through /dev/urandom.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return got == n;
}

}  // namespace

const char* PayloadCipher::setKeys(std::string_view keyBase64, std::string_view ivBase64) {
    // Cleared first so that a good pair recovers the object after a bad one. On failure the
    // earlier key and IV stay in place, but error_ keeps them from being used.
    error_ = nullptr;
    std::string key, iv;
    const char* why = nullptr;
    // The decoder's own reason in `why` is dropped; the message names only the setting.
    if (!Base64::decode(keyBase64, key, why) || key.size() != Rijndael256::kKeyBytes)
        error_ = "the cipherKey setting is not the Base64 text of 32 bytes";
    else if (!Base64::decode(ivBase64, iv, why) || iv.size() != kBlock)
        error_ = "the cipherIv setting is not the Base64 text of 32 bytes";
    if (error_) return error_;
    cipher_.setKey(reinterpret_cast<const std::uint8_t*>(key.data()));
    std::memcpy(iv_, iv.data(), kBlock);
    // explicit_bzero is not optimised away, as a plain memset on a dying buffer could be.
    explicit_bzero(key.data(), key.size());
    return nullptr;
}

std::string PayloadCipher::encrypt(std::string_view plain) const {
    if (error_) return std::string();

    const auto* in = reinterpret_cast<const std::uint8_t*>(plain.data());
    const std::size_t n = plain.size();
    const std::size_t full = n / kBlock;
    // 5 bytes give full = 0 and total = 32; 32 bytes give full = 1 and total = 64, the second
    // block being all padding.
    const std::size_t total = (full + 1) * kBlock;  // PKCS#7 always adds 1 to 32 bytes

    std::string& buf = scratch();
    // Grows only, so the buffer may be longer than this message; that is why the encoder is given
    // `total` and not buf.size().
    if (buf.size() < total) buf.resize(total);
    auto* out = reinterpret_cast<std::uint8_t*>(buf.data());

    cipher_.encryptCbc(iv_, in, out, full);
    std::uint8_t last[kBlock];
    const std::size_t rest = n - full * kBlock;
    std::memcpy(last, in + full * kBlock, rest);
    // Each padding byte holds the padding's length: with rest = 5, 27 bytes of value 27; with rest
    // = 0, 32 bytes of value 32.
    std::memset(last + rest, static_cast<int>(kBlock - rest), kBlock - rest);
    // A separate CBC call must carry the chain on, so its IV is the last cipher block written, or
    // the real IV when there was no full block.
    cipher_.encryptCbc(full ? out + (full - 1) * kBlock : iv_, last, out + full * kBlock, 1);

    return Base64::encode(out, total);
}

bool PayloadCipher::decrypt(std::string_view cipherText, std::string& plain,
                            const char*& why) const {
    if (error_) {
        why = error_;
        return false;
    }
    try {
        std::string& buf = scratch();
        if (!Base64::decode(cipherText, buf, why)) return false;
        const std::size_t n = buf.size();
        if (n == 0) {  // "" (or white space only): nothing was enciphered
            plain.clear();
            return true;
        }
        if (n % kBlock != 0) {
            why = "Length of the data to decrypt is invalid.";
            return false;
        }
        auto* bytes = reinterpret_cast<std::uint8_t*>(buf.data());
        // Deciphers in place, which works because decryptCbc reads the cipher blocks it needs
        // before it overwrites them.
        cipher_.decryptCbc(iv_, bytes, bytes, n / kBlock);

        const std::uint8_t pad = bytes[n - 1];
        bool padOk = pad >= 1 && pad <= kBlock;
        // An out-of-range pad stops the loop before its first read. Otherwise pad is at most 32
        // and n at least 32, so the index stays inside the buffer.
        for (std::size_t i = 1; padOk && i <= pad; ++i) padOk = bytes[n - i] == pad;
        if (!padOk) {
            why = "Padding is invalid and cannot be removed.";
            return false;
        }
        // The zero tail that stands for the removed padding would only be left
        // out again with the other U+0000, so the text is decoded without it.
        plain = Utf8::sanitize(std::string_view(buf.data(), n - pad));
        return true;
    } catch (const std::exception& e) {  // out of memory: no failure leaves decrypt
        why = e.what();
        return false;
    }
}

bool PayloadCipher::GenerateKeyIV(std::string& key, std::string& iv) {
    std::uint8_t bytes[Rijndael256::kKeyBytes + kBlock];
    // One draw of 64 bytes covers both: the first 32 become the key, the rest the IV.
    if (!fillRandom(bytes, sizeof bytes)) {
        key.clear();
        iv.clear();
        return false;
    }
    key = Base64::encode(bytes, Rijndael256::kKeyBytes);
    iv = Base64::encode(bytes + Rijndael256::kKeyBytes, kBlock);
    explicit_bzero(bytes, sizeof bytes);
    return true;
}

const PayloadCipher& cipherFor(const std::string& keyBase64, const std::string& ivBase64,
                               const CipherLog& log) {
    struct Cached {
        bool set = false;
        std::string keyText, ivText;
        PayloadCipher cipher;
    };
    // The returned reference points into this per-thread object: a later call with other texts
    // rekeys it in place, and it ends with the thread.
    thread_local Cached c;
    if (!c.set || keyBase64 != c.keyText || ivBase64 != c.ivText) {
        // The texts are stored before they are tried, so an unusable pair is not tried or logged
        // again until one of them changes.
        c.set = true;
        c.keyText = keyBase64;
        c.ivText = ivBase64;
        if (const char* why = c.cipher.setKeys(c.keyText, c.ivText); why && log.error)
            log.error(std::string("cipher: ") + why);
    }
    return c.cipher;
}

// An empty result may also be a message that was truly empty; only the log line tells the two
// apart.
std::string decryptOrEmpty(const PayloadCipher& cipher, std::string_view cipherText,
                           const CipherLog& log) {
    std::string plain;
    const char* why = "unknown failure";
    if (cipher.decrypt(cipherText, plain, why)) return plain;
    if (log.info) log.info(std::string("decrypt exeption: ") + why);
    return std::string();
}

}  // namespace protocol
