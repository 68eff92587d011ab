/*
 * Turns linear progress into eased progress with one formula per curve, and translates between
 * curve names and enum values. Evaluation clamps its input, then switches on the type; the in-out
 * powers and the bounces share two helpers. Powers, sines and cosines go through det::, square
 * roots through std::sqrt. The name table is tied to the enum by position alone. No state is kept
 * between calls.
 */
#include "engine/tween/Ease.h"

#include <array>
#include <cctype>
#include <cmath>

#include "engine/core/DetMath.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Four parabolas of the same steepness, each shifted so that it meets its neighbour at 1. At t =
// 1/2.75 the first gives 7.5625 / 7.5625 = 1, and the second gives 7.5625 * (0.5/2.75)^2 + 0.75 =
// 0.25 + 0.75 = 1.
float outBounce(float t) {
    constexpr float n1 = 7.5625f;
    constexpr float d1 = 2.75f;
    if (t < 1.0f / d1) return n1 * t * t;
    if (t < 2.0f / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

// The factor 2^(p-1) makes the first half reach 0.5 at t = 0.5, where the mirrored second half
// takes over. For p = 3, t = 0.25 gives 4 * 0.015625 = 0.0625 and t = 0.75 gives 1 - 0.125 / 2 =
// 0.9375.
float inOutPow(float t, float p) {
    return t < 0.5f ? det::pow(2.0f, p - 1.0f) * det::pow(t, p)
                    : 1.0f - det::pow(-2.0f * t + 2.0f, p) / 2.0f;
}

// Indexed by the Type value, so the order must follow the enum. A missing entry would still
// compile and leave an empty name at the end.
constexpr std::array<std::string_view, Ease::kCount> kNames = {
    "linear",          "easeInSine",     "easeOutSine",      "easeInOutSine", "easeInQuad",
    "easeOutQuad",     "easeInOutQuad",  "easeInCubic",      "easeOutCubic",  "easeInOutCubic",
    "easeInQuart",     "easeOutQuart",   "easeInOutQuart",   "easeInQuint",   "easeOutQuint",
    "easeInOutQuint",  "easeInExpo",     "easeOutExpo",      "easeInOutExpo", "easeInCirc",
    "easeOutCirc",     "easeInOutCirc",  "easeInBack",       "easeOutBack",   "easeInOutBack",
    "easeInElastic",   "easeOutElastic", "easeInOutElastic", "easeInBounce",  "easeOutBounce",
    "easeInOutBounce",
};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// After the clamp the formulas see only progress between the ends. That keeps the square roots off
// negative numbers and hides that InExpo alone would give 2^-10, not 0, at t = 0.
float Ease::evaluate(Type type, float t) {
    // The end points are exact for every curve, whatever the rounding inside.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float c1 = kBackOvershoot;
    constexpr float c2 = c1 * 1.525f;
    // One more than c1, so that InBack ends on c3 - c1 = 1. Halfway it is still below zero:
    // 2.70158 * 0.125 - 1.70158 * 0.25 is about -0.088.
    constexpr float c3 = c1 + 1.0f;
    // Sets the elastic wave length: 10 * t * c4 makes a full turn every 0.3 of progress, and 20 *
    // t * c5 every 0.225.
    constexpr float c4 = 2.0f * kPi / 3.0f;
    constexpr float c5 = 2.0f * kPi / 4.5f;
    // Progress still to go; the Out curves are their In curves mirrored as 1 - f(u).
    const float u = 1.0f - t;
    switch (type) {
        case Linear:
            return t;
        case InSine:
            return 1.0f - det::cos(t * kPi / 2.0f);
        case OutSine:
            return det::sin(t * kPi / 2.0f);
        case InOutSine:
            return -(det::cos(kPi * t) - 1.0f) / 2.0f;
        case InQuad:
            return t * t;
        case OutQuad:
            return 1.0f - u * u;
        case InOutQuad:
            return inOutPow(t, 2.0f);
        case InCubic:
            return t * t * t;
        case OutCubic:
            return 1.0f - u * u * u;
        case InOutCubic:
            return inOutPow(t, 3.0f);
        case InQuart:
            return t * t * t * t;
        case OutQuart:
            return 1.0f - u * u * u * u;
        case InOutQuart:
            return inOutPow(t, 4.0f);
        case InQuint:
            return t * t * t * t * t;
        case OutQuint:
            return 1.0f - u * u * u * u * u;
        case InOutQuint:
            return inOutPow(t, 5.0f);
        case InExpo:
            return det::pow(2.0f, 10.0f * t - 10.0f);
        case OutExpo:
            return 1.0f - det::pow(2.0f, -10.0f * t);
        case InOutExpo:
            return t < 0.5f ? det::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - det::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case InCirc:
            return 1.0f - std::sqrt(1.0f - t * t);
        case OutCirc:
            return std::sqrt(1.0f - u * u);
        case InOutCirc:
            return t < 0.5f
                       ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                       : (std::sqrt(1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f)) + 1.0f) / 2.0f;
        case InBack:
            return c3 * t * t * t - c1 * t * t;
        case OutBack:
            return 1.0f - c3 * u * u * u + c1 * u * u;
        case InOutBack: {
            const float s = 2.0f * t;
            if (t < 0.5f) return s * s * ((c2 + 1.0f) * s - c2) / 2.0f;
            // Runs from -1 to 0 over the second half. At t = 0.5 both halves give 0.5, here (-(c2
            // + 1) + c2 + 2) / 2.
            const float r = s - 2.0f;
            return (r * r * ((c2 + 1.0f) * r + c2) + 2.0f) / 2.0f;
        }
        case InElastic:
            // The phase 10.75 puts the sine at -90 degrees when t = 1, so the curve arrives at 1
            // on a crest.
            return -det::pow(2.0f, 10.0f * t - 10.0f) * det::sin((10.0f * t - 10.75f) * c4);
        case OutElastic:
            return det::pow(2.0f, -10.0f * t) * det::sin((10.0f * t - 0.75f) * c4) + 1.0f;
        case InOutElastic:
            return t < 0.5f ? -(det::pow(2.0f, 20.0f * t - 10.0f) *
                                det::sin((20.0f * t - 11.125f) * c5)) /
                                  2.0f
                            : (det::pow(2.0f, -20.0f * t + 10.0f) *
                               det::sin((20.0f * t - 11.125f) * c5)) /
                                      2.0f +
                                  1.0f;
        case InBounce:
            return 1.0f - outBounce(u);
        case OutBounce:
            return outBounce(t);
        case InOutBounce:
            // Each half is a whole bounce at half size: the first mirrored and ending at 0.5, the
            // second rising from there.
            return t < 0.5f ? (1.0f - outBounce(1.0f - 2.0f * t)) / 2.0f
                            : (1.0f + outBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached only by a value that is no enumerator; it is treated as linear.
    return t;
}

// Compares against each table name with and without its "ease" prefix, ignoring case. An empty
// name matches nothing and gives nullopt.
std::optional<Ease::Type> Ease::fromName(std::string_view name) {
    // "easeInOutSine", "inOutSine" and "InOutSine" all name the same curve.
    for (int i = 0; i < kCount; ++i) {
        std::string_view full = kNames[i];
        std::string_view bare = full.starts_with("ease") ? full.substr(4) : full;
        if (equalsIgnoreCase(name, full) || equalsIgnoreCase(name, bare))
            return static_cast<Type>(i);
    }
    // The table holds "linear" without a prefix, so the prefixed spelling needs its own test.
    if (equalsIgnoreCase(name, "easeLinear")) return Linear;
    return std::nullopt;
}

std::string_view Ease::name(Type type) {
    // A value past the table gives an empty view instead of an out-of-range read.
    return static_cast<int>(type) < kCount ? kNames[type] : std::string_view{};
}

}  // namespace engine
