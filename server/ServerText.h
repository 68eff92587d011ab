#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace server {

// Reading request members and checking texts that go out to clients.

// An integer member within 32 bits; false when absent or of another type.
bool readInt(const nlohmann::ordered_json& doc, const char* key, std::int64_t& out);
bool readText(const nlohmann::ordered_json& doc, const char* key, std::string& out);

// Decodes one UTF-8 sequence at s[i]; false for a malformed one.
bool nextCodePoint(const std::string& s, std::size_t& i, std::uint32_t& cp);
std::size_t codePointCount(const std::string& s, bool& valid);

// Valid UTF-8 without '"', '\\' or control characters: the client unescapes
// a whole answer before parsing it, so these would change what it reads.
bool isSafeText(const std::string& s);
// isSafeText for every text of a document, member names too; `where` names
// the first one that is not.
bool textsAreSafe(const nlohmann::ordered_json& doc, std::string& where);

// Games-services ids: letters, digits and ". _ - :", at most 64 characters.
bool isValidUserId(const std::string& id);

}  // namespace server
