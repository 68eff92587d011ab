#include <gtest/gtest.h>

#include "game/run/HelperMath.h"

TEST(HelperMath, SmoothCloseApproachesAndSnaps) {
    // dt 0.02, speed 8: 16% of the gap per step.
    EXPECT_FLOAT_EQ(HelperMath::smoothClose(0.0f, 10.0f, 8.0f, 0.01f, 0.02f), 1.6f);
    EXPECT_FLOAT_EQ(HelperMath::smoothClose(10.0f, 0.0f, 8.0f, 0.01f, 0.02f), 8.4f);
    // Within the tolerance: snaps onto the destination.
    EXPECT_EQ(HelperMath::smoothClose(9.995f, 10.0f, 8.0f, 0.01f, 0.02f), 10.0f);
    // A step that would pass the destination stops on it.
    EXPECT_EQ(HelperMath::smoothClose(0.0f, 10.0f, 80.0f, 0.01f, 0.02f), 10.0f);
    EXPECT_EQ(HelperMath::smoothClose(10.0f, 0.0f, 80.0f, 0.01f, 0.02f), 0.0f);
    EXPECT_EQ(HelperMath::smoothClose(3.0f, 3.0f, 8.0f, 0.01f, 0.02f), 3.0f);
}

TEST(HelperMath, LinearCloseDiffStepsAtConstantSpeed) {
    EXPECT_FLOAT_EQ(HelperMath::linearCloseDiff(0.0f, 2.0f, 10.0f, 0.02f), 0.2f);
    EXPECT_FLOAT_EQ(HelperMath::linearCloseDiff(0.0f, -2.0f, 10.0f, 0.02f), -0.2f);
    EXPECT_FLOAT_EQ(HelperMath::linearCloseDiff(1.9f, 2.0f, 10.0f, 0.02f), 2.0f - 1.9f);
    EXPECT_EQ(HelperMath::linearCloseDiff(2.0f, 2.0f, 10.0f, 0.02f), 0.0f);
}
