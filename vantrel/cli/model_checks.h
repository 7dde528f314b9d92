#ifndef VANTREL_CLI_MODEL_CHECKS_H
#define VANTREL_CLI_MODEL_CHECKS_H

#include <string>

#include "base/named_list.h"

namespace vantrel {
namespace cli {

// Refuses a model file whose content the tool cannot use as it is: a fuzzy system that is not
// whole (variables without sets, positions out of order or not finite, rules naming what does not
// exist), parameters of the wrong kind, quantiles that are not 101 sorted finite numbers, and the
// parts of the R package's "R" item that the tool reads. The R package's reader makes the same
// checks, in the same order and words; the message names the key, as "fuzzy_system" > "rules" >
// "rule2": ....
void checkModelFile(const NamedList& model);

// Refuses a model about to be written that holds an infinite number or a NaN, naming its key:
// no reader takes it back, so such a file must never be written.
void checkFiniteNumbers(const NamedList& model);

// The system with only the input variables that its rules use (one, for a system of no rules): what
// predicts as the whole system does. The library looks each variable up by name when it loads a
// system, which takes seconds for the 100,000 variables that a model file may have; the checks have
// seen every variable.
NamedList usedSystem(const NamedList& system);

// A model file read by the strict grammar, checked, and its fuzzy system loaded once, so that every
// fault is reported with the file's name.
NamedList readModelFile(const std::string& path);

}  // namespace cli
}  // namespace vantrel

#endif
