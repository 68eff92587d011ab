/*
 * Parses without exceptions; text that fails becomes an empty object, other JSON passes unchanged.
 */
#include "game/profile/ServerResult.h"

nlohmann::ordered_json ServerResult::json() const {
    auto doc = nlohmann::ordered_json::parse(info, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return nlohmann::ordered_json::object();
    return doc;
}
