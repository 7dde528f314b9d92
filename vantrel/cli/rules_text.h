#ifndef VANTREL_CLI_RULES_TEXT_H
#define VANTREL_CLI_RULES_TEXT_H

#include <string>

#include "base/named_list.h"

namespace vantrel {
namespace cli {

// The rules of a model file as the R package prints them: "Rules:" with one "IF ... THEN ..." line
// per rule, then "Default rules:" with the "ELSE ..." lines. Sets are named by their rank among the
// variable's sets (low, medium, high, ...); an output set by its class when the file holds the R
// package's description of a classification, else by its rank and position.
std::string rulesText(const NamedList& model);

// R's format(signif(x, 4)): four significant digits at most, as few as the value needs, in fixed
// notation unless the scientific one is narrower.
std::string formatLikeR(double x);

// Writes the rules of the model file at `path` to standard output.
void runRules(const std::string& path);

}  // namespace cli
}  // namespace vantrel

#endif
