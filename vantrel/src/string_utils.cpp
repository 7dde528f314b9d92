// GCC 12 reports false "maybe uninitialized" warnings from inside <regex> when sanitizers are on.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "string_utils.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <regex>
#include <sstream>

namespace vantrel {
namespace StringUtils {

std::string prettyDistinguishableDoubleToString(double x) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(6) << x;
  const std::string s = out.str();
  // Signed positions: nan and inf have no point, and then nothing is cut.
  const long last_digit = static_cast<long>(s.find_last_not_of('0'));
  const long point = static_cast<long>(s.rfind('.'));
  const long keep = std::max(last_digit + 1, point + 2);
  if (keep >= static_cast<long>(s.size())) return s;
  return s.substr(0, static_cast<size_t>(keep));
}

std::string stripComments(const std::string& text) {
  // A '#' followed by a double quote may sit inside a quoted string, so it is kept.
  const std::regex trailing_comment("#[^\"]*$");
  const std::regex comment_line("^\\s*#.*$");
  std::istringstream in(text);
  std::string result;
  std::string line;
  while (std::getline(in, line)) {
    line = std::regex_replace(line, trailing_comment, "");
    line = std::regex_replace(line, comment_line, "");
    const size_t end = line.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) continue;
    result.append(line, 0, end + 1);
    result.push_back('\n');
  }
  return result;
}

}  // namespace StringUtils
}  // namespace vantrel
