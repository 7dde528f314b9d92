/*
 * Picks a repeatable subset of a table's rows and copies it into a smaller table. sampleRows marks
 * the rows holding each column's extremes, splits the rows by class, gives each class a share of
 * the size and fills that share with random draws. Its sorted row numbers are what selectRows
 * takes to build the new table.
 */
#include "row_sample.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>

#include "base/common.h"

namespace vantrel {
namespace cli {

namespace {

// A whole number in [0, n), the same on every platform (std::uniform_int_distribution is not).
uint32_t drawBelow(std::mt19937& gen, uint32_t n) {
  // Values from the largest multiple of n upwards are redrawn, since they would favour small
  // remainders. For n = 10 the limit is 4294967290, so the top six values are rejected. n must not
  // be 0.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  uint32_t x;
  do {
    x = static_cast<uint32_t>(gen());
  } while (x >= limit);
  return x % n;
}

// The stratum of every row: its class when the outputs hold only 0 and 1, else 0 for all.
std::vector<int> strata(const DataFrame& data, int nb_outputs) {
  const int nb_rows = data.nbrows();
  const int first = data.nbcols() - nb_outputs;
  std::vector<int> out(static_cast<size_t>(nb_rows), 0);
  for (int j = first; j < data.nbcols(); ++j) {
    for (double v : data.column(j)) {
      // One value other than 0 or 1 in any output, NaN included, puts all rows in stratum 0.
      if (v != 0.0 && v != 1.0) return out;
    }
  }
  for (int i = 0; i < nb_rows; ++i) {
    int cls = 0;
    if (nb_outputs == 1) {
      cls = data.at(i, first) == 1.0 ? 1 : 0;
    } else {
      for (int j = 0; j < nb_outputs; ++j) {
        // The strict comparison keeps the first of equal outputs: 0, 1, 1 gives class 1, and a row
        // of zeros gives class 0.
        if (data.at(i, first + j) > data.at(i, first + cls)) cls = j;
      }
    }
    out[static_cast<size_t>(i)] = cls;
  }
  return out;
}

}  // namespace

std::vector<int> sampleRows(const DataFrame& data, int nb_outputs, int size, int seed) {
  const int nb_rows = data.nbrows();
  std::vector<int> all(static_cast<size_t>(nb_rows));
  std::iota(all.begin(), all.end(), 0);
  if (nb_rows <= size) return all;

  std::vector<char> fixed(static_cast<size_t>(nb_rows), 0);
  for (int j = 0; j < data.nbcols(); ++j) {
    const std::vector<double>& col = data.column(j);
    int lo = -1;
    int hi = -1;
    for (int i = 0; i < nb_rows; ++i) {
      const double v = col[static_cast<size_t>(i)];
      if (is_na(v)) continue;
      // Strict comparisons keep the earliest row among ties. lo and hi are first set by the same
      // row, so testing lo below covers both.
      if (lo < 0 || v < col[static_cast<size_t>(lo)]) lo = i;
      if (hi < 0 || v > col[static_cast<size_t>(hi)]) hi = i;
    }
    if (lo >= 0) fixed[static_cast<size_t>(lo)] = fixed[static_cast<size_t>(hi)] = 1;
  }

  const std::vector<int> stratum = strata(data, nb_outputs);
  const int nb_groups = *std::max_element(stratum.begin(), stratum.end()) + 1;
  std::vector<std::vector<int>> groups(static_cast<size_t>(nb_groups));
  for (int i = 0; i < nb_rows; ++i) groups[static_cast<size_t>(stratum[static_cast<size_t>(i)])].push_back(i);

  // Shares by largest remainders, ties to the earlier group; at least one row for a group with rows.
  std::vector<double> quota(groups.size());
  std::vector<int> share(groups.size());
  int given = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    // With size 10 and groups of 850, 140 and 10 rows, the quotas are 8.5, 1.4 and 0.1 and the
    // shares 8, 1 and 0. The one place left goes to the largest remainder, giving 9, 1 and 0; the
    // minimum of one row further down then lifts the last group to 1.
    quota[g] = static_cast<double>(size) * static_cast<double>(groups[g].size()) / nb_rows;
    share[g] = static_cast<int>(quota[g]);
    given += share[g];
  }
  std::vector<size_t> order(groups.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return quota[a] - share[a] > quota[b] - share[b]; });
  for (size_t k = 0; k < order.size() && given < size; ++k, ++given) ++share[order[k]];

  std::mt19937 gen(static_cast<uint32_t>(seed));
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(size) + 2 * static_cast<size_t>(data.nbcols()));
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    std::vector<int> free;
    int nb_fixed = 0;
    for (int i : groups[g]) {
      if (fixed[static_cast<size_t>(i)]) {
        rows.push_back(i);
        ++nb_fixed;
      } else {
        free.push_back(i);
      }
    }
    // Fixed rows use up the group's share. When they exceed it, `wanted` is negative and nothing
    // is drawn, so the result can hold more than `size` rows.
    const int wanted = std::max(share[g], 1) - nb_fixed;
    const size_t need = std::min(free.size(), static_cast<size_t>(std::max(0, wanted)));
    // The first `need` places of a partial shuffle.
    for (size_t k = 0; k < need; ++k) {
      // Picks among the places from k on, so no row is drawn twice. The generator is shared by all
      // groups, so their order affects which rows a seed gives.
      const size_t pick = k + drawBelow(gen, static_cast<uint32_t>(free.size() - k));
      std::swap(free[k], free[pick]);
      rows.push_back(free[k]);
    }
  }
  // Restores the order of the data, which the group-by-group filling has broken.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Row numbers are used unchecked and must lie within `data`; their order, and any repeats, carry
// over to the result.
DataFrame selectRows(const DataFrame& data, const std::vector<int>& rows) {
  std::vector<std::vector<double>> columns(static_cast<size_t>(data.nbcols()));
  for (int j = 0; j < data.nbcols(); ++j) {
    const std::vector<double>& col = data.column(j);
    std::vector<double>& out = columns[static_cast<size_t>(j)];
    out.reserve(rows.size());
    for (int i : rows) out.push_back(col[static_cast<size_t>(i)]);
  }
  std::vector<std::string> rownames;
  if (!data.rownames().empty()) {
    rownames.reserve(rows.size());
    for (int i : rows) rownames.push_back(data.rownames()[static_cast<size_t>(i)]);
  }
  return DataFrame(data.colnames(), std::move(columns), std::move(rownames));
}

}  // namespace cli
}  // namespace vantrel
