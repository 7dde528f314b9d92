#ifndef VANTREL_PARAM_LIMIT_H
#define VANTREL_PARAM_LIMIT_H

#include <string>

namespace vantrel {
namespace cli {

// The values one learning parameter may take (a row of inst/limits/params.txt); an infinite bound
// is no bound.
struct ParamLimit {
  const char* group;
  const char* key;
  bool integer;
  double min;
  double max;
};

// Why `value` is refused, in the words the R package writes after the parameter's name
// ("must be a whole number between 1 and 100, not 500"); empty when it is allowed. A real must be
// finite whatever its bounds.
std::string rangeProblem(const ParamLimit& limit, double value);

// The limit of group.key, or null when the table has none.
const ParamLimit* findParamLimit(const std::string& group, const std::string& key);

}  // namespace cli
}  // namespace vantrel

#endif
