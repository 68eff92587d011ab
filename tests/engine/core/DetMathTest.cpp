/*
 * Holds the det functions to three standards. Sweeps over the working ranges compare them with the
 * standard library within a tolerance, single calls pin special values and the quaternion helpers,
 * and a digest pins the exact bits. A change can therefore keep the accuracy and still fail the
 * last test.
 */
#include "engine/core/DetMath.h"
#include "support/DetMathDigest.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include <gtest/gtest.h>

using namespace engine;

TEST(DetMath, CloseToTheLibraryEverywhereTheGameGoes) {
    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i) {
        const double x = i * 0.0137;  // +-274 radians
        worst = std::max(worst, std::fabs(det::sin(x) - std::sin(x)));
        worst = std::max(worst, std::fabs(det::cos(x) - std::cos(x)));
        // y swings between -3 and 3 while x runs from negative to positive, so atan2 meets all
        // four quadrants.
        const double y = std::sin(i * 0.61) * 3.0;
        worst = std::max(worst, std::fabs(det::atan2(y, x) - std::atan2(y, x)));
        // Runs from -1 to 1 with both ends, the whole domain of asin and acos.
        const double u = i / 20000.0;
        worst = std::max(worst, std::fabs(det::asin(u) - std::asin(u)));
        worst = std::max(worst, std::fabs(det::acos(u) - std::acos(u)));
        const double e = i * 0.001;  // +-20
        // Relative error here: exp(20) is about 4.85e8, where neighbouring doubles lie 6e-8 apart,
        // far more than the 1e-14 limit.
        worst = std::max(worst, std::fabs(det::exp(e) - std::exp(e)) / std::exp(e));
        if (i > 0) worst = std::max(worst, std::fabs(det::log(i * 0.37) - std::log(i * 0.37)));
    }
    EXPECT_LT(worst, 1e-14);
    // Where easing and the transforms live: float results within an ulp.
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64) {
        // The exponent runs from -10 to 0; t = 0.5 gives 2^-5 = 0.03125. Steps of 1/64 are exact
        // in binary, so t = 1 is reached.
        EXPECT_NEAR(det::pow(2.0f, 10.0f * t - 10.0f), std::pow(2.0f, 10.0f * t - 10.0f), 1e-6f);
        EXPECT_NEAR(det::pow(t, 3.0f), t * t * t, 1e-6f);
    }
}

TEST(DetMath, EdgesAndExactValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(det::sin(0.0), 0.0);
    EXPECT_EQ(det::cos(0.0), 1.0);
    // Pi must be exactly twice pi/2; doubling a double changes only its exponent, so no rounding
    // excuses a difference.
    EXPECT_EQ(det::atan2(0.0, -1.0), det::atan2(1.0, 0.0) * 2.0);
    // Zero equals minus zero, so only the sign bit shows that the sign was kept.
    EXPECT_TRUE(std::signbit(det::atan2(-0.0, 1.0)));
    EXPECT_DOUBLE_EQ(det::atan2(inf, inf), std::atan(1.0));
    EXPECT_EQ(det::asin(2.0), det::asin(1.0));  // clamped
    EXPECT_TRUE(std::isnan(det::sin(inf)));
    EXPECT_TRUE(std::isnan(det::log(-1.0)));
    EXPECT_EQ(det::log(0.0), -inf);
    EXPECT_EQ(det::exp(1000.0), inf);
    EXPECT_EQ(det::exp(-1000.0), 0.0);
    EXPECT_EQ(det::pow(0.0, 2.0), 0.0);
    EXPECT_EQ(det::pow(5.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(det::pow(-2.0, 3.0), -8.0);
    EXPECT_TRUE(std::isnan(det::pow(-2.0, 0.5)));
    // The quaternion helpers agree with glm's.
    const glm::quat q = det::angleAxis(1.1f, glm::vec3(0, 1, 0));
    const glm::quat g = glm::angleAxis(1.1f, glm::vec3(0, 1, 0));
    EXPECT_NEAR(glm::dot(q, g), 1.0f, 1e-6f);
    const glm::quat s = det::slerp(glm::quat(1, 0, 0, 0), q, 0.5f);
    EXPECT_NEAR(glm::dot(s, glm::slerp(glm::quat(1, 0, 0, 0), g, 0.5f)), 1.0f, 1e-6f);
}

// The same bits on every machine: a sum of the bit patterns over many
// inputs, pinned, fails on a platform whose arithmetic differs anywhere.
TEST(DetMath, PinnedBits) {
    const std::uint64_t h = velimo_test::detMathDigest();
    // Changing the arithmetic or the digest's inputs on purpose moves this number, and the pin
    // must move with it.
    EXPECT_EQ(h, 6023080204291474632ULL) << "got " << h;
}
