#pragma once

// Elementary functions that give the same bits on every machine: built from
// IEEE's exactly rounded operations (+ - * / sqrt, no contraction) in double,
// then rounded once to float. The C library's may differ between platforms,
// and within one (glibc picks FMA variants at run time), so the simulation
// (the transforms, the physics, the tweens, the pickups) uses these instead.
// Accurate to within an ulp of float; not for hot loops that need speed.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine::det {

double sin(double x);
double cos(double x);
double atan2(double y, double x);
double asin(double x);  // x clamped to [-1, 1]
double acos(double x);  // x clamped to [-1, 1]
double exp(double x);
double log(double x);  // NaN below 0, -inf at 0
double pow(double x, double y);

inline float sin(float x) {
    return static_cast<float>(sin(static_cast<double>(x)));
}
inline float cos(float x) {
    return static_cast<float>(cos(static_cast<double>(x)));
}
inline float atan2(float y, float x) {
    return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float asin(float x) {
    return static_cast<float>(asin(static_cast<double>(x)));
}
inline float acos(float x) {
    return static_cast<float>(acos(static_cast<double>(x)));
}
inline float pow(float x, float y) {
    return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y)));
}

// glm::angleAxis and glm::slerp on the functions above.
glm::quat angleAxis(float radians, const glm::vec3& axis);
glm::quat slerp(const glm::quat& a, const glm::quat& b, float t);

}  // namespace engine::det
