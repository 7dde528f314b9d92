/*
 * Checks a header or a filled frame and throws std::runtime_error at the first problem, with a
 * message naming the column, the count or the range at fault. The header functions work on names
 * alone, so they can run before any row is read; the two data checks scan whole columns through
 * small helpers that pass over missing values. No state is kept between calls, and a normal return
 * means that no check objected. Inside the data checks the order of the tests matters, since later
 * ones rely on what earlier ones have ruled out.
 */
#include "data_checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "base/common.h"
#include "rules_text.h"

namespace vantrel {
namespace cli {

namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The count fits an int because a frame counts its rows with one, so callers can compare it
// directly with nbrows().
int missingCount(const std::vector<double>& column) {
  return static_cast<int>(std::count_if(column.begin(), column.end(), [](double x) { return is_na(x); }));
}

bool hasInfinite(const std::vector<double>& column) {
  return std::any_of(column.begin(), column.end(), [](double x) { return std::isinf(x); });
}

// True when the present values are all equal (and there is at least one).
bool isConstant(const std::vector<double>& column) {
  // A lone present value counts as constant: a column of NA, 4, NA gives true and 4, 4, 5 gives
  // false. Only missing values also give false, so callers test for that case separately.
  const double* first = nullptr;
  for (const double& x : column) {
    if (is_na(x)) continue;
    if (first == nullptr) {
      first = &x;
    } else if (x != *first) {
      return false;
    }
  }
  return first != nullptr;
}

// The least and the greatest present value; false when there is none.
bool presentRange(const std::vector<double>& column, double& low, double& high) {
  // Tells the first present value from later ones, so low and high start from the data and not
  // from what the caller passed in. When nothing is present, both are left untouched.
  bool any = false;
  for (const double x : column) {
    if (is_na(x)) continue;
    low = any ? std::min(low, x) : x;
    high = any ? std::max(high, x) : x;
    any = true;
  }
  return any;
}

// The sets are placed over a column's range, which must itself be a finite number.
bool rangeOverflows(const std::vector<double>& column, double& low, double& high) {
  // Two finite ends can still be too far apart: -1e308 and 1e308 differ by 2e308, which a double
  // turns into infinity. An infinite cell would also give true here, so callers run hasInfinite
  // first to report that case in its own words.
  return presentRange(column, low, high) && !std::isfinite(high - low);
}

}  // namespace

bool addMissingCorner(std::vector<std::string>& header, size_t first_row_fields) {
  // Three names over rows of four fields get an empty corner and become four. Any other difference
  // leaves the header as it is. Adding 1 to the header's size, instead of subtracting from the
  // row's, keeps the unsigned arithmetic from wrapping at zero.
  if (header.size() + 1 != first_row_fields) return false;
  header.insert(header.begin(), std::string());
  return true;
}

void checkHeader(const std::vector<std::string>& header, bool has_rownames) {
  std::map<std::string, size_t> seen;
  // With row names the search starts after the corner cell, which may be empty or repeat a
  // column's name. The corner must already be in place, or the first real column would be skipped.
  for (size_t j = has_rownames ? 1 : 0; j < header.size(); ++j) {
    const std::string& name = header[j];
    if (name.empty()) {
      throw std::runtime_error("column " + std::to_string(j + 1) +
                               " has no name in the header; every column needs a name");
    }
    // emplace leaves an existing entry alone, so `previous` still holds the first position when a
    // name comes back. For the header id, a, a the message says columns 2 and 3, counted from 1
    // with the row-name column included.
    const auto [previous, fresh] = seen.emplace(name, j);
    if (!fresh) {
      throw std::runtime_error("the column name " + quoted(name) + " is used twice (columns " +
                               std::to_string(previous->second + 1) + " and " + std::to_string(j + 1) +
                               "); rename one of them");
    }
  }
}

std::string separatorHint(const DataFrame& data, char delimiter) { return separatorHint(data.colnames(), delimiter); }

std::string separatorHint(const std::vector<std::string>& colnames, char delimiter) {
  if (colnames.size() != 1) return "";
  const std::string other = otherSeparatorIn(colnames[0], delimiter);
  if (!other.empty()) return " (the header is one column: check --sep, such as --sep " + other + ")";
  return " (the header is one column: check --sep)";
}

std::string otherSeparatorIn(const std::string& name, char delimiter) {
  // The order decides when a name holds several separators: with a comma as delimiter, "a;b c"
  // gives the semicolon. The tab is spelled as a quoted backslash and t, since a raw one would be
  // invisible in the message.
  for (const char other : {',', ';', '\t', ' ', '|'}) {
    if (other != delimiter && name.find(other) != std::string::npos) {
      return other == '\t' ? "'\\t'" : std::string(1, other);
    }
  }
  return "";
}

void checkTrainingData(const DataFrame& data, int nb_outputs) {
  if (data.nbrows() < kMinTrainingRows) {
    throw std::runtime_error("too few rows: " + std::to_string(data.nbrows()) + "; at least " +
                             std::to_string(kMinTrainingRows) + " are needed to learn a model");
  }
  // The outputs are the last nb_outputs columns: with 5 columns and 1 output, column 4 is the
  // response and 0 to 3 are predictors. Responses are checked first, so their problems are
  // reported before those of a predictor.
  const int first_output = data.nbcols() - nb_outputs;
  for (int j = first_output; j < data.nbcols(); ++j) {
    const std::string name = quoted(data.colnames()[static_cast<size_t>(j)]);
    const std::vector<double>& column = data.column(j);
    const int missing = missingCount(column);
    if (missing > 0) {
      throw std::runtime_error("the response " + name + " has " + std::to_string(missing) +
                               " missing value(s); remove those rows first");
    }
    if (hasInfinite(column)) throw std::runtime_error("the response " + name + " has infinite values");
    double low = 0, high = 0;
    if (rangeOverflows(column, low, high)) {
      throw std::runtime_error("the response " + name +
                               " spans a range wider than the largest number R can hold; rescale it first");
    }
    if (isConstant(column)) {
      throw std::runtime_error("the response " + name + " is constant; there is nothing to learn");
    }
  }
  for (int j = 0; j < first_output; ++j) {
    const std::string name = quoted(data.colnames()[static_cast<size_t>(j)]);
    const std::vector<double>& column = data.column(j);
    // Some missing values are accepted in a predictor, unlike in a response; only a column without
    // a single present value is refused. This comes first because the range and constant tests
    // below both let such a column pass.
    if (missingCount(column) == data.nbrows()) {
      throw std::runtime_error("predictor " + name + " has only missing values; drop it from the predictors");
    }
    if (hasInfinite(column)) {
      throw std::runtime_error("predictor " + name + " has infinite values; replace them or drop those rows");
    }
    double low = 0, high = 0;
    if (rangeOverflows(column, low, high)) {
      throw std::runtime_error("predictor " + name + " spans a range wider than the largest number R can hold (" +
                               formatNumber(low, 3) + " to " + formatNumber(high, 3) + "); rescale it first");
    }
    if (isConstant(column)) {
      throw std::runtime_error("predictor " + name + " is constant; drop it from the predictors");
    }
  }
}

void checkEvalData(const DataFrame& data, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& outputs) {
  // Must come before the column checks: with zero rows the missing count, 0, would equal the row
  // count and each column found would be reported as having only missing values.
  if (data.nbrows() == 0) throw std::runtime_error("no rows to evaluate the model on, only a header");
  const std::vector<std::string>& names = data.colnames();
  const auto onlyMissing = [&](const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    // A name that is not in the frame gives false and so passes here; requireColumns is the check
    // that reports absent columns.
    return at != names.end() && missingCount(data.column(static_cast<int>(at - names.begin()))) == data.nbrows();
  };
  for (const std::string& name : inputs) {
    if (onlyMissing(name)) {
      throw std::runtime_error("predictor " + quoted(name) +
                               " has only missing values; the evaluation needs at least one value of each predictor");
    }
  }
  for (const std::string& name : outputs) {
    if (onlyMissing(name)) {
      throw std::runtime_error("the response " + quoted(name) +
                               " has only missing values; the evaluation needs observed values");
    }
  }
}

void requireColumns(const DataFrame& data, const std::vector<std::string>& names, const std::string& role,
                    char delimiter) {
  requireColumns(data.colnames(), names, role, delimiter);
}

void requireColumns(const std::vector<std::string>& colnames, const std::vector<std::string>& names,
                    const std::string& role, char delimiter) {
  // By hash: a model and its data may have 100,000 columns.
  const std::unordered_set<std::string> present(colnames.begin(), colnames.end());
  for (const std::string& name : names) {
    if (present.count(name) == 0) {
      throw std::runtime_error("no column " + quoted(name) + ", " + role + separatorHint(colnames, delimiter));
    }
  }
}

}  // namespace cli
}  // namespace vantrel
