#ifndef VANTREL_CLI_ROW_SAMPLE_H
#define VANTREL_CLI_ROW_SAMPLE_H

#include <vector>

#include "base/dataframe.h"

namespace vantrel {
namespace cli {

// Above this many rows, learn searches on a sample of them (--sample-rows), as the R package does.
constexpr int kDefaultSampleRows = 5000;

// The rows, in order, that a search from `seed` runs on when `data` (inputs, then `nb_outputs`
// outputs) has more than `size` rows: `size` of them, drawn without replacement. When every output
// value is 0 or 1 (classes), each class (the output that is 1, the first of several) gets its share
// of the size, rounded by largest remainders and at least one row. The rows that hold the smallest
// and the largest value of every column are always in: the search places the fuzzy sets on a grid
// over each column's range, and the sample then gives it the grid of all the rows. All the rows
// when there are `size` or fewer.
std::vector<int> sampleRows(const DataFrame& data, int nb_outputs, int size, int seed);

// The rows `rows` of `data`, with its column names and, when it has them, its row names.
DataFrame selectRows(const DataFrame& data, const std::vector<int>& rows);

}  // namespace cli
}  // namespace vantrel

#endif
