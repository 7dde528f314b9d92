#ifndef VANTREL_CLI_DATA_CHECKS_H
#define VANTREL_CLI_DATA_CHECKS_H

#include <string>
#include <vector>

#include "base/dataframe.h"

namespace vantrel {
namespace cli {

// Fewest rows a model is learnt from, as in the R package.
constexpr int kMinTrainingRows = 10;

// A header written without the corner cell above the row names (as R's write.table does), which the
// first data row shows by having one field more, gets an empty one, so that its names sit above
// their columns. True when it was missing.
bool addMissingCorner(std::vector<std::string>& header, size_t first_row_fields);

// Refuses a header with an empty or a repeated column name, naming it; the frame would otherwise
// hold a column nobody can ask for by name, or silently answer with one of the two.
void checkHeader(const std::vector<std::string>& header, bool has_rownames);

// What to add to a message about a column that cannot be found when the whole header is one
// column holding another usual separator: " (the header is one column: check --sep)".
std::string separatorHint(const DataFrame& data, char delimiter);
std::string separatorHint(const std::vector<std::string>& colnames, char delimiter);

// The usual separator other than `delimiter` that a column name holds, written as --sep takes it
// ("," or "'\t'"); empty when it holds none.
std::string otherSeparatorIn(const std::string& name, char delimiter);

// Refuses, with the R package's words, training data it would refuse: too few rows, outputs with
// missing, infinite or constant values, inputs with only missing, infinite or constant values, and
// columns whose range overflows a double (the sets would be placed over an infinite span).
void checkTrainingData(const DataFrame& data, int nb_outputs);

// Refuses, with the R package's words, data that eval cannot score a model on: no row, or a
// predictor (one of `inputs`) or the response (one of `outputs`) with only missing values, which the
// library would refuse without naming the column.
void checkEvalData(const DataFrame& data, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& outputs);

// Refuses data that lacks a column of `names`, naming it and saying what it is (`role`: "an input
// of the model"); on the header (`colnames`), before the rows are read.
void requireColumns(const DataFrame& data, const std::vector<std::string>& names, const std::string& role,
                    char delimiter);
void requireColumns(const std::vector<std::string>& colnames, const std::vector<std::string>& names,
                    const std::string& role, char delimiter);

}  // namespace cli
}  // namespace vantrel

#endif
