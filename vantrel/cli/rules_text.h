#ifndef VANTREL_CLI_RULES_TEXT_H
#define VANTREL_CLI_RULES_TEXT_H

#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"

namespace vantrel {
namespace cli {

// The rules section of the R package's print() of a model file: the "Rules (...):" heading, one
// numbered "IF ... THEN ..." line per different rule (a repeated rule counting twice on its
// line), "Default rules:" with the "ELSE ..." lines, then how to read them. A condition reads where its set's membership is at least one half; the conclusions of a
// classifier written by the R package name its classes.
std::string rulesText(const NamedList& model);

// A number with `digits` significant digits, trailing zeros dropped: fixed notation between 1e-4
// and 1e15, scientific beyond, as the R package writes it.
std::string formatNumber(double x, int digits);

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
