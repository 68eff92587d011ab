#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The one door for values from outside the running program: stored files,
// content files, server answers, command-line values. A value is taken only
// when it has its kind and range; otherwise the reader gets its fallback and
// the log one warning line "<file>: <field>: <why>; using <fallback>".
//
// A member that is absent is not a fault: the reader's fallback holds,
// silently, as it does for a document written before the member existed.
namespace engine::door {

// Outside text made fit for one line: control bytes, quotes and bytes past
// ASCII escaped (\n, \", \xNN), cut to `max` characters with "...".
std::string shown(std::string_view raw, std::size_t max = 40);

// "<where>: <field>: <why>; using <fallback>" as a warning.
void report(std::string_view where, std::string_view field, std::string_view why,
            std::string_view fallback);

// The kind and range a value must have.
struct Bound {
    enum class Kind { Number, Integer, Boolean, Text };
    Kind kind = Kind::Number;
    double min = 0.0;  // numbers and integers, inclusive; texts: the longest length
    double max = 0.0;

    static constexpr Bound number(double lo, double hi) { return {Kind::Number, lo, hi}; }
    static constexpr Bound integer(double lo, double hi) { return {Kind::Integer, lo, hi}; }
    static constexpr Bound boolean() { return {Kind::Boolean, 0, 0}; }
    static constexpr Bound text(std::size_t longest = 2048) {
        return {Kind::Text, 0, static_cast<double>(longest)};
    }
};

// Why `value` does not fit `bound`; "" when it does.
std::string problem(const Bound& bound, const nlohmann::json& value);
std::string problem(const Bound& bound, const nlohmann::ordered_json& value);

// A JSON value's text for a log line: dumped, escaped and cut.
template <class J>
std::string shownJson(const J& value) {
    return shown(value.dump(-1, ' ', true, J::error_handler_t::replace));
}

namespace detail {
template <class J>
const J* member(const J& obj, std::string_view field) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(std::string(field));
    return it == obj.end() ? nullptr : &*it;
}
inline std::string numberText(double v) {
    // Whole numbers without an exponent, as a reader expects to see them.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    return nlohmann::json(v).dump();
}
}  // namespace detail

// obj[field] as a whole number in [lo, hi]; else `fallback` and one line.
template <class J>
std::int64_t integer(const J& obj, std::string_view field, std::int64_t lo, std::int64_t hi,
                     std::int64_t fallback, std::string_view where) {
    const J* v = detail::member(obj, field);
    if (!v) return fallback;
    const std::string why = problem(Bound::integer(double(lo), double(hi)), *v);
    if (why.empty())
        return v->is_number_integer() ? v->template get<std::int64_t>()
                                      : std::int64_t(v->template get<double>());
    report(where, field, why, detail::numberText(double(fallback)));
    return fallback;
}

// obj[field] as a finite number in [lo, hi]; else `fallback` and one line.
template <class J>
double number(const J& obj, std::string_view field, double lo, double hi, double fallback,
              std::string_view where) {
    const J* v = detail::member(obj, field);
    if (!v) return fallback;
    const std::string why = problem(Bound::number(lo, hi), *v);
    if (why.empty()) return v->template get<double>();
    report(where, field, why, detail::numberText(fallback));
    return fallback;
}

// obj[field] as true or false; else `fallback` and one line.
template <class J>
bool flag(const J& obj, std::string_view field, bool fallback, std::string_view where) {
    const J* v = detail::member(obj, field);
    if (!v) return fallback;
    const std::string why = problem(Bound::boolean(), *v);
    if (why.empty()) return v->template get<bool>();
    report(where, field, why, fallback ? "true" : "false");
    return fallback;
}

// obj[field] as a text of at most `longest` bytes; else `fallback` and one line.
template <class J>
std::string text(const J& obj, std::string_view field, const std::string& fallback,
                 std::string_view where, std::size_t longest = 2048) {
    const J* v = detail::member(obj, field);
    if (!v) return fallback;
    const std::string why = problem(Bound::text(longest), *v);
    if (why.empty()) return v->template get<std::string>();
    report(where, field, why, "\"" + shown(fallback) + "\"");
    return fallback;
}

// A command-line number: the whole text a finite number in [lo, hi].
std::optional<double> parseNumber(std::string_view text, double lo, double hi);

// Files from outside are read or appended to only when they are regular
// files: a FIFO, a device or a folder in their place would block or mislead.
// Opening never blocks. "" when `file` is regular or absent, else why not.
std::string notRegular(const std::filesystem::path& file);
// The whole of a regular file; nullopt (and `why`, "" for an absent file)
// otherwise. Reads at most `longest` bytes: a larger file is refused.
std::optional<std::string> readRegular(const std::filesystem::path& file, std::string& why,
                                       std::size_t longest = 64u << 20);
// A descriptor open for appending (made if absent, mode 0600), or -1 with
// `why` when the file is not regular or cannot be opened.
int openRegularForAppend(const std::filesystem::path& file, std::string& why);

}  // namespace engine::door
