#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/physics/Collider.h"

// Narrow-phase geometry shared by the controller, the trigger pass and ray casts.
namespace engine::geom {

// Parameter in [0, 1] of the point of segment a-b closest to p.
float closestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p);

// Parameters s (on p1-q1) and t (on p2-q2) of the closest points between two segments.
void closestBetweenSegments(const glm::vec3& p1, const glm::vec3& q1, const glm::vec3& p2,
                            const glm::vec3& q2, float& s, float& t);

// How far the points within `radius` of segment a-b are from a shape.
struct Separation {
    float distance = 0.0f;   // gap; negative when they overlap (then: the push that parts them)
    glm::vec3 normal{0.0f};  // unit, from the shape towards the segment
    glm::vec3 point{0.0f};   // on the shape's surface
    // Box: the faces (local axes) the point lies on, bit 2i for +axis i and
    // 2i+1 for -axis i; two or more make an edge or a corner. 0 for round shapes.
    uint8_t faces = 0;
};
Separation separate(const glm::vec3& a, const glm::vec3& b, float radius, const WorldShape& shape);

// Whether two shapes overlap (touching counts).
bool overlap(const WorldShape& x, const WorldShape& y);

// Entry of the ray origin + t * dir (dir unit) into the shape with 0 <= t <= maxT.
// A shape that contains the origin is not hit.
bool raycast(const WorldShape& shape, const glm::vec3& origin, const glm::vec3& dir, float maxT,
             float& t, glm::vec3& normal);

}  // namespace engine::geom
