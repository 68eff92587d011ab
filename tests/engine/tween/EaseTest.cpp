/*
 * Pins down the easing curves, which map the elapsed fraction of a tween to its progress. The ends
 * must be exact, while points in between are checked against worked values with a tolerance. Two
 * tests walk the whole enum by index, so a newly added curve is covered there without any edit.
 * Names are checked as well, since a curve can be looked up from text in several spellings.
 */
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Ease;

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (int i = 0; i < Ease::kCount; ++i) {
        // The cast needs the enumerators to run from 0 to kCount - 1 without gaps.
        const auto e = static_cast<Ease::Type>(i);
        EXPECT_EQ(Ease::evaluate(e, 0.0f), 0.0f) << Ease::name(e);
        EXPECT_EQ(Ease::evaluate(e, 1.0f), 1.0f) << Ease::name(e);
        // Just inside the ends the curves are continuous with them.
        EXPECT_NEAR(Ease::evaluate(e, 1e-6f), 0.0f, 0.01f) << Ease::name(e);
        EXPECT_NEAR(Ease::evaluate(e, 1.0f - 1e-6f), 1.0f, 0.01f) << Ease::name(e);
    }
}

TEST(Ease, ShapesOfTheCurves) {
    struct Case {
        Ease::Type type;
        float t, expected;
    };
    // The values follow from the formulas: InOutQuad at 0.25 is 2 * 0.25², OutCubic at 0.5 is 1 -
    // 0.5³, InExpo at 0.5 is 2^-5.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},       {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutSine, 0.5f, 0.5f},      {Ease::InOutCubic, 0.5f, 0.5f},
        {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutBounce, 0.5f, 0.765625f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Ease::evaluate(c.type, c.t), c.expected, 1e-5f)
            << Ease::name(c.type) << " at " << c.t;
}

TEST(Ease, BackOvershootsAndElasticRings) {
    float outBackMax = 0.0f, inBackMin = 0.0f, outElasticMax = 0.0f;
    for (int i = 1; i < 100; ++i) {
        const float t = i / 100.0f;
        outBackMax = std::max(outBackMax, Ease::evaluate(Ease::OutBack, t));
        inBackMin = std::min(inBackMin, Ease::evaluate(Ease::InBack, t));
        outElasticMax = std::max(outElasticMax, Ease::evaluate(Ease::OutElastic, t));
    }
    // An overshoot of 1.70158 peaks about 10% past the target.
    EXPECT_NEAR(outBackMax, 1.1f, 0.005f);
    // InBack mirrors OutBack, so it dips as far below zero at the start.
    EXPECT_NEAR(inBackMin, -0.1f, 0.005f);
    EXPECT_GT(outElasticMax, 1.0f);
}

TEST(Ease, NamesRoundTripInEveryForm) {
    for (int i = 0; i < Ease::kCount; ++i) {
        const auto e = static_cast<Ease::Type>(i);
        EXPECT_EQ(Ease::fromName(Ease::name(e)), e) << Ease::name(e);
    }
    // The "ease" prefix is optional and case does not matter; an unknown name gives an empty
    // optional, not a default curve.
    EXPECT_EQ(Ease::fromName("easeInOutSine"), Ease::InOutSine);
    EXPECT_EQ(Ease::fromName("inOutSine"), Ease::InOutSine);
    EXPECT_EQ(Ease::fromName("OutBack"), Ease::OutBack);
    EXPECT_EQ(Ease::fromName("EASEOUTCIRC"), Ease::OutCirc);
    EXPECT_EQ(Ease::fromName("linear"), Ease::Linear);
    EXPECT_EQ(Ease::fromName("easeLinear"), Ease::Linear);
    EXPECT_FALSE(Ease::fromName("easeSideways").has_value());
    EXPECT_FALSE(Ease::fromName("").has_value());
    EXPECT_EQ(Ease::Default, Ease::OutQuad);
}
