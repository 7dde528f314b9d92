/*
 * Turns the names, numbers, fuzzy sets and class rules of a model into small pieces of text that a
 * writer can put into its output. A variable name passes through cleanName and then distinctNames,
 * which variableNames chains, and numbers pass through exportNumber, which thresholdText and
 * classRuleLines reuse. Nothing is stored between calls, so the order of calls is free; the only
 * shared data are two constant keyword tables.
 */
#include "export_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace vantrel {
namespace cli {

namespace {

// Entries must be lower case, because isKeyword lowers the name before it searches: "Then" is
// caught, while an entry with a capital would never match.
const std::vector<std::string> kFllKeywords = {"if",  "is",  "then",      "and",    "or",       "not",
                                               "with", "any", "extremely", "seldom", "somewhat", "very"};
const std::vector<std::string> kFclOnlyKeywords = {
    "accu",         "act",           "asum",     "bdif",  "bsum",     "coa",    "cog",
    "cogs",         "default",       "defuzzify", "end_defuzzify", "end_function_block", "end_fuzzify",
    "end_options",  "end_ruleblock", "end_var",  "function_block", "fuzzify", "lm",   "max",
    "method",       "min",           "nc",       "nsum",  "options",  "prod",   "range",
    "real",         "rm",            "rule",     "ruleblock", "term", "var_input", "var_output"};

std::string lower(std::string text) {
  // tolower is undefined for a negative value other than EOF, which a byte above 127 can be where
  // char is signed, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isKeyword(const std::string& name, Language language) {
  const std::string word = lower(name);
  if (std::find(kFllKeywords.begin(), kFllKeywords.end(), word) != kFllKeywords.end()) return true;
  // The second table counts for FCL only: "max" becomes "max_" there and stays "max" in FLL.
  return language == Language::Fcl &&
         std::find(kFclOnlyKeywords.begin(), kFclOnlyKeywords.end(), word) != kFclOnlyKeywords.end();
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The point is what separates the two languages: "x.1" is kept in FLL and becomes "x_1" in FCL.
bool allowed(char c, Language language) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || (language == Language::Fll && c == '.');
}

}  // namespace

std::string exportNumber(double x) {
  // Fifteen significant digits where they give the number back exactly, more where they do not.
  char buffer[64];
  // Seventeen digits bring back every finite double, so the loop ends with an exact text. 0.1
  // stops at 15 digits, while 0.1 + 0.2 reads back as 0.3 at 15 and 16 and needs
  // 0.30000000000000004. The isfinite test ends the loop for NaN, which equals nothing.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof(buffer), "%.*g", digits, x);
    if (std::strtod(buffer, nullptr) == x || !std::isfinite(x)) break;
  }
  const std::string text(buffer);
  return text == "-0" ? "0" : text;
}

std::string thresholdText(double t) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.15g", t);
  const double s = std::strtod(buffer, nullptr);
  // With t = 0.1 + 0.2 the short text is "0.3", and t is the very next double above it. No double
  // lies between the two, so "p > 0.3" selects the same rows as p >= t.
  if (std::isfinite(t) && s < t && std::nextafter(s, t) == t) return std::string("p > ") + buffer;
  return "p >= " + exportNumber(t);
}

std::vector<std::string> commentLines(const std::string& marker, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string line : lines) {
    for (char& c : line) {
      // A line break inside a line becomes "?" too, so the text cannot run on to a new line that
      // lacks the marker. Bytes above 127 stay, whether char is signed or not, which keeps UTF-8
      // whole.
      if ((c >= 1 && c <= 31) || c == 127) c = '?';
    }
    out.push_back(line.empty() ? marker : marker + " " + line);
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string cleanName(const std::string& name, Language language) {
  std::string out;
  bool in_run = false;
  for (const char c : name) {
    if (allowed(c, language)) {
      out.push_back(c);
      in_run = false;
    } else if (!in_run) {
      out.push_back('_');
      in_run = true;
    }
  }
  // An empty name becomes "v" and "2x" becomes "v2x". The keyword test comes last because it has
  // to see the final spelling.
  if (out.empty() || !isAsciiLetter(out[0])) out = "v" + out;
  if (isKeyword(out, language)) out += "_";
  return out;
}

// Works in two passes so that a name to be kept wins over an altered one that stands before it:
// for "a_b" (not to keep) and "a_b" (to keep) the result is "a_b_2", "a_b". `keep` needs an entry
// for each wanted name.
std::vector<std::string> distinctNames(const std::vector<std::string>& wanted, const std::vector<bool>& keep) {
  std::vector<std::string> out(wanted.size());
  std::vector<bool> kept(wanted.size(), false);
  std::set<std::string> taken;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (keep[i] && taken.insert(lower(wanted[i])).second) {
      out[i] = wanted[i];
      kept[i] = true;
    }
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (kept[i]) continue;
    std::string candidate = wanted[i];
    // The suffixed name is tested as well: with "x", "X" and "x_2" all to be kept, "X" finds "x_2"
    // taken and ends as "X_3".
    for (int n = 2; taken.count(lower(candidate)) > 0; ++n) candidate = wanted[i] + "_" + std::to_string(n);
    out[i] = candidate;
    taken.insert(lower(candidate));
  }
  return out;
}

std::vector<std::string> variableNames(const std::vector<std::string>& names, Language language) {
  std::vector<std::string> clean;
  std::vector<bool> keep;
  for (const std::string& name : names) {
    clean.push_back(cleanName(name, language));
    // Only a name that cleaning left unchanged may claim its spelling in distinctNames.
    keep.push_back(clean.back() == name);
  }
  return distinctNames(clean, keep);
}

// Needs k < p.size(). The neighbours of set k become its feet, and an edge is vertical when a
// neighbour has exactly the same position: for {0, 5, 5} and k = 1 the result is Middle with a =
// 0, p = 5, b = 5 and vertical set.
SetShape setShape(const std::vector<double>& p, size_t k) {
  SetShape s;
  const size_t n = p.size();
  if (n == 1) {
    s.p = p[0];
    return s;
  }
  if (k == 0) {
    s.kind = SetShape::Left;
    s.p = p[0];
    s.b = p[1];
    s.vertical = p[0] == p[1];
  } else if (k == n - 1) {
    s.kind = SetShape::Right;
    s.a = p[n - 2];
    s.p = p[n - 1];
    s.vertical = p[n - 2] == p[n - 1];
  } else {
    s.kind = SetShape::Middle;
    s.a = p[k - 1];
    s.p = p[k];
    s.b = p[k + 1];
    s.vertical = p[k - 1] == p[k] || p[k] == p[k + 1];
  }
  return s;
}

std::string inputMeaning(const ExportInput& input) {
  const std::string column = quoted(input.source);
  if (input.type == "logical") return "1 when column " + column + " is TRUE, 0 when it is FALSE";
  if (input.type == "factor") {
    std::string other = "another level";
    // With just two levels the other one can be named, whichever place it has in the list.
    if (input.levels.size() == 2) other = quoted(input.levels[0] == input.level ? input.levels[1] : input.levels[0]);
    return "1 when column " + column + " is " + quoted(input.level) + ", 0 when it is " + other;
  }
  if (input.type == "ordered") {
    std::string codes;
    for (size_t i = 0; i < input.levels.size(); ++i) {
      // Codes count from 1 in the order of the levels: "low", "high" gives 1 for "low", 2 for
      // "high".
      codes += (i > 0 ? ", " : "") + std::to_string(i + 1) + " for " + quoted(input.levels[i]);
    }
    return "the level code of column " + column + ": " + codes;
  }
  return "column " + column;
}

std::vector<std::string> classRuleLines(const ExportModel& model) {
  std::string order;
  for (size_t i = 0; i < model.order.size(); ++i) {
    // The order holds 0-based indices into the levels: {2, 0, 1} over a, b, c lists c, a, b. It is
    // taken as it comes; nothing is sorted here.
    order += (i > 0 ? ", " : "") + quoted(model.levels[static_cast<size_t>(model.order[i])]);
  }
  std::string shares;
  for (size_t i = 0; i < model.shares.size(); ++i) shares += (i > 0 ? ", " : "") + exportNumber(model.shares[i]);
  return {"The class is that of the largest output; ties, and rows where every output is 0, go to the "
          "first of them in the order " + order + " (most training rows first).",
          "The probabilities are the outputs limited to 0..1 and divided by their sum; when every output "
          "is 0, the training shares " + shares + "."};
}

// The pointers lead into block.rules, so the block must outlive them and its rules must not be
// moved meanwhile. The order of the rules is kept.
std::vector<const ExportRule*> rulesOn(const ExportBlock& block, int o) {
  std::vector<const ExportRule*> out;
  for (const ExportRule& rule : block.rules) {
    for (const ExportConclusion& c : rule.conclusions) {
      if (c.output == o) {
        out.push_back(&rule);
        // A rule with several conclusions on the same output is listed once.
        break;
      }
    }
  }
  return out;
}

}  // namespace cli
}  // namespace vantrel
