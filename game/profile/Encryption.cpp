#include "game/profile/Encryption.h"

#include <cstdint>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/PayloadCipher.h"

namespace {

constexpr protocol::CipherLog kLog = {&engine::Log::error, &engine::Log::info};

// The cipher for the current build settings, looked up again only when they may have changed.
const protocol::PayloadCipher& cipher() {
    thread_local const protocol::PayloadCipher* last = nullptr;
    thread_local std::uint64_t lastChange = 0;
    const std::uint64_t change = engine::BuildSettings::changeCount();
    if (last && change == lastChange) return *last;
    // The settings are read into kept buffers: a message allocates nothing for them.
    thread_local std::string key, iv;
    static const std::string kKeyName = "cipherKey", kIvName = "cipherIv";
    engine::BuildSettings::get(kKeyName, key);
    engine::BuildSettings::get(kIvName, iv);
    last = &protocol::cipherFor(key, iv, kLog);
    lastChange = change;
    return *last;
}

}  // namespace

std::string Encryption::Encrypt(const std::string& prm_text_to_encrypt) {
    return cipher().encrypt(prm_text_to_encrypt);
}

std::string Encryption::Decrypt(const std::string& prm_text_to_decrypt) {
    return protocol::decryptOrEmpty(cipher(), prm_text_to_decrypt, kLog);
}

void Encryption::GenerateKeyIV(std::string& key, std::string& IV) {
    if (!protocol::PayloadCipher::GenerateKeyIV(key, IV))
        engine::Log::error("cipher: the strong random source cannot be read");
}
