/*
 * Checks the members of a rules document against one fixed table and overwrites those that do not
 * fit. The walk in repair() follows the table, not the document, so a member the table does not
 * list passes through unexamined. For a listed member that is present, problem() returns a reason
 * or an empty text, and that reason both decides the replacement and becomes part of the returned
 * line. The document is edited in place, while the fallback is only read.
 */
#include "game/online/RulesValues.h"

#include <cmath>
#include <sstream>

namespace RulesValues {
namespace {

using Json = nlohmann::ordered_json;
using Kind = Bound::Kind;

// The classic locale keeps a decimal point whatever the process locale is. The stream's default
// six significant digits apply, so 0.1 prints as "0.1" but 999999999 as "1e+09".
std::string number(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// A dump of 41 bytes or more keeps its first 37 plus three dots, so a huge value adds at most 40
// bytes to a log line.
std::string shown(const Json& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

}  // namespace

const std::vector<Bound>& bounds() {
    static const std::vector<Bound> list = {
        // Time scales of the run: at 0 the runner never moves, far above it
        // outruns every collision check.
        {"startSpeed", Kind::Number, 0.1, 5.0},
        {"dedeStartSpeed", Kind::Number, 0.1, 5.0},
        {"androidLink", Kind::Text},
        {"internetRequired2.1", Kind::Boolean},
        {"internetRequiredRemovedAds", Kind::Boolean},
        {"daysLeftToShowLevelInfo", Kind::Integer, 0, 365},
        {"multiplierToGold", Kind::Integer, 1, 1'000'000},
        // Revive prices double per death and stop at the 31st.
        {"maxRevieAkbil", Kind::Integer, 0, 31},
        {"showLoadingInfo", Kind::Boolean},
        {"showLoadingInfoMinTime", Kind::Number, 0.0, 30.0},
        {"dedePrice", Kind::Integer, 0, 999'999'999},
    };
    return list;
}

std::string problem(const Bound& bound, const Json& value) {
    switch (bound.kind) {
        case Kind::Boolean:
            return value.is_boolean() ? std::string() : shown(value) + " is not true or false";
        case Kind::Text:
            if (!value.is_string()) return shown(value) + " is not a text";
            return value.get_ref<const std::string&>().size() <= 2048 ? std::string()
                                                                      : "the text is too long";
        case Kind::Number:
        case Kind::Integer: {
            if (!value.is_number()) return shown(value) + " is not a number";
            const double v = value.get<double>();
            // The value 5.0 passes as a whole number and 5.5 does not. Infinity equals its own
            // floor, hence the separate finiteness test.
            if (bound.kind == Kind::Integer && !(std::isfinite(v) && v == std::floor(v)))
                return shown(value) + " is not a whole number";
            // Written as a negated "inside" test because comparisons with NaN are false, which
            // makes NaN count as out of range. Both ends are allowed: 0.1 fits startSpeed, 0 does
            // not.
            if (!(v >= bound.min && v <= bound.max))
                return shown(value) + " is out of " + number(bound.min) + ".." + number(bound.max);
            return {};
        }
    }
    return {};
}

std::vector<std::string> repair(Json& doc, const Json& fallback) {
    std::vector<std::string> lines;
    Json& rules = doc["rules"];
    // at() throws when the fallback has no "rules" member, so the fallback must be a rules
    // document as well.
    const Json& base = fallback.at("rules");
    for (const Bound& bound : bounds()) {
        const auto have = rules.find(bound.name);
        if (have == rules.end()) continue;  // absent: the reader's own default holds
        const std::string why = problem(bound, *have);
        if (why.empty()) continue;
        const auto alt = base.find(bound.name);
        lines.push_back(std::string("rules: ") + bound.name + ": " + why + "; using " +
                        (alt != base.end() ? alt->dump() : std::string("nothing")));
        // The replacement is copied without passing through problem(), so the fallback's own
        // values have to fit the table. With no replacement the member is erased, which leaves it
        // absent like one that was never sent.
        if (alt != base.end())
            *have = *alt;
        else
            rules.erase(have);
    }
    return lines;
}

}  // namespace RulesValues
