#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The type and range of every rules value the game reads. A rules document
// from outside (the server's answer, the stored copy of an earlier one) may
// carry anything; a value the game cannot use (a start speed of 0 freezes the
// runner, 1e30 hangs it) is replaced by the built-in document's value.
namespace RulesValues {

struct Bound {
    enum class Kind { Number, Integer, Boolean, Text };
    const char* name;
    Kind kind;
    double min = 0.0;  // numbers and integers, inclusive
    double max = 0.0;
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

}  // namespace RulesValues
