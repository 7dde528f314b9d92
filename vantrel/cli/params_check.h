#ifndef VANTREL_PARAMS_CHECK_H
#define VANTREL_PARAMS_CHECK_H

#include "base/named_list.h"

namespace vantrel {
namespace cli {

// Refuses, naming the parameter by its path, what the parameter reader would ignore (an unknown
// key, a scalar where a group is expected) or reject without a name (a value of the wrong kind,
// such as the integer 1 for a real). Values and completeness are left to the library.
void checkParamsList(const NamedList& params);

}  // namespace cli
}  // namespace vantrel

#endif
