// The rules document check: any JSON either is no rules document or, once
// mended, holds only values of the right type and range.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "game/online/QuorRules.h"
#include "game/online/RulesValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!QuorRules::isRulesDocument(doc)) return 0;
    const auto lines = RulesValues::repair(doc, QuorRules::builtIn());
    const auto& rules = doc["rules"];
    for (const RulesValues::Bound& bound : RulesValues::bounds()) {
        const auto it = rules.find(bound.name);
        if (it != rules.end()) fuzz::check(RulesValues::problem(bound, *it).empty());
    }
    // Mended once, nothing is left to mend.
    fuzz::check(RulesValues::repair(doc, QuorRules::builtIn()).empty());
    for (const std::string& line : lines) fuzz::check(line.rfind("rules: ", 0) == 0);
    return 0;
}
