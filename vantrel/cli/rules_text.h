#ifndef VANTREL_CLI_RULES_TEXT_H
#define VANTREL_CLI_RULES_TEXT_H

#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"

namespace vantrel {
namespace cli {

// The rules section of the R package's print() of a model file: the "Rules (...):" heading, one
// "IF ... THEN ..." line per rule, then "Default rules:" with the "ELSE ..." lines. Sets are
// labelled from where they sit within the 101 quantiles the file keeps of each variable; the
// conclusions of a classifier written by the R package name its classes.
std::string rulesText(const NamedList& model);

// A set's place as the labels show it: 2 - floor(log10|x|) decimals (none from 100 on), trailing
// zeros dropped.
std::string formatPlace(double x);

// R's quantile(x, seq(0, 1, by = 0.01), type = 7, na.rm = TRUE), missing values being the
// library's; all missing gives 101 missing values.
std::vector<double> quantilesLikeR(std::vector<double> values);

// The "quantiles" item of a model file: the quantiles of every input and output column of the
// training data, under "input" and "output".
NamedList dataQuantiles(const DataFrame& data, int nb_outputs);

// Writes the rules of the model file at `path` to standard output.
void runRules(const std::string& path);

}  // namespace cli
}  // namespace vantrel

#endif
