#pragma once

#include <cstdint>

namespace engine {

// A small fast seeded generator: PCG32 (XSH-RR, 64-bit state) with our own
// mappings to floats and ranges, so one seed gives one sequence on every
// machine and standard library (the std:: distributions differ between them).
class Random {
public:
    // The seed of global() until the app seeds it from --seed.
    static constexpr std::uint64_t kDefaultSeed = 1;

    explicit Random(std::uint64_t seed) { this->seed(seed); }

    void seed(std::uint64_t seed);
    // The whole generator, to put back where a recorded run began.
    std::uint64_t state() const { return state_; }
    void setState(std::uint64_t state) { state_ = state; }

    std::uint32_t nextU32() {
        const std::uint64_t old = state_;
        state_ = old * kMultiplier + kIncrement;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, 1], both ends included (24 bits of resolution).
    float value();
    // Uniform in [min, max], both ends included; the bounds may come in either order.
    float range(float minInclusive, float maxInclusive);
    // Uniform in [min, max); min when max <= min. Unbiased.
    int range(int minInclusive, int maxExclusive);

    // The current world's source (each world has its own).
    static Random& global();

private:
    static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
    // PCG's stream 54, the stream of its reference output: Random(42) yields
    // the published pcg32 demo sequence.
    static constexpr std::uint64_t kIncrement = (54ULL << 1u) | 1u;

    std::uint64_t state_ = 0;
};

}  // namespace engine
