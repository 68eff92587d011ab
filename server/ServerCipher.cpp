/*
 * Ties the protocol code's cipher and rules loader to the engine's build settings, log and content
 * directory.
 */
#include "server/ServerCipher.h"

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/RulesDocument.h"

namespace server {

namespace {
constexpr protocol::CipherLog kLog = {&engine::Log::error, &engine::Log::info};
}  // namespace

const protocol::PayloadCipher& cipher() {
    return protocol::cipherFor(engine::BuildSettings::get("cipherKey"),
                               engine::BuildSettings::get("cipherIv"), kLog);
}

std::string decrypt(const std::string& text) {
    return protocol::decryptOrEmpty(cipher(), text, kLog);
}

const nlohmann::ordered_json& builtInRules() {
    // A local static is initialised once even when threads arrive together. After a load error,
    // whatever the loader returned is kept for later calls.
    static const nlohmann::ordered_json doc = [] {
        std::string error;
        auto d = protocol::loadRulesDocument(engine::contentDirectory() / "rules.json", error);
        if (!error.empty()) engine::Log::error("rules: " + error);
        return d;
    }();
    return doc;
}

}  // namespace server
