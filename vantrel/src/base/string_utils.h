#ifndef VANTREL_STRING_UTILS_H
#define VANTREL_STRING_UTILS_H

#include <string>

namespace vantrel {
namespace StringUtils {

// Fixed notation, six decimals, trailing zeros cut but one digit kept after the point.
std::string prettyDistinguishableDoubleToString(double x);

// The shortest text that reads back as the same double, always with a decimal point (1.0,
// 2.5e-07) so that a reader tells it from an integer; inf, -inf and nan for the others.
std::string roundTripDoubleToString(double x);

// The shortest text that reads back as the same double (1, 0.1, 2.5e-07, inf, -inf, nan).
std::string shortestDoubleToString(double x);

// Removes '#' comments and comment lines, trailing blanks and empty lines.
std::string stripComments(const std::string& text);

}  // namespace StringUtils
}  // namespace vantrel

#endif
