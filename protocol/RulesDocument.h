#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

// The rules document both sides agree on: a JSON object holding a "rules"
// object. The game falls back on a built-in copy; the server serves one.
namespace protocol {

// True for a JSON object holding a "rules" object.
bool isRulesDocument(const nlohmann::ordered_json& doc);

// The rules document in `file`. A missing or damaged file gives a minimal
// document with every rule a reader uses unchecked, and sets `error`.
nlohmann::ordered_json loadRulesDocument(const std::filesystem::path& file, std::string& error);

}  // namespace protocol
