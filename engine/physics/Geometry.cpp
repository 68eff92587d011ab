/*
 * Measures gaps, overlaps and ray entries for shapes already placed in the world. separate()
 * treats one side as a segment with a radius, and compares it with a box in the box's own frame or
 * with another round shape's segment. overlap() rejects by bounds first, then runs a
 * separating-axis test for two boxes and reads the sign of the separate() distance for other
 * pairs. raycast() clips the ray against a box's slabs, or takes the nearest entry into a
 * capsule's end spheres and side. Nothing is kept between calls.
 */
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>

namespace engine::geom {
namespace {

// Mostly compared with squared lengths, where it stands for a length of 1e-6.
constexpr float kTiny = 1e-12f;

// Squared distance from local point p to the box [-h, h].
float boxDist2(const glm::vec3& p, const glm::vec3& h) {
    // An axis on which p lies between the faces clamps to itself and adds nothing, so a point
    // inside gives 0.
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = std::clamp(p[i], -h[i], h[i]);
        d2 += (p[i] - c) * (p[i] - c);
    }
    return d2;
}

// Parameter of the point of segment A + t D (t in [0, 1]) closest to the box
// [-h, h]. The squared distance is a sum of quadratics that switch where the
// segment crosses a slab plane, so it is minimised exactly piece by piece.
float closestOnSegmentToBox(const glm::vec3& A, const glm::vec3& D, const glm::vec3& h,
                            float& bestD2) {
    // Room for both ends plus two plane crossings on each of three axes.
    float ts[8];
    int n = 0;
    ts[n++] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to these planes never crosses them, and dividing by its zero
        // component would fail.
        if (D[i] == 0.0f) continue;
        for (float b : {-h[i], h[i]}) {
            const float t = (b - A[i]) / D[i];
            if (t > 0.0f && t < 1.0f) ts[n++] = t;
        }
    }
    ts[n++] = 1.0f;
    // At most eight values: a plain insertion sort.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j) std::swap(ts[j], ts[j - 1]);
    float bestT = 0.0f;
    bestD2 = boxDist2(A, h);
    for (int k = 0; k + 1 < n; ++k) {
        const float ta = ts[k], tb = ts[k + 1];
        // No plane is crossed within a piece, so its midpoint tells which face, if any, each axis
        // is beyond for the whole piece.
        const float tm = 0.5f * (ta + tb);
        float qa = 0.0f, qb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = A[i] + tm * D[i];
            float b;
            if (x > h[i])
                b = h[i];
            else if (x < -h[i])
                b = -h[i];
            else
                continue;
            // The squared distance has the slope 2 (qa t + qb), so it is least at -qb / qa. With
            // h.x = 1, A.x = 3 and D.x = -4, and the other axes inside, the first piece is [0,
            // 0.5]; qa = 16 and qb = -8 give t = 0.5, where the segment meets the face.
            qa += D[i] * D[i];
            qb += D[i] * (A[i] - b);
        }
        // A tiny qa means the distance hardly changes over the piece, so its start serves.
        const float t = qa > kTiny ? std::clamp(-qb / qa, ta, tb) : ta;
        const float d2 = boxDist2(A + t * D, h);
        if (d2 < bestD2) {
            bestD2 = d2;
            bestT = t;
        }
    }
    return bestT;
}

Separation separateBox(const glm::vec3& a, const glm::vec3& b, float radius, const WorldShape& s) {
    const glm::mat3& R = s.axes;
    // The axes are orthonormal, so the transpose is the inverse and brings world vectors into the
    // box's frame.
    const glm::mat3 Rt = glm::transpose(R);
    const glm::vec3 A = Rt * (a - s.center);
    const glm::vec3 D = Rt * (b - a);
    const glm::vec3& h = s.halfExtents;
    float d2 = 0.0f;
    const float t = closestOnSegmentToBox(A, D, h, d2);
    Separation out;
    if (d2 > kTiny) {
        const glm::vec3 p = A + t * D;
        const glm::vec3 q = glm::clamp(p, -h, h);
        const float dist = std::sqrt(d2);
        const glm::vec3 nLocal = (p - q) / dist;
        for (int i = 0; i < 3; ++i) {
            // Being beyond +x and -z sets bits 0 and 5, giving 33: two faces, hence an edge.
            if (p[i] > h[i]) out.faces |= static_cast<uint8_t>(1u << (2 * i));
            if (p[i] < -h[i]) out.faces |= static_cast<uint8_t>(2u << (2 * i));
        }
        // Still negative when the core is outside but the radius reaches into the box.
        out.distance = dist - radius;
        out.normal = R * nLocal;
        out.point = s.center + R * q;
        return out;
    }
    // The core segment is inside the box: push out along the box axis that
    // needs the least travel.
    float best = INFINITY;
    int axis = 0;
    float sign = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(A[i], A[i] + D[i]) - radius;
        const float hi = std::max(A[i], A[i] + D[i]) + radius;
        // With h = 1, a point core at 0.8 and radius 0.5, up is 1 - 0.3 = 0.7 and down is 1.3 + 1
        // = 2.3, so this axis offers a push of 0.7 towards plus. Ties keep the earlier axis, and
        // plus before minus.
        const float up = h[i] - lo;    // travel along +axis
        const float down = hi + h[i];  // travel along -axis
        if (up < best) {
            best = up;
            axis = i;
            sign = 1.0f;
        }
        if (down < best) {
            best = down;
            axis = i;
            sign = -1.0f;
        }
    }
    glm::vec3 nLocal(0.0f);
    nLocal[axis] = sign;
    // The contact point is the core's midpoint, clamped to the box and then moved onto the chosen
    // face.
    glm::vec3 q = glm::clamp(A + 0.5f * D, -h, h);
    q[axis] = sign * h[axis];
    out.distance = -best;
    out.faces = static_cast<uint8_t>((sign > 0.0f ? 1u : 2u) << (2 * axis));
    out.normal = R * nLocal;
    out.point = s.center + R * q;
    return out;
}

Separation separateRound(const glm::vec3& a, const glm::vec3& b, float radius,
                         const WorldShape& s) {
    float u, v;
    closestBetweenSegments(a, b, s.p0, s.p1, u, v);
    const glm::vec3 x = a + u * (b - a);
    const glm::vec3 y = s.p0 + v * (s.p1 - s.p0);
    const glm::vec3 d = x - y;
    const float dist = std::sqrt(glm::dot(d, d));
    Separation out;
    // Below this length d has no dependable direction to normalise.
    if (dist > 1e-6f) {
        out.normal = d / dist;
    } else {
        // Core lines cross: part them sideways from the other's axis, else up.
        const glm::vec3 axis = s.p1 - s.p0;
        // The cross product is perpendicular to both cores. It vanishes when they are parallel or
        // either is a point, which leads to the upward fallback.
        glm::vec3 side = glm::cross(axis, b - a);
        const float len = std::sqrt(glm::dot(side, side));
        out.normal = len > 1e-6f ? side / len : glm::vec3(0.0f, 1.0f, 0.0f);
    }
    out.distance = dist - radius - s.radius;
    out.point = y + out.normal * s.radius;
    return out;
}

// Separating-axis test: two boxes are apart exactly when their projections leave a gap on one of
// 15 axes, namely three face directions of each box and the nine cross products of their edges.
// The first gap found ends the test.
bool overlapBoxBox(const WorldShape& A, const WorldShape& B) {
    const glm::mat3& a = A.axes;
    const glm::mat3& b = B.axes;
    const glm::vec3& ea = A.halfExtents;
    const glm::vec3& eb = B.halfExtents;
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a[i], b[j]);
            // Nearly parallel edges give a cross product close to zero, where rounding alone could
            // look like a gap. The small margin leans towards reporting an overlap.
            AbsR[i][j] = std::abs(R[i][j]) + 1e-6f;
        }
    const glm::vec3 d = B.center - A.center;
    const glm::vec3 t(glm::dot(d, a[0]), glm::dot(d, a[1]), glm::dot(d, a[2]));
    for (int i = 0; i < 3; ++i) {
        const float ra = ea[i];
        const float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        // The strict comparison makes touching boxes overlap.
        if (std::abs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        const float rb = eb[j];
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    // Axes a[i] x b[j] are not normalised; both sides of the comparison scale by the same length,
    // so the result holds.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            const float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// d must be unit length, since the quadratic takes its leading coefficient as 1. A sphere of
// radius 1 centred 5 ahead gives b = -5, cc = 24 and disc = 1, so t = 4.
bool raySphere(const glm::vec3& c, float r, const glm::vec3& o, const glm::vec3& d, float& t) {
    const glm::vec3 m = o - c;
    const float b = glm::dot(m, d);
    const float cc = glm::dot(m, m) - r * r;
    // The origin is outside and the ray heads away from the centre.
    if (cc > 0.0f && b > 0.0f) return false;
    const float disc = b * b - cc;
    if (disc < 0.0f) return false;
    t = std::max(0.0f, -b - std::sqrt(disc));
    return true;
}

}  // namespace

float closestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // A segment of no length has one point, and dividing by len2 would fail.
    if (len2 <= kTiny) return 0.0f;
    return std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

void closestBetweenSegments(const glm::vec3& p1, const glm::vec3& q1, const glm::vec3& p2,
                            const glm::vec3& q2, float& s, float& t) {
    const glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    if (a <= kTiny && e <= kTiny) {
        s = t = 0.0f;
        return;
    }
    if (a <= kTiny) {
        s = 0.0f;
        t = std::clamp(f / e, 0.0f, 1.0f);
        return;
    }
    const float c = glm::dot(d1, r);
    if (e <= kTiny) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
        return;
    }
    const float b = glm::dot(d1, d2);
    const float denom = a * e - b * b;
    // denom is a * e times the squared sine of the angle between the segments, so the limit scales
    // with their lengths. Near-parallel segments have no single best pair, and s starts at 0.
    s = denom > kTiny * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
    t = (b * s + f) / e;
    // Clamping t moves the point on the second segment, so s must be found again for that end. For
    // (0,0,0)-(4,0,0) and (1,1,0)-(2,2,0), s is first 0 and t is -1; with t held at 0, s becomes
    // 0.25, the point right below (1,1,0).
    if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
    } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
    }
}

Separation separate(const glm::vec3& a, const glm::vec3& b, float radius, const WorldShape& shape) {
    return shape.type == ColliderShape::Box ? separateBox(a, b, radius, shape)
                                            : separateRound(a, b, radius, shape);
}

bool overlap(const WorldShape& x, const WorldShape& y) {
    if (!x.bounds.Intersects(y.bounds)) return false;
    const bool xBox = x.type == ColliderShape::Box, yBox = y.type == ColliderShape::Box;
    if (xBox && yBox) return overlapBoxBox(x, y);
    // The round shape has to be the one passed as a segment: a box's p0 and p1 are both its centre
    // and its radius is 0, so it would be measured as a mere point.
    if (xBox) return separate(y.p0, y.p1, y.radius, x).distance <= 0.0f;
    return separate(x.p0, x.p1, x.radius, y).distance <= 0.0f;
}

bool raycast(const WorldShape& s, const glm::vec3& o, const glm::vec3& d, float maxT, float& t,
             glm::vec3& normal) {
    if (s.type == ColliderShape::Box) {
        const glm::mat3 Rt = glm::transpose(s.axes);
        const glm::vec3 lo = Rt * (o - s.center);
        const glm::vec3 ld = Rt * d;
        const glm::vec3& h = s.halfExtents;
        if (std::abs(lo.x) <= h.x && std::abs(lo.y) <= h.y && std::abs(lo.z) <= h.z) return false;
        // tmin is the latest entry into a slab and tmax the earliest exit; the ray is inside the
        // box only between them. From x = -5 along +x with h.x = 1, the x slab gives 4 and 6.
        float tmin = 0.0f, tmax = maxT;
        int enterAxis = -1;
        for (int i = 0; i < 3; ++i) {
            // A ray parallel to a slab is either within it all the way or misses the box.
            if (std::abs(ld[i]) < 1e-12f) {
                if (lo[i] < -h[i] || lo[i] > h[i]) return false;
                continue;
            }
            float t1 = (-h[i] - lo[i]) / ld[i];
            float t2 = (h[i] - lo[i]) / ld[i];
            if (t1 > t2) std::swap(t1, t2);
            if (t1 > tmin) {
                tmin = t1;
                enterAxis = i;
            }
            tmax = std::min(tmax, t2);
            if (tmin > tmax) return false;
        }
        if (enterAxis < 0) return false;
        glm::vec3 nLocal(0.0f);
        // The normal faces the incoming ray: moving along +x, it enters through the -x face.
        nLocal[enterAxis] = ld[enterAxis] > 0.0f ? -1.0f : 1.0f;
        t = tmin;
        normal = s.axes * nLocal;
        return true;
    }
    // Sphere or capsule: points within radius of p0-p1.
    {
        const glm::vec3 q = s.p0 + closestOnSegment(s.p0, s.p1, o) * (s.p1 - s.p0);
        if (glm::dot(o - q, o - q) <= s.radius * s.radius) return false;
    }
    float best = INFINITY;
    float tt;
    if (raySphere(s.p0, s.radius, o, d, tt)) best = std::min(best, tt);
    if (raySphere(s.p1, s.radius, o, d, tt)) best = std::min(best, tt);
    const glm::vec3 axis = s.p1 - s.p0;
    const float len = std::sqrt(glm::dot(axis, axis));
    if (len > 1e-6f) {
        const glm::vec3 w = axis / len;
        const glm::vec3 oc = o - s.p0;
        // Removing the parts along the axis turns the side test into a ray against a circle. A ray
        // parallel to the axis leaves nothing here and can enter only through an end sphere.
        const glm::vec3 dp = d - w * glm::dot(d, w);
        const glm::vec3 op = oc - w * glm::dot(oc, w);
        const float a = glm::dot(dp, dp);
        if (a > 1e-12f) {
            const float b = 2.0f * glm::dot(dp, op);
            const float c = glm::dot(op, op) - s.radius * s.radius;
            const float disc = b * b - 4.0f * a * c;
            if (disc >= 0.0f) {
                const float tc = (-b - std::sqrt(disc)) / (2.0f * a);
                const float along = glm::dot(oc + tc * d, w);
                // Beyond the segment's ends the endless cylinder is not part of the capsule; the
                // end spheres cover those entries.
                if (tc >= 0.0f && along >= 0.0f && along <= len) best = std::min(best, tc);
            }
        }
    }
    if (!(best <= maxT)) return false;
    t = best;
    const glm::vec3 p = o + t * d;
    const glm::vec3 q = s.p0 + closestOnSegment(s.p0, s.p1, p) * (s.p1 - s.p0);
    const glm::vec3 n = p - q;
    const float nl = std::sqrt(glm::dot(n, n));
    // With almost no radius the hit lies on the core and gives no direction, so the normal points
    // back along the ray.
    normal = nl > 1e-9f ? n / nl : -d;
    return true;
}

}  // namespace engine::geom
