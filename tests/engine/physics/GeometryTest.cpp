/*
 * Holds the separation and overlap queries on world shapes to answers worked out here by simpler
 * means. The first test compares the exact segment-box distance with the smallest distance found
 * at sampled points, then checks the returned point and normal. The second compares the yes/no
 * overlap query with the sign of the separation distance, and swaps its arguments. Both draw their
 * shapes from generators with fixed seeds, and the loop index is printed on failure.
 */
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/platform/Random.h"

namespace engine::geom {
namespace {

WorldShape makeBox(glm::vec3 c, glm::vec3 h, glm::quat q) {
    WorldShape s;
    s.type = ColliderShape::Box;
    s.center = c;
    s.axes = glm::mat3_cast(q);
    s.halfExtents = h;
    return s;
}

float pointBoxDistance(const WorldShape& s, glm::vec3 p) {
    // The axes are orthonormal, so the transpose undoes the rotation. A point inside the box
    // clamps to itself, which gives 0 and not a negative depth.
    const glm::vec3 l = glm::transpose(s.axes) * (p - s.center);
    const glm::vec3 q = glm::clamp(l, -s.halfExtents, s.halfExtents);
    return glm::length(l - q);
}

// The exact segment-box distance must match a fine sampling of the segment,
// and its normal and point must agree with it.
TEST(Geometry, SegmentBoxSeparationMatchesSampling) {
    Random rng(3);
    auto r = [&](float lo, float hi) { return lo + (hi - lo) * rng.value(); };
    int outside = 0;
    for (int i = 0; i < 400; ++i) {
        // Keeping z at 0.1 or more means the axis can't have zero length when it is normalized.
        const glm::quat q =
            glm::angleAxis(r(0, 6.3f), glm::normalize(glm::vec3(r(-1, 1), r(-1, 1), r(0.1f, 1))));
        const WorldShape box =
            makeBox({r(-2, 2), r(-2, 2), r(-2, 2)}, {r(0.1f, 2), r(0.1f, 2), r(0.1f, 2)}, q);
        const glm::vec3 a(r(-4, 4), r(-4, 4), r(-4, 4));
        const glm::vec3 b = a + glm::vec3(r(-3, 3), r(-3, 3), r(-3, 3));
        float sampled = INFINITY;
        for (int k = 0; k <= 2000; ++k)
            sampled = std::min(sampled, pointBoxDistance(box, a + (b - a) * (k / 2000.0f)));
        const Separation s = separate(a, b, 0.25f, box);
        // The distance counts from the capsule's surface, so the radius 0.25 is added back to
        // compare with the core segment.
        if (sampled > 1e-3f) {
            ++outside;
            EXPECT_NEAR(s.distance + 0.25f, sampled, 2e-3f) << i;
            // Sampling can only overestimate the minimum, so this side gets the tighter bound.
            EXPECT_LE(s.distance + 0.25f, sampled + 1e-4f) << i;
            EXPECT_NEAR(pointBoxDistance(box, s.point), 0.0f, 1e-4f) << i;
            // Moving the segment along the normal by the gap closes it.
            const glm::vec3 shift = -s.normal * (s.distance + 0.25f);
            float after = INFINITY;
            for (int k = 0; k <= 400; ++k)
                after = std::min(after, pointBoxDistance(box, a + shift + (b - a) * (k / 400.0f)));
            // Samples lie up to 5.2 / 400 = 0.013 apart here, hence the loose bound.
            EXPECT_LT(after, 2e-2f) << i;
        } else {
            EXPECT_LE(s.distance, -0.25f + 1e-6f) << i;  // core inside: a push is given
            EXPECT_NEAR(glm::length(s.normal), 1.0f, 1e-5f) << i;
        }
    }
    EXPECT_GT(outside, 200);
}

TEST(Geometry, OverlapAgreesWithSeparation) {
    Random rng(5);
    auto r = [&](float lo, float hi) { return lo + (hi - lo) * rng.value(); };
    for (int i = 0; i < 300; ++i) {
        WorldShape a =
            makeBox({r(-2, 2), r(-2, 2), r(-2, 2)}, {r(0.2f, 1.5f), r(0.2f, 1.5f), r(0.2f, 1.5f)},
                    glm::angleAxis(r(0, 6.3f), glm::vec3(0, 1, 0)));
        glm::vec3 e(0.0f);
        // Half size of the turned box along the world axes: at 45 degrees with half extents of 1,
        // x gets 0.71 + 0.71 = 1.41.
        for (int k = 0; k < 3; ++k) e += glm::abs(a.axes[k]) * a.halfExtents[k];
        a.bounds = Bounds::FromCenterExtents(a.center, e);
        WorldShape cap;
        cap.type = ColliderShape::Capsule;
        cap.p0 = {r(-3, 3), r(-3, 3), r(-3, 3)};
        cap.p1 = cap.p0 + glm::vec3(0, r(0, 2), 0);
        cap.radius = r(0.1f, 1);
        cap.bounds = {glm::min(cap.p0, cap.p1) - cap.radius, glm::max(cap.p0, cap.p1) + cap.radius};
        EXPECT_EQ(overlap(a, cap), separate(cap.p0, cap.p1, cap.radius, a).distance <= 0.0f) << i;
        EXPECT_EQ(overlap(a, cap), overlap(cap, a)) << i;
    }
}

}  // namespace
}  // namespace engine::geom
