/*
 * Holds outside rules documents to one table of names and bounds, and turns a document into the
 * typed Rules the game reads. repair() mends a document in place from a fallback, firstProblem()
 * only reports, and typed() copies the fitting values out. The three walk the same table and judge
 * a value through problem(), so a rule without a row is neither mended nor read. An outside
 * document goes through repair() before typed(), or its bad values end up as defaults.
 */
#include "game/online/RulesValues.h"

#include <cstdint>

namespace RulesValues {
namespace {

using Json = nlohmann::ordered_json;
using Check = engine::door::Bound;

}  // namespace

// Built on the first call and shared afterwards. Row order decides the order of repair()'s lines
// and which misfit firstProblem() names. A name that typed() asks for needs a row here, or its
// default stays.
const std::vector<RulesValues::Bound>& bounds() {
    static const std::vector<RulesValues::Bound> list = {
        // Time scales of the run: at 0 the runner never moves, far above it
        // outruns every collision check.
        {"startSpeed", Check::number(0.1, 5.0)},
        {"dedeStartSpeed", Check::number(0.1, 5.0)},
        {"androidLink", Check::text()},
        {"internetRequired2.1", Check::boolean()},
        {"internetRequiredRemovedAds", Check::boolean()},
        {"daysLeftToShowLevelInfo", Check::integer(0, 365)},
        {"multiplierToGold", Check::integer(1, 1'000'000)},
        // Revive prices double per death and stop at the 31st.
        {"maxRevieAkbil", Check::integer(0, 31)},
        {"showLoadingInfo", Check::boolean()},
        {"showLoadingInfoMinTime", Check::number(0.0, 30.0)},
        {"dedePrice", Check::integer(0, 999'999'999)},
    };
    return list;
}

std::string problem(const RulesValues::Bound& bound, const Json& value) {
    return engine::door::problem(bound.bound, value);
}

std::vector<std::string> repair(Json& doc, const Json& fallback) {
    std::vector<std::string> lines;
    Json& rules = doc["rules"];
    // at() throws when the fallback has no "rules", so the fallback must be a rules document too.
    const Json& base = fallback.at("rules");
    for (const RulesValues::Bound& bound : bounds()) {
        const auto have = rules.find(bound.name);
        if (have == rules.end()) continue;  // absent: the reader's own default holds
        const std::string why = problem(bound, *have);
        if (why.empty()) continue;
        const auto alt = base.find(bound.name);
        lines.push_back(std::string("rules: ") + bound.name + ": " + why + "; using " +
                        (alt != base.end() ? alt->dump() : std::string("nothing")));
        // Erasing invalidates iterators into the object, so `have` is not used afterwards and the
        // next round looks up afresh.
        if (alt != base.end())
            *have = *alt;
        else
            rules.erase(have);
    }
    return lines;
}

std::string firstProblem(const Json& doc) {
    const auto rules = doc.find("rules");
    // Unlike repair(), this accepts a document without a "rules" object and reports that as the
    // problem.
    if (rules == doc.end() || !rules->is_object()) return "\"rules\" is not an object";
    for (const RulesValues::Bound& bound : bounds()) {
        const auto have = rules->find(bound.name);
        if (have == rules->end()) continue;
        if (std::string why = problem(bound, *have); !why.empty())
            return std::string(bound.name) + ": " + why;
    }
    return {};
}

Rules typed(const Json& doc) {
    Rules r;
    const auto found = doc.find("rules");
    if (found == doc.end() || !found->is_object()) return r;
    const Json& rules = *found;
    // The table has checked kind and range; a value that still does not fit
    // (the caller skipped the repair) keeps the default.
    const auto get = [&rules](const char* name) -> const Json* {
        const auto it = rules.find(name);
        if (it == rules.end()) return nullptr;
        // Compared as string_view, by characters, because two equal literals need not share an
        // address.
        for (const RulesValues::Bound& b : bounds())
            if (std::string_view(b.name) == name) return problem(b, *it).empty() ? &*it : nullptr;
        return nullptr;
    };
    if (const Json* v = get("startSpeed")) r.startSpeed = v->get<float>();
    if (const Json* v = get("dedeStartSpeed")) r.dedeStartSpeed = v->get<float>();
    if (const Json* v = get("androidLink")) r.androidLink = v->get<std::string>();
    if (const Json* v = get("internetRequired2.1")) r.internetRequired21 = v->get<bool>();
    if (const Json* v = get("internetRequiredRemovedAds"))
        r.internetRequiredRemovedAds = v->get<bool>();
    // Read through double, so 3 and 3.0 both give 3. The table has already bounded the value, at
    // most 999,999,999, which a double holds exactly and an int32 can take.
    const auto whole = [](const Json& v) { return static_cast<std::int32_t>(v.get<double>()); };
    if (const Json* v = get("daysLeftToShowLevelInfo")) r.daysLeftToShowLevelInfo = whole(*v);
    if (const Json* v = get("multiplierToGold")) r.multiplierToGold = whole(*v);
    if (const Json* v = get("maxRevieAkbil")) r.maxReviveAkbil = whole(*v);
    if (const Json* v = get("showLoadingInfo")) r.showLoadingInfo = v->get<bool>();
    if (const Json* v = get("showLoadingInfoMinTime")) r.showLoadingInfoMinTime = v->get<float>();
    if (const Json* v = get("dedePrice")) r.dedePrice = whole(*v);
    return r;
}

}  // namespace RulesValues
