#pragma once

// Floating-point numbers to and from text, as std::to_chars and
// std::from_chars (chars_format::general) do them. The browser's libc++ 14
// has neither for float or double, and the stored numbers must keep their
// exact text on every build, so there the portable forms below stand in;
// elsewhere these are the library's.

#include <charconv>

namespace engine {

// The shortest text that reads back as the same value, in fixed or
// scientific notation, whichever is shorter (fixed on a tie).
std::to_chars_result to_chars(char* first, char* last, float value);
std::to_chars_result to_chars(char* first, char* last, double value);
// Decimal text ("-1.5", "2e+05", "inf", "nan"); no leading blanks or '+', no hex.
std::from_chars_result from_chars(const char* first, const char* last, float& value);
std::from_chars_result from_chars(const char* first, const char* last, double& value);

// The stand-ins, on libc's printf and strtod; built everywhere so the desktop
// tests can hold them to the library's results.
namespace portable {
std::to_chars_result to_chars(char* first, char* last, float value);
std::to_chars_result to_chars(char* first, char* last, double value);
std::from_chars_result from_chars(const char* first, const char* last, float& value);
std::from_chars_result from_chars(const char* first, const char* last, double& value);
}  // namespace portable

}  // namespace engine
