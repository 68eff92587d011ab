// Prints a sum of the bit patterns of the simulation's elementary functions
// over many inputs: the same number on every machine, or the simulation is
// not deterministic there. scripts/det-arm64.sh runs it under qemu.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "engine/core/DetMath.h"

int main() {
    using namespace engine;
    std::uint64_t h = 0;
    for (int i = -5000; i <= 5000; ++i) {
        const float x = static_cast<float>(i) * 0.01f;
        for (const float v : {det::sin(x), det::cos(x), det::atan2(x, 1.5f), det::asin(x / 50.0f),
                              det::pow(1.0f + std::fabs(x), 0.75f)})
            h = h * 1099511628211ULL + std::bit_cast<std::uint32_t>(v);
    }
    std::printf("%llu\n", static_cast<unsigned long long>(h));
    return 0;
}
