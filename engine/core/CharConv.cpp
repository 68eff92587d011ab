/*
 * Converts float and double to and from text, forwarding to the standard library or to the
 * portable pair as the preprocessor test near the end decides. Portable writing searches for the
 * fewest decimal digits that parse back to the same bits, then lays them out in the shorter
 * notation. Portable reading first turns away text that strtod would take and from_chars would
 * not, then leaves the parsing to strtod or strtof. Nothing is kept between calls, though portable
 * reading clears errno.
 */
#include "engine/core/CharConv.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace engine {

namespace portable {
namespace {

// Float text must go through strtof: parsing as double and then narrowing would round twice and
// could land on a neighbouring float.
template <class T>
T parse(const char* text) {
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The decimal m * 10^e (m without trailing zeros) that is shortest and, among
// the shortest, nearest to v, for a finite v != 0.
template <class T>
void shortestDigits(T v, std::uint64_t& m, int& e) {
    constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
    const double x = std::fabs(static_cast<double>(v));
    // The sign is dropped here because toChars writes it; the candidates below are all unsigned
    // text.
    const T target = static_cast<T>(x);
    char buf[64];
    for (int p = 1; p <= kMaxDigits; ++p) {
        // The correctly rounded p digits, then their neighbours: at a power
        // of two the gap below is half the one above, so a neighbour may read
        // back where the nearest does not.
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, x);
        // Gathers the mantissa digits and skips the point, so the exponent has to drop by p - 1.
        // With p = 2, 0.15 prints as "1.5e-01", giving digits 15 and exp10 -2.
        std::uint64_t digits = 0;
        const char* c = buf;
        for (; *c && *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9') digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
        const int exp10 = std::atoi(c + 1) - (p - 1);
        const std::uint64_t tries[3] = {digits, digits + 1, digits - 1};
        for (std::uint64_t d : tries) {
            // Happens when digits is 1 and its lower neighbour is tried; v is not 0, so 0 cannot
            // be the answer.
            if (d == 0) continue;
            std::snprintf(buf, sizeof buf, "%llue%d", static_cast<unsigned long long>(d), exp10);
            if (sameBits(parse<T>(buf), target)) {
                m = d;
                e = exp10;
                // A neighbour can end in zeros, as 9 + 1 = 10 does. Stripping them keeps the digit
                // count honest, which toChars relies on for its lengths.
                while (m % 10 == 0) {
                    m /= 10;
                    ++e;
                }
                return;
            }
        }
    }
    // Not reached for IEEE types: max_digits10 digits always read back.
    std::snprintf(buf, sizeof buf, "%.*e", kMaxDigits - 1, x);
    m = std::strtoull(buf, nullptr, 10);
    e = 0;
}

// Builds the whole text in a string before touching the caller's buffer, so on value_too_large
// nothing has been written. No terminating null is added on success.
template <class T>
std::to_chars_result toChars(char* first, char* last, T v) {
    std::string out;
    // signbit rather than v < 0, so that negative zero comes out as "-0".
    if (std::signbit(v)) out += '-';
    if (std::isnan(v)) {
        out += "nan";
    } else if (std::isinf(v)) {
        out += "inf";
    } else if (v == 0) {
        out += '0';
    } else {
        std::uint64_t m = 0;
        int e = 0;
        shortestDigits(v, m, e);
        const std::string d = std::to_string(m);
        const int n = static_cast<int>(d.size());
        const int x = e + n - 1;  // v = d[0].d[1..] * 10^x
        // Exponents have at least two digits, as in "1e+05", and three from 100 up.
        const int expDigits = std::abs(x) >= 100 ? 3 : 2;
        const int sciLen = n + (n > 1 ? 1 : 0) + 2 + expDigits;
        // Lengths without the sign, for three shapes: whole number, point inside the digits, and
        // leading "0.". 100000 has n = 1 and x = 5, so fixed takes 6 against 5 and "1e+05" wins;
        // 0.001 takes 5 either way and stays fixed.
        const int fixedLen = x >= n - 1 ? x + 1 : x >= 0 ? n + 1 : n + 1 - x;
        if (fixedLen <= sciLen) {
            if (x >= n - 1) {
                // An integer: its exact digits, as the library prints them.
                char buf[400];
                // Padding the short digits with zeros would differ for large values: 2^70 has the
                // 17 digits 11805916207174113, but prints here as 1180591620717411303424.
                std::snprintf(buf, sizeof buf, "%.0f", std::fabs(static_cast<double>(v)));
                out += buf;
            } else if (x >= 0) {
                out += d.substr(0, static_cast<std::size_t>(x + 1)) + "." +
                       d.substr(static_cast<std::size_t>(x + 1));
            } else {
                // 0.05 has x = -2, so one zero goes between the point and the 5.
                out += "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + d;
            }
        } else {
            out += d[0];
            if (n > 1) out += "." + d.substr(1);
            char buf[16];
            std::snprintf(buf, sizeof buf, "e%c%0*d", x < 0 ? '-' : '+', expDigits, std::abs(x));
            out += buf;
        }
    }
    if (static_cast<std::ptrdiff_t>(out.size()) > last - first)
        return {last, std::errc::value_too_large};
    std::memcpy(first, out.data(), out.size());
    return {first + out.size(), std::errc()};
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leaves value untouched on every error. The returned pointer is first when nothing parses,
// otherwise the place just past the number, even when it is out of range.
template <class T>
std::from_chars_result fromChars(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // What strtod reads that from_chars does not: blanks, '+', hex ("0x1p3" is 0, then "x1p3").
    if (p == last || *p == '+' || *p == ' ' || *p == '\t' || *p == '\n')
        return {first, std::errc::invalid_argument};
    // strtod needs a terminating null, which the range [first, last) need not have; the copy also
    // keeps it from reading past last.
    std::string text(first, last);
    // Cuts the text after the 0, so the hex digits never reach strtod and parsing stops at the x.
    if (p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        text.resize(static_cast<std::size_t>(p + 1 - first));
    // Also rejects a second '-' and the blanks not listed above, such as '\r', which strtod would
    // skip.
    if (!isDigit(*p) && *p != '.' && *p != 'i' && *p != 'I' && *p != 'n' && *p != 'N')
        return {first, std::errc::invalid_argument};
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would be mistaken
    // for a new one.
    errno = 0;
    T v{};
    if constexpr (std::is_same_v<T, float>)
        v = std::strtof(text.c_str(), &end);
    else
        v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    // ERANGE alone is not enough, since a C library may also set it for subnormal results, which
    // are valid values. Only overflow to infinity, as with "1e999", or underflow to 0 counts as an
    // error.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return {stop, std::errc::result_out_of_range};
    value = v;
    return {stop, std::errc()};
}

}  // namespace

std::to_chars_result to_chars(char* first, char* last, float value) {
    return toChars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value) {
    return toChars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return fromChars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return fromChars(first, last, value);
}

}  // namespace portable

#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
// A library other than libc++ is used directly even when it does not define the feature macro.
std::to_chars_result to_chars(char* first, char* last, float value) {
    return std::to_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value, std::chars_format::general);
}
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value, std::chars_format::general);
}
#else
std::to_chars_result to_chars(char* first, char* last, float value) {
    return portable::to_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value) {
    return portable::to_chars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return portable::from_chars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return portable::from_chars(first, last, value);
}
#endif

}  // namespace engine
