#ifndef VANTREL_PARAM_LIMIT_H
#define VANTREL_PARAM_LIMIT_H

#include <string>
#include <vector>

namespace vantrel {
namespace cli {

// The values one learning parameter may take (a row of inst/limits/params.txt); an infinite bound
// is no bound. `may_be_missing`: a missing value asks for the parameter to be derived.
struct ParamLimit {
  const char* group;
  const char* key;
  bool integer;
  double min;
  double max;
  bool may_be_missing;
};

// group.key must not exceed group.other.
struct ParamRelation {
  const char* group;
  const char* key;
  const char* other;
};

// The words of one kind of refusal, with {placeholders} (see inst/limits/params.txt).
struct ParamWords {
  const char* kind;
  const char* text;
};

// A number as the R package and the tool write it in these refusals: 15 significant digits,
// never the scientific form R's format() picks for 1e5; NaN, Inf and -Inf as R prints them.
std::string paramNumberText(double value);

// Why a value of the wrong kind or out of bounds is refused, in the words the R package writes
// after the parameter's name ("must be a whole number between 1 and 100, not 2.5"); `value_text`
// is the value as the file writes it (2.5, "4" in quotes, true, a list).
std::string kindProblem(const ParamLimit& limit, const std::string& value_text);

// Why `value` is refused ("must be a whole number between 1 and 100, not 500"); empty when it is
// allowed. A real must be finite whatever its bounds.
std::string rangeProblem(const ParamLimit& limit, double value);

// Why a value above the parameter it must not exceed is refused, after the parameter's name:
// "(50) must not exceed 'rules_params.pop_size' (30)".
std::string notAboveProblem(double value, const std::string& other_name, double other_value);

// The limit of group.key, or null when the table has none.
const ParamLimit* findParamLimit(const std::string& group, const std::string& key);

// Every parameter that must not exceed another.
std::vector<ParamRelation> paramRelations();

}  // namespace cli
}  // namespace vantrel

#endif
