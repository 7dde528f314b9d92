#ifndef VANTREL_STRING_UTILS_H
#define VANTREL_STRING_UTILS_H

#include <string>

namespace vantrel {
namespace StringUtils {

// Fixed notation, six decimals, trailing zeros cut but one digit kept after the point.
std::string prettyDistinguishableDoubleToString(double x);

// Removes '#' comments and comment lines, trailing blanks and empty lines.
std::string stripComments(const std::string& text);

}  // namespace StringUtils
}  // namespace vantrel

#endif
