#include "base/string_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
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

std::string shortestDoubleToString(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), x);
  return std::string(buffer, written.ptr);
}

std::string roundTripDoubleToString(double x) {
  std::string text = shortestDoubleToString(x);
  if (!std::isfinite(x) || text.find('.') != std::string::npos) return text;
  const size_t exponent = text.find('e');
  text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
  return text;
}

namespace {

bool isRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A '#' with no double quote after it starts a comment ("#[^\"]*$"): the first '#' after the
// last double quote. A '#' followed by a double quote may sit inside a quoted string.
void cutTrailingComment(std::string& line) {
  const size_t last_quote = line.rfind('"');
  const size_t hash = line.find('#', last_quote == std::string::npos ? 0 : last_quote + 1);
  if (hash != std::string::npos) line.erase(hash);
}

// "^\s*#.*$", where '.' does not match a line terminator.
bool isCommentLine(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && isRegexSpace(line[i])) ++i;
  if (i == line.size() || line[i] != '#') return false;
  return line.find_first_of("\r\n", i + 1) == std::string::npos;
}

}  // namespace

// Scanned by hand rather than with regular expressions, whose matcher recurses once per
// character and overflows the stack on long lines.
std::string stripComments(const std::string& text) {
  std::istringstream in(text);
  std::string result;
  std::string line;
  while (std::getline(in, line)) {
    cutTrailingComment(line);
    if (isCommentLine(line)) continue;
    const size_t end = line.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) continue;
    result.append(line, 0, end + 1);
    result.push_back('\n');
  }
  return result;
}

}  // namespace StringUtils
}  // namespace vantrel
