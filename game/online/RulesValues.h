#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/Door.h"

// The rules the game plays by, typed, filled once from a rules document
// through the bounds table below. A member the document lacks keeps the
// default here (what the game did before the rule existed).
struct Rules {
    // Time scales of the run's start per skin; absent: the run's own.
    std::optional<float> startSpeed, dedeStartSpeed;
    std::string androidLink;
    bool internetRequired21 = false;  // "internetRequired2.1"
    bool internetRequiredRemovedAds = false;
    std::int32_t daysLeftToShowLevelInfo = 0;
    std::int32_t multiplierToGold = 0;
    std::int32_t maxReviveAkbil = 3;  // "maxRevieAkbil"
    bool showLoadingInfo = false;
    float showLoadingInfoMinTime = 0.0f;
    std::int32_t dedePrice = INT32_MAX;  // without a price the skin cannot be bought
};

// The type and range of every rules value the game reads. A rules document
// from outside (the server's answer, the stored copy of an earlier one) may
// carry anything; a value the game cannot use (a start speed of 0 freezes the
// runner, 1e30 hangs it) is replaced by the built-in document's value. The
// built-in document itself must pass the same table.
namespace RulesValues {

struct Bound {
    const char* name;
    engine::door::Bound bound;
};

// Every rule under "rules" that the game reads.
const std::vector<Bound>& bounds();

// Why `value` does not fit `bound`; "" when it does.
std::string problem(const Bound& bound, const nlohmann::ordered_json& value);

// Replaces each bad value under doc["rules"] by the one in fallback["rules"]
// (a missing one stays missing: its reader has a default) and gives one line per bad value,
// "rules: <name>: <why>; using <fallback>". `doc` must be a rules document.
std::vector<std::string> repair(nlohmann::ordered_json& doc,
                                const nlohmann::ordered_json& fallback);

// The first bad value of `doc` as "<name>: <why>"; "" when every value fits.
std::string firstProblem(const nlohmann::ordered_json& doc);

// The typed rules of a document whose values fit the table (repair it first).
Rules typed(const nlohmann::ordered_json& doc);

}  // namespace RulesValues
