#include "game/online/Encryption.h"

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/PayloadCipher.h"

namespace {

// The cipher for the current build settings; an unusable pair is reported once.
const protocol::PayloadCipher& cipher() {
    // The settings are read into kept buffers: a message allocates nothing for them.
    thread_local std::string key, iv;
    static const std::string kKeyName = "cipherKey", kIvName = "cipherIv";
    engine::BuildSettings::get(kKeyName, key);
    engine::BuildSettings::get(kIvName, iv);
    bool rebuilt = false;
    const auto& c = protocol::cipherFor(key, iv, rebuilt);
    if (rebuilt && c.error()) engine::Log::error(std::string("cipher: ") + c.error());
    return c;
}

}  // namespace

std::string Encryption::Encrypt(const std::string& prm_text_to_encrypt) {
    return cipher().encrypt(prm_text_to_encrypt);
}

std::string Encryption::Decrypt(const std::string& prm_text_to_decrypt) {
    std::string plain;
    const char* why = "unknown failure";
    if (cipher().decrypt(prm_text_to_decrypt, plain, why)) return plain;
    engine::Log::info(std::string("decrypt exeption: ") + why);
    return std::string();
}

void Encryption::GenerateKeyIV(std::string& key, std::string& IV) {
    if (!protocol::PayloadCipher::GenerateKeyIV(key, IV))
        engine::Log::error("cipher: the strong random source cannot be read");
}
