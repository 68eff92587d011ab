/*
 * Stores a box as its min and max corners and derives centre, size and extents from them. The
 * tests and Encapsulate rely on min not exceeding max on any axis.
 */
#pragma once

#include <cmath>

#include <glm/glm.hpp>

namespace engine {

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    static Bounds FromCenterExtents(const glm::vec3& c, const glm::vec3& e) {
        return {c - e, c + e};
    }

    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    glm::vec3 extents() const { return (max - min) * 0.5f; }

    // Boxes overlap when their ranges meet on all three axes. Edges count: [0, 1] and [1, 2]
    // intersect.
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
               min.z <= o.max.z && max.z >= o.min.z;
    }
    bool Contains(const glm::vec3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
               p.z <= max.z;
    }
    void Encapsulate(const Bounds& o) {
        min = glm::min(min, o.min);
        max = glm::max(max, o.max);
    }
    // The box holding this one carried by `m` (centre moved, extents through |m|).
    Bounds Transformed(const glm::mat4& m) const {
        // The w of 1 brings in the translation; there is no divide by w, so `m` must be affine.
        const glm::vec3 c = glm::vec3(m * glm::vec4(center(), 1.0f));
        const glm::vec3 e = extents();
        const glm::mat3 r(m);
        // Absolute values keep the extents positive under rotation: turning extents (2, 1, 0) by
        // 90 degrees about z gives (1, 2, 0).
        const glm::vec3 we(
            std::abs(r[0][0]) * e.x + std::abs(r[1][0]) * e.y + std::abs(r[2][0]) * e.z,
            std::abs(r[0][1]) * e.x + std::abs(r[1][1]) * e.y + std::abs(r[2][1]) * e.z,
            std::abs(r[0][2]) * e.x + std::abs(r[1][2]) * e.y + std::abs(r[2][2]) * e.z);
        return FromCenterExtents(c, we);
    }
    // Moves every side, so an amount of 0.5 makes a size of 2 into 3.
    void Expand(float amount) {
        min -= glm::vec3(amount);
        max += glm::vec3(amount);
    }
};

}  // namespace engine
