#include "game/profile/Encryption.h"

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/PayloadCipher.h"

namespace {

constexpr protocol::CipherLog kLog = {&engine::Log::error, &engine::Log::info};

// The cipher for the current build settings.
const protocol::PayloadCipher& cipher() {
    // The settings are read into kept buffers: a message allocates nothing for them.
    thread_local std::string key, iv;
    static const std::string kKeyName = "cipherKey", kIvName = "cipherIv";
    engine::BuildSettings::get(kKeyName, key);
    engine::BuildSettings::get(kIvName, iv);
    return protocol::cipherFor(key, iv, kLog);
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
