#include "game/profile/ServerResult.h"

#include <limits>

nlohmann::ordered_json ServerResult::json() const {
    auto doc = nlohmann::ordered_json::parse(info, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return nlohmann::ordered_json::object();
    return doc;
}

bool jsonInt32(const nlohmann::ordered_json& doc, const char* key, std::int32_t& out) {
    if (!doc.is_object()) return false;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return false;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}
