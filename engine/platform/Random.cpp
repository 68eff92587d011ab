#include "engine/platform/Random.h"

#include "engine/core/World.h"

namespace engine {

void Random::seed(std::uint64_t seed) {
    // pcg32_srandom_r: step, add the seed, step.
    state_ = 0;
    nextU32();
    state_ += seed;
    nextU32();
}

float Random::value() {
    // 24 bits fit a float's significand exactly; the division is correctly
    // rounded under IEEE 754, so 0xFFFFFF maps to exactly 1 everywhere.
    return static_cast<float>(nextU32() >> 8u) / 16777215.0f;
}

float Random::range(float minInclusive, float maxInclusive) {
    const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    const float v = minInclusive + (maxInclusive - minInclusive) * value();
    // Rounding in the lerp can step a hair past an end.
    return v < lo ? lo : (v > hi ? hi : v);
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Lemire's multiply-and-reject: unbiased, integer-only, so identical everywhere.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) -
                                                 static_cast<std::int64_t>(minInclusive));
    std::uint64_t m = static_cast<std::uint64_t>(nextU32()) * span;
    auto low = static_cast<std::uint32_t>(m);
    if (low < span) {
        const std::uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<std::uint64_t>(nextU32()) * span;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) +
                            static_cast<std::int64_t>(m >> 32u));
}

namespace {
struct WorldRandom {
    Random random{Random::kDefaultSeed};
};
}  // namespace

Random& Random::global() {
    return World::get().context<WorldRandom>().random;
}

}  // namespace engine
