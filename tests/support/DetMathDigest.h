#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/core/DetMath.h"

namespace velimo_test {

// A sum of the bit patterns of the simulation's elementary functions over
// many inputs: the same on every machine, or the simulation is not
// deterministic there. The test pins it; scripts/det-arm64.sh checks arm64.
inline std::uint64_t detMathDigest() {
    using namespace engine;
    std::uint64_t h = 0;
    for (int i = -5000; i <= 5000; ++i) {
        const float x = static_cast<float>(i) * 0.01f;
        for (const float v : {det::sin(x), det::cos(x), det::atan2(x, 1.5f), det::asin(x / 50.0f),
                              det::pow(1.0f + std::fabs(x), 0.75f)})
            h = h * 1099511628211ULL + std::bit_cast<std::uint32_t>(v);
    }
    return h;
}

}  // namespace velimo_test
