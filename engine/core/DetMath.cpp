/*
 * Computes sines, arcs, exponentials and logarithms by shrinking the argument to a small range,
 * summing a fixed number of series terms there, and undoing the reduction. The fixed term counts
 * mean no loop depends on a convergence test. asin and acos go through atan2, pow goes through exp
 * and log, and the quaternion helpers use the float overloads, which round each result once. The
 * functions share only constants, so calls may come in any order.
 */
#include "engine/core/DetMath.h"

#include <cmath>
#include <limits>

namespace engine::det {

namespace {

constexpr double kPi = 3.14159265358979311600e+00;
// pi/2 in three parts, so k * pi/2 comes off exactly for the angles a game meets.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050630396597660e-11;
constexpr double kPio2Lo = 2.02226624879595063154e-21;
// ln 2 in two parts. The high part ends in zero bits, so its product with a binary exponent is
// exact and the low part restores what was cut off.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// |r| <= pi/4: Taylor series far enough that the terms left are below 1e-18.
double sinKernel(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 1; n <= 11; ++n) {
        // Each term comes from the one before, so no power or factorial is computed: n = 1 gives
        // -r^3 / 6, n = 2 gives r^5 / 120.
        term = -term * r2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum = sum + term;
    }
    return sum;
}
double cosKernel(double r) {
    const double r2 = r * r;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 11; ++n) {
        term = -term * r2 / static_cast<double>((2 * n - 1) * (2 * n));
        sum = sum + term;
    }
    return sum;
}

// The quadrant and the remainder of x / (pi/2).
int reduce(double x, double& r) {
    const double k = std::nearbyint(x * (2.0 / kPi));
    // The parts must come off largest first, as the brackets force; adding them up beforehand
    // would lose the extra digits.
    r = ((x - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
    // & 3 also maps negative k properly: -1 becomes quadrant 3.
    return static_cast<int>(static_cast<long long>(k) & 3);
}

// atan on [0, 1] by halving the angle twice (tan(a/2) = t / (1 + sqrt(1 + t^2))),
// which leaves |t| <= tan(pi/16), then the series.
double atanSmall(double t) {
    for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double t2 = t * t;
    double power = t, sum = t;
    for (int n = 1; n <= 14; ++n) {
        power = -power * t2;
        sum = sum + power / static_cast<double>(2 * n + 1);
    }
    // Undoes the two halvings. For t = 1 they give 0.4142 and then 0.1989, whose arctangent
    // 0.19635 times 4 is pi/4.
    return 4.0 * sum;
}

}  // namespace

double sin(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    double r = 0;
    // For x = 2, k is 1 and r is 0.4292, so the answer is cos(0.4292) = 0.9093.
    switch (reduce(x, r)) {
        case 0:
            return sinKernel(r);
        case 1:
            return cosKernel(r);
        case 2:
            return -sinKernel(r);
        default:
            return -cosKernel(r);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    double r = 0;
    switch (reduce(x, r)) {
        case 0:
            return cosKernel(r);
        case 1:
            return -sinKernel(r);
        case 2:
            return -cosKernel(r);
        default:
            return sinKernel(r);
    }
}

double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    // 0 / 0 would be NaN. The sign of each zero still counts: the result is y itself, or pi with
    // y's sign when x is negative zero.
    if (y == 0.0 && x == 0.0) return std::signbit(x) ? std::copysign(kPi, y) : y;
    const double ax = std::fabs(x), ay = std::fabs(y);
    double a;  // the angle in [0, pi/2] of (ax, ay)
    // Infinity over infinity would be NaN, so the diagonal is set by hand. Below, dividing the
    // smaller by the larger keeps the ratio in atanSmall's range [0, 1].
    if (std::isinf(ax) && std::isinf(ay))
        a = kPi / 4.0;
    else if (ay <= ax)
        a = atanSmall(ay / ax);
    else
        a = kPi / 2.0 - atanSmall(ax / ay);
    // Mirrors the first-quadrant angle into the left half, then y's sign picks the upper or lower
    // one: (1, -1) goes from pi/4 to 3pi/4.
    if (std::signbit(x)) a = kPi - a;
    return std::copysign(a, y);
}

double asin(double x) {
    if (std::isnan(x)) return x;
    x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    // The product form keeps digits near 1 and -1 that 1 - x * x would lose, and after the clamp
    // it cannot be negative.
    return atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double acos(double x) {
    if (std::isnan(x)) return x;
    x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

double exp(double x) {
    if (std::isnan(x)) return x;
    // These exits also keep infinities away from the int cast of k.
    if (x > 709.0) return std::numeric_limits<double>::infinity();
    if (x < -745.0) return 0.0;
    // Splits x into k * ln2 + r, so e^x = 2^k * e^r. For x = 1, k is 1, r is 0.3069 and e^r is
    // 1.3591, which doubles to 2.7183.
    const double k = std::nearbyint(x / (kLn2Hi + kLn2Lo));
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2 / 2
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 20; ++n) {
        term = term * r / static_cast<double>(n);
        sum = sum + term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

double log(double x) {
    if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    int e = 0;
    double m = std::frexp(x, &e);  // [0.5, 1)
    // Moves m into about [0.707, 1.414), centred on 1, to keep s small. 10 is 0.625 * 2^4 and
    // becomes 1.25 * 2^3; 1 becomes exactly 1 * 2^0, so its log is exactly 0.
    if (m < 0.70710678118654752440) {
        m = m * 2.0;
        e = e - 1;
    }
    // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double power = s, sum = s;
    for (int n = 1; n <= 16; ++n) {
        power = power * s2;
        sum = sum + power / static_cast<double>(2 * n + 1);
    }
    return 2.0 * sum + static_cast<double>(e) * kLn2Hi + static_cast<double>(e) * kLn2Lo;
}

double pow(double x, double y) {
    // The order of these tests decides the special cases: NaN to the power 0 is 1, but 1 to the
    // power NaN is NaN.
    if (y == 0.0) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    // Without this, an infinite y would be multiplied by log(1) = 0 and give NaN.
    if (x == 1.0) return 1.0;
    if (x == 0.0) return y > 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    if (x < 0.0) {
        // Only whole powers of a negative number are real.
        if (std::nearbyint(y) != y) return std::numeric_limits<double>::quiet_NaN();
        const double p = exp(y * log(-x));
        // An odd power keeps the minus sign: (-2)^3 takes exp(3 * log(2)), about 8, and returns
        // its negative.
        return std::fmod(std::fabs(y), 2.0) == 1.0 ? -p : p;
    }
    return exp(y * log(x));
}

// The axis must have unit length, or the result is not a unit quaternion. The constructor takes w
// first.
glm::quat angleAxis(float radians, const glm::vec3& axis) {
    const float half = radians * 0.5f;
    const float s = sin(half);
    return glm::quat(cos(half), axis.x * s, axis.y * s, axis.z * s);
}

glm::quat slerp(const glm::quat& a, const glm::quat& b0, float t) {
    // As glm's: the short way round, and a straight mix when nearly parallel.
    glm::quat b = b0;
    float c = glm::dot(a, b);
    // b and -b are the same rotation, so flipping the sign changes only the path taken.
    if (c < 0.0f) {
        b = -b;
        c = -c;
    }
    // Near c = 1 the sine of the angle goes to 0 and the division below would break down. A dot
    // product rounded to just above 1 also ends up here.
    if (c > 1.0f - std::numeric_limits<float>::epsilon())
        return glm::quat(glm::mix(a.w, b.w, t), glm::mix(a.x, b.x, t), glm::mix(a.y, b.y, t),
                         glm::mix(a.z, b.z, t));
    const float angle = acos(c);
    return (sin((1.0f - t) * angle) * a + sin(t * angle) * b) / sin(angle);
}

}  // namespace engine::det
