/*
 * Turns static tables into lookups and refusal messages for learning parameters. A caller finds
 * the row of a parameter with findParamLimit and hands it to rangeProblem or kindProblem, which
 * fill a sentence template with the bounds, the words for a missing value and the refused value.
 * The bounds go through paramNumberText, as do the values that rangeProblem refuses, so both read
 * alike in one sentence.
 */
#include "param_limit.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "param_limits.h"

namespace vantrel {
namespace cli {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

const char* wordsOf(const std::string& kind) {
  for (const ParamWords& words : kParamWords) {
    if (kind == words.kind) return words.text;
  }
  // A kind without words is a mistake in the table or in a caller, not in the user's file, hence a
  // logic_error.
  throw std::logic_error("inst/limits/params.txt has no words '" + kind + "'");
}

// The words of `kind` with each {name} replaced by its value, in one pass, so that a value holding
// braces stays as it is.
std::string filled(const std::string& kind, const Values& values) {
  const std::string words = wordsOf(kind);
  std::string text;
  size_t from = 0;
  for (size_t open = words.find('{'); open != std::string::npos; open = words.find('{', from)) {
    const size_t close = words.find('}', open);
    // An opening brace that is never closed ends the search; the rest of the words is then copied
    // as it stands.
    if (close == std::string::npos) break;
    text.append(words, from, open - from);
    const std::string name = words.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [key, value] : values) {
      if (key == name) {
        text += value;
        known = true;
        break;
      }
    }
    // A name with no value stays in the text, braces included.
    if (!known) text.append(words, open, close - open + 1);
    from = close + 1;
  }
  return text.append(words, from, std::string::npos);
}

// Limits of 1 and infinity take the "at_least" words; with no finite bound the range is empty
// text.
std::string boundsText(const ParamLimit& limit) {
  const Values bounds = {{"min", paramNumberText(limit.min)}, {"max", paramNumberText(limit.max)}};
  const bool low = std::isfinite(limit.min);
  const bool high = std::isfinite(limit.max);
  if (low && high) return filled("between", bounds);
  if (low) return filled("at_least", bounds);
  if (high) return filled("at_most", bounds);
  return "";
}

}  // namespace

std::string paramNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[32];
  // %.15g writes 1e5 as 100000 and turns to an exponent only from about 1e15 up or below 1e-4.
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string kindProblem(const ParamLimit& limit, const std::string& value_text) {
  return filled(limit.integer ? "int" : "real",
                {{"range", boundsText(limit)},
                 {"na", limit.may_be_missing ? filled("na", {}) : ""},
                 {"value", value_text}});
}

std::string rangeProblem(const ParamLimit& limit, double value) {
  // The bounds alone would let Inf through where max is infinite, so finiteness is tested first;
  // NaN fails there too.
  const bool allowed = std::isfinite(value) && value >= limit.min && value <= limit.max;
  return allowed ? "" : kindProblem(limit, paramNumberText(value));
}

std::string notAboveProblem(double value, const std::string& other_name, double other_value) {
  return filled("not_above", {{"value", paramNumberText(value)},
                              {"other_value", paramNumberText(other_value)},
                              {"other", other_name}});
}

const ParamLimit* findParamLimit(const std::string& group, const std::string& key) {
  for (const ParamLimit& limit : kParamLimits) {
    if (group == limit.group && key == limit.key) return &limit;
  }
  return nullptr;
}

std::vector<ParamRelation> paramRelations() { return {std::begin(kParamRelations), std::end(kParamRelations)}; }

}  // namespace cli
}  // namespace vantrel
