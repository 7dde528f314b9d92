#ifndef VANTREL_PARAMS_CHECK_H
#define VANTREL_PARAMS_CHECK_H

#include <string>
#include <vector>

#include "base/named_list.h"
#include "params/vantrel_params.h"

namespace vantrel {
namespace cli {

// Refuses, naming the parameter by its path, what the parameter reader would ignore (an unknown
// key, a scalar where a group is expected) or reject without a name (a value of the wrong kind,
// such as the integer 1 for a real). Values and completeness are left to the library.
// An unknown key is reported with the closest valid one, as the R package does. With `limits` (a
// parameter file), a number of the shared table of limits given as something else is refused in
// the table's words ("must be a whole number between 1 and 100, not 2.5"); without (the
// parameters of a model file, which the table does not bound), as a value of the wrong kind.
void checkParamsList(const NamedList& params, bool limits = false);

// Refuses a given value outside the shared table of limits (inst/limits/params.txt), in the R
// package's words: "parameter 'global_params.nb_rules' must be a whole number between 1 and 100,
// not 500", and a parameter above the one it must not exceed ("parameter 'rules_params.elite_size'
// (50) must not exceed 'rules_params.pop_size' (30)"). Missing values are left to the
// completeness check. Expects a list that passed checkParamsList.
void checkParamRanges(const NamedList& params);

// The paths of the parameters still missing (global_params.nb_rules, ...), in the parameter
// file's order; empty when the set is complete.
std::vector<std::string> missingParams(const VantrelParams& params);

}  // namespace cli
}  // namespace vantrel

#endif
