#include "server/ServerCipher.h"

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/RulesDocument.h"

namespace server {

const protocol::PayloadCipher& cipher() {
    bool rebuilt = false;
    const auto& c = protocol::cipherFor(engine::BuildSettings::get("cipherKey"),
                                        engine::BuildSettings::get("cipherIv"), rebuilt);
    if (rebuilt && c.error()) engine::Log::error(std::string("cipher: ") + c.error());
    return c;
}

std::string decrypt(const std::string& text) {
    std::string plain;
    const char* why = "unknown failure";
    if (cipher().decrypt(text, plain, why)) return plain;
    engine::Log::info(std::string("decrypt exeption: ") + why);
    return std::string();
}

const nlohmann::ordered_json& builtInRules() {
    static const nlohmann::ordered_json doc = [] {
        std::string error;
        auto d = protocol::loadRulesDocument(engine::contentDirectory() / "rules.json", error);
        if (!error.empty()) engine::Log::error("rules: " + error);
        return d;
    }();
    return doc;
}

}  // namespace server
