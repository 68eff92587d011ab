#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "protocol/PayloadCipher.h"

namespace server {

// The payload cipher under the build's cipher settings, the game's own.
const protocol::PayloadCipher& cipher();
// The plain text of a request's field, or "" (with a log line) when it does not decipher.
std::string decrypt(const std::string& text);
// The game's built-in rules document (content/rules.json), read once.
const nlohmann::ordered_json& builtInRules();

}  // namespace server
