/*
 * Reads a rules file and hands back a document that passes the shape check either way: the file's
 * own content when it is good, otherwise one parsed from the literal below, with the reason left
 * in `error`.
 */
#include "protocol/RulesDocument.h"

#include <fstream>
#include <sstream>

namespace protocol {

namespace {

// Every rule a consumer reads without checking, nothing optional.
constexpr const char* kMinimalRules = R"({"rules": {
    "startSpeed": 0.9, "dedeStartSpeed": 0.95,
    "androidLink": "market://details?id=com.velimo.game",
    "internetRequired2.1": false, "internetRequiredRemovedAds": false,
    "daysLeftToShowLevelInfo": 3, "multiplierToGold": 100, "maxRevieAkbil": 3,
    "showLoadingInfo": false, "showLoadingInfoMinTime": 1.0, "dedePrice": 5000}})";

}  // namespace

bool isRulesDocument(const nlohmann::ordered_json& doc) {
    if (doc.is_discarded() || !doc.is_object()) return false;
    const auto rules = doc.find("rules");
    return rules != doc.end() && rules->is_object();
}

nlohmann::ordered_json loadRulesDocument(const std::filesystem::path& file, std::string& error) {
    using Json = nlohmann::ordered_json;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // With exceptions off, a syntax error yields a discarded value, which isRulesDocument rejects.
    // A file that did not open leaves the text empty, and that fails to parse too.
    Json doc = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!in || !isRulesDocument(doc)) {
        error = file.string() + " is missing or not a rules document; using the minimal rules";
        return Json::parse(kMinimalRules);
    }
    error.clear();
    return doc;
}

}  // namespace protocol
