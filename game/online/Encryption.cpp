#include "game/online/Encryption.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include "engine/platform/BuildSettings.h"
#include "engine/platform/Log.h"
#include "game/online/Rijndael256.h"
#include "game/online/TextCodec.h"

namespace {

constexpr std::size_t kBlock = Rijndael256::kBlockBytes;

// The cipher set up from the build settings. Decoding the settings and
// expanding the key schedule is done again only when a setting's text changes
// (tests override them), not for every message.
struct CipherContext {
    bool derived = false;
    std::string keyText;
    std::string ivText;
    const char* error = nullptr;  // why the settings are unusable; never shows the values
    Rijndael256 cipher;
    std::uint8_t iv[kBlock] = {};
};

void derive(CipherContext& c) {
    c.derived = true;
    c.error = nullptr;
    std::string key, iv;
    const char* why = nullptr;
    if (!Base64::decode(c.keyText, key, why) || key.size() != Rijndael256::kKeyBytes)
        c.error = "the cipherKey setting is not the Base64 text of 32 bytes";
    else if (!Base64::decode(c.ivText, iv, why) || iv.size() != kBlock)
        c.error = "the cipherIv setting is not the Base64 text of 32 bytes";
    if (c.error) {
        engine::Log::error(std::string("cipher: ") + c.error);
        return;
    }
    c.cipher.setKey(reinterpret_cast<const std::uint8_t*>(key.data()));
    std::memcpy(c.iv, iv.data(), kBlock);
}

const CipherContext& context() {
    thread_local CipherContext c;
    // Read into kept buffers: a message allocates nothing for its settings.
    thread_local std::string key, iv;
    static const std::string kKeyName = "cipherKey", kIvName = "cipherIv";
    engine::BuildSettings::get(kKeyName, key);
    engine::BuildSettings::get(kIvName, iv);
    if (!c.derived || key != c.keyText || iv != c.ivText) {
        c.keyText = key;
        c.ivText = iv;
        derive(c);
    }
    return c;
}

// Reused between messages so the hot path does not allocate for the cipher bytes.
std::string& scratch() {
    thread_local std::string s;
    return s;
}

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

std::string Encryption::Encrypt(const std::string& prm_text_to_encrypt) {
    const CipherContext& c = context();
    if (c.error) return std::string();

    const auto* in = reinterpret_cast<const std::uint8_t*>(prm_text_to_encrypt.data());
    const std::size_t n = prm_text_to_encrypt.size();
    const std::size_t full = n / kBlock;
    const std::size_t total = (full + 1) * kBlock;  // PKCS#7 always adds 1 to 32 bytes

    std::string& buf = scratch();
    if (buf.size() < total) buf.resize(total);
    auto* out = reinterpret_cast<std::uint8_t*>(buf.data());

    c.cipher.encryptCbc(c.iv, in, out, full);
    std::uint8_t last[kBlock];
    const std::size_t rest = n - full * kBlock;
    std::memcpy(last, in + full * kBlock, rest);
    std::memset(last + rest, static_cast<int>(kBlock - rest), kBlock - rest);
    c.cipher.encryptCbc(full ? out + (full - 1) * kBlock : c.iv, last, out + full * kBlock, 1);

    return Base64::encode(out, total);
}

namespace {

// Steps 1 to 6 of Decrypt; false with the reason when the text does not decipher.
bool decipher(const std::string& text, std::string& plain, const char*& why) {
    const CipherContext& c = context();
    if (c.error) {
        why = c.error;
        return false;
    }
    std::string& buf = scratch();
    if (!Base64::decode(text, buf, why)) return false;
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
    c.cipher.decryptCbc(c.iv, bytes, bytes, n / kBlock);

    const std::uint8_t pad = bytes[n - 1];
    bool padOk = pad >= 1 && pad <= kBlock;
    for (std::size_t i = 1; padOk && i <= pad; ++i) padOk = bytes[n - i] == pad;
    if (!padOk) {
        why = "Padding is invalid and cannot be removed.";
        return false;
    }
    // The zero tail that stands for the removed padding would only be left out
    // again with the other U+0000, so the text is decoded without it.
    plain = Utf8::sanitize(std::string_view(buf.data(), n - pad));
    return true;
}

}  // namespace

std::string Encryption::Decrypt(const std::string& prm_text_to_decrypt) {
    std::string plain;
    const char* why = "unknown failure";
    try {
        if (decipher(prm_text_to_decrypt, plain, why)) return plain;
    } catch (const std::exception& e) {  // out of memory: no failure leaves Decrypt
        why = e.what();
    }
    engine::Log::info(std::string("decrypt exeption: ") + why);
    return std::string();
}

void Encryption::GenerateKeyIV(std::string& key, std::string& IV) {
    std::uint8_t bytes[Rijndael256::kKeyBytes + kBlock];
    if (!fillRandom(bytes, sizeof bytes)) {
        engine::Log::error("cipher: the strong random source cannot be read");
        key.clear();
        IV.clear();
        return;
    }
    key = Base64::encode(bytes, Rijndael256::kKeyBytes);
    IV = Base64::encode(bytes + Rijndael256::kKeyBytes, kBlock);
    explicit_bzero(bytes, sizeof bytes);
}
