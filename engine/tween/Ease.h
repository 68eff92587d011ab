#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Penner easing curves. Each maps progress t in [0, 1] to an eased value with
// f(0) = 0 and f(1) = 1; back and elastic curves overshoot on the way.
//
// The default easing (what a tween uses when none is set) is OutQuad: fast at
// the start, settling into the target.
struct Ease {
    enum Type : uint8_t {
        Linear,
        InSine,
        OutSine,
        InOutSine,
        InQuad,
        OutQuad,
        InOutQuad,
        InCubic,
        OutCubic,
        InOutCubic,
        InQuart,
        OutQuart,
        InOutQuart,
        InQuint,
        OutQuint,
        InOutQuint,
        InExpo,
        OutExpo,
        InOutExpo,
        InCirc,
        OutCirc,
        InOutCirc,
        InBack,
        OutBack,
        InOutBack,
        InElastic,
        OutElastic,
        InOutElastic,
        InBounce,
        OutBounce,
        InOutBounce,
    };
    static constexpr int kCount = InOutBounce + 1;
    static constexpr Type Default = OutQuad;
    // Overshoot of the back curves.
    static constexpr float kBackOvershoot = 1.70158f;

    static float evaluate(Type type, float t);
    // "easeInOutSine", "inOutSine", "InOutSine", "linear" (any case); nullopt when unknown.
    static std::optional<Type> fromName(std::string_view name);
    // The canonical name: "linear", "easeInOutSine", ...
    static std::string_view name(Type type);
};

}  // namespace engine
