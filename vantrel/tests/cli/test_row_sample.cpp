// The rows a sampled search of the tool runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "row_sample.h"

using vantrel::DataFrame;
namespace cli = vantrel::cli;

namespace {

// n rows: an input i % 97 (its extremes in rows 0 and 96), an input with a missing value, and a
// 0/1 output that is 1 on one row in `every`.
DataFrame table(int n, int every) {
  std::vector<double> x(n), z(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i % 97;
    z[i] = i == 5 ? vantrel::MISSING_DATA_DOUBLE : -i;
    y[i] = i % every == 0 ? 1.0 : 0.0;
  }
  return DataFrame({"x", "z", "y"}, {x, z, y});
}

int ones(const DataFrame& data, const std::vector<int>& rows) {
  int count = 0;
  for (int i : rows) count += data.at(i, 2) == 1.0;
  return count;
}

}  // namespace

TEST(RowSample, AllRowsAtOrBelowTheSize) {
  const DataFrame data = table(50, 5);
  for (int size : {50, 80}) {
    const std::vector<int> rows = cli::sampleRows(data, 1, size, 1);
    ASSERT_EQ(rows.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(rows[i], i);
  }
}

TEST(RowSample, StratifiedSortedWithTheExtremesAndReproducible) {
  const DataFrame data = table(1000, 10);  // 100 rows of class 1
  const std::vector<int> rows = cli::sampleRows(data, 1, 200, 7);
  EXPECT_EQ(rows.size(), 200u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
  EXPECT_EQ(ones(data, rows), 20);
  // The extremes of x (rows 0 and 96), of z (rows 0 and 999, the missing value left out) and of y.
  for (int extreme : {0, 96, 999}) EXPECT_TRUE(std::binary_search(rows.begin(), rows.end(), extreme)) << extreme;
  EXPECT_EQ(cli::sampleRows(data, 1, 200, 7), rows);
  EXPECT_NE(cli::sampleRows(data, 1, 200, 8), rows);
}

TEST(RowSample, ARareClassKeepsARowAndANumericOutputIsOneStratum) {
  const DataFrame rare = table(1000, 1000);  // one row of class 1
  EXPECT_EQ(ones(rare, cli::sampleRows(rare, 1, 50, 3)), 1);
  DataFrame numeric = table(1000, 10);
  numeric.at(3, 2) = 0.5;
  const std::vector<int> rows = cli::sampleRows(numeric, 1, 50, 3);
  EXPECT_EQ(rows.size(), 50u);
}

TEST(RowSample, SelectRowsKeepsNamesAndValues) {
  const DataFrame data({"a", "b"}, {{1, 2, 3}, {4, 5, 6}}, {"r1", "r2", "r3"});
  const DataFrame picked = cli::selectRows(data, {0, 2});
  EXPECT_EQ(picked.colnames(), data.colnames());
  EXPECT_EQ(picked.rownames(), (std::vector<std::string>{"r1", "r3"}));
  EXPECT_EQ(picked.column(1), (std::vector<double>{4, 6}));
}
