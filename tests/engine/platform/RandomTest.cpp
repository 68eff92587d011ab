/*
 * Checks the engine's random generator at three levels: the raw 32-bit sequence, the mapping of
 * draws to floats and ints, and the shared global instance. Each draw advances the generator's
 * state, so a result depends on the seed and on how many draws came before it. Tests therefore
 * build their own seeded generators, which makes even the statistical checks repeatable. The two
 * ranges differ at the top: float ranges can return their maximum, int ranges stop one short of
 * it.
 */
#include "engine/platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

using engine::Random;

TEST(Random, SameSeedSameSequence) {
    Random a(12345), b(12345), c(12346);
    std::vector<std::uint32_t> fromA, fromC;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t x = a.nextU32();
        EXPECT_EQ(x, b.nextU32()) << i;
        fromA.push_back(x);
        fromC.push_back(c.nextU32());
    }
    EXPECT_NE(fromA, fromC);

    a.seed(12345);  // reseeding starts the sequence over
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(a.nextU32(), fromA[i]) << i;
}

// The generator is PCG32 as published: seed 42 on stream 54 gives the
// reference implementation's demo output.
TEST(Random, MatchesThePcg32ReferenceOutput) {
    Random r(42);
    const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                      0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (std::uint32_t e : expected) EXPECT_EQ(r.nextU32(), e);
}

// Pinned: a change of generator, seeding or mapping breaks every recorded run.
TEST(Random, KnownValuesForSeedOne) {
    Random r(1);
    EXPECT_EQ(r.nextU32(), 0x9b6bdda9u);
    // A fresh generator per mapping, so each one converts the same first draw: its top 24 bits,
    // 0x9b6bdd, over 0xffffff give 0.60711467, and -2 + 4 * 0.60711467 gives 0.42845869.
    Random v(1);
    EXPECT_EQ(v.value(), 0x1.36d7bcp-1f);  // 0.60711467
    Random f(1);
    EXPECT_EQ(f.range(-2.0f, 2.0f), 0x1.b6bdep-2f);  // 0.42845869
    Random i(1);
    EXPECT_EQ(i.range(0, 3), 1);
    EXPECT_EQ(Random::kDefaultSeed, 1u);
}

TEST(Random, ValueStaysInTheClosedUnitInterval) {
    Random r(7);
    // Each bound starts at the opposite end, so the first draws pull both into place.
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // About 200 of the 200000 draws should fall in each outer thousandth.
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
}

TEST(Random, FloatRangeIsInclusive) {
    struct Case {
        float min, max;
    };
    const Case cases[] = {
        {0.0f, 1.0f},  {-2.0f, 2.0f},   {10.0f, 10.5f}, {3.0f, 3.0f},  // empty span: always min
        {5.0f, -5.0f},                                                 // reversed: still in between
        {1e-7f, 1e7f}, {-1e30f, 1e30f},
    };
    for (const auto& c : cases) {
        Random r(99);
        // The bounds are sorted here because the reversed case passes the larger one as min.
        const float lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        for (int i = 0; i < 50000; ++i) {
            const float v = r.range(c.min, c.max);
            ASSERT_GE(v, lo) << c.min << ".." << c.max;
            ASSERT_LE(v, hi) << c.min << ".." << c.max;
        }
    }
    Random r(3);
    EXPECT_EQ(r.range(3.0f, 3.0f), 3.0f);
}

// Seeds whose first draw has its top 24 bits all ones / all zeros (found by
// search): the mapping reaches both ends exactly.
TEST(Random, BothEndsOfTheFloatRangeAreReached) {
    EXPECT_EQ(Random(72881006).value(), 1.0f);
    EXPECT_EQ(Random(7926344).value(), 0.0f);
    EXPECT_EQ(Random(72881006).range(2.0f, 5.0f), 5.0f);
    EXPECT_EQ(Random(7926344).range(2.0f, 5.0f), 2.0f);
    EXPECT_EQ(Random(72881006).range(-0.1f, 0.7f), 0.7f);  // no rounding past the end
}

TEST(Random, IntRangeExcludesMax) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {{0, 3}, {-5, 5}, {0, 1}, {100, 101}, {-3, -1}, {0, 1000}};
    for (const auto& c : cases) {
        Random r(5);
        // One counter per allowed value: {-3, -1} has two, for -3 and -2.
        std::vector<int> seen(static_cast<std::size_t>(c.max - c.min), 0);
        for (int i = 0; i < 20000; ++i) {
            const int v = r.range(c.min, c.max);
            ASSERT_GE(v, c.min) << c.min << ".." << c.max;
            ASSERT_LT(v, c.max) << c.min << ".." << c.max;
            ++seen[static_cast<std::size_t>(v - c.min)];
        }
        // Wide spans skip this check: 20000 draws over 1000 values average only 20 hits each.
        if (c.max - c.min <= 10) {
            for (int n : seen) EXPECT_GT(n, 0) << c.min << ".." << c.max;  // both ends reached
        }
    }
}

TEST(Random, IntRangeReturnsMinWhenEmpty) {
    Random r(8);
    EXPECT_EQ(r.range(4, 4), 4);
    // Reversed int bounds count as empty and give the first argument, unlike reversed float
    // bounds, which still span the interval.
    EXPECT_EQ(r.range(4, 2), 4);
    EXPECT_EQ(r.range(-1, -9), -1);
}

TEST(Random, IntRangeHandlesTheWholeIntSpan) {
    Random r(11);
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        // This width is 2^32 - 1, which does not fit in an int.
        const int v = r.range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, IntRangeIsRoughlyUniform) {
    Random r(2024);
    const int buckets = 6, draws = 60000;
    int counts[buckets] = {};
    for (int i = 0; i < draws; ++i) ++counts[r.range(0, buckets)];
    // Each bucket expects 10000 hits and may be off by 500, over five standard deviations (about
    // 91).
    for (int n : counts) EXPECT_NEAR(n, draws / buckets, draws / buckets / 20);  // within 5 %
}

TEST(Random, GlobalIsOneSharedSource) {
    Random& g = Random::global();
    EXPECT_EQ(&g, &Random::global());
    g.seed(77);
    const std::uint32_t first = g.nextU32();
    Random::global().seed(77);
    EXPECT_EQ(Random::global().nextU32(), first);
    // The instance outlives this test, so it is put back to the default seed for whatever draws
    // from it next in the process.
    g.seed(Random::kDefaultSeed);
}
