// The outputs of the rules as a person reads them (see R/reading.R): every rule applies fully or not
// at all, and the model's inference runs on those levels. R's version of the same steps kept a level
// per rule and row and several temporary columns per step; on a million rows the step for the
// reading scored each candidate in a fifth of a second and took hundreds of megabytes. This one
// keeps a level per rule of one row and gives the same values, bit for bit.
#include <Rcpp.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace {

// R's three-valued logic on doubles: 1, 0, or NaN for NA.
constexpr double kNA = std::numeric_limits<double>::quiet_NaN();

struct Condition {
  const double* x;
  double lower;
  double upper;
};

struct Output {
  std::vector<double> positions;
  std::vector<int> rule_sets;  // per rule: the set it concludes on, -1 for none
  int default_set;             // -1 for none
};

// x >= lower & x <= upper, as R computes it, then as.numeric: NA & FALSE is FALSE.
double holds(const Condition& c, R_xlen_t row) {
  const double x = c.x[row];
  const bool na_low = std::isnan(x) || std::isnan(c.lower);
  const bool na_high = std::isnan(x) || std::isnan(c.upper);
  if ((!na_low && !(x >= c.lower)) || (!na_high && !(x <= c.upper))) return 0.0;
  if (na_low || na_high) return kNA;
  return 1.0;
}

}  // namespace

// columns: the input columns the rules use (NA for a missing value); rules: per rule, list(cols =
// 0-based indices into columns, lower =, upper = the interval of each condition); outputs: per output,
// list(positions = set positions, sets = per rule the 0-based set it concludes on or -1, default =
// the default rule's set or -1). Returns the outputs of the reading, one column per output.
// [[Rcpp::export]]
Rcpp::NumericMatrix rcpp_reading_outputs(Rcpp::List columns, Rcpp::List rules, Rcpp::List outputs, int nb_rows) {
  if (nb_rows < 0) Rcpp::stop("nb_rows must not be negative");
  std::vector<const double*> data;
  for (R_xlen_t j = 0; j < columns.size(); ++j) {
    SEXP col = columns[j];
    if (TYPEOF(col) != REALSXP || Rf_xlength(col) != nb_rows)
      Rcpp::stop("column " + std::to_string(j + 1) + " must hold " + std::to_string(nb_rows) + " doubles");
    data.push_back(REAL(col));
  }
  const std::size_t nb_rules = static_cast<std::size_t>(rules.size());
  std::vector<std::vector<Condition>> conditions(nb_rules);
  for (std::size_t r = 0; r < nb_rules; ++r) {
    const Rcpp::List rule = rules[static_cast<R_xlen_t>(r)];
    const Rcpp::IntegerVector cols = rule["cols"];
    const Rcpp::NumericVector lower = rule["lower"];
    const Rcpp::NumericVector upper = rule["upper"];
    if (lower.size() != cols.size() || upper.size() != cols.size())
      Rcpp::stop("rule " + std::to_string(r + 1) + " needs one lower and one upper bound per condition");
    for (R_xlen_t c = 0; c < cols.size(); ++c) {
      if (cols[c] < 0 || cols[c] >= static_cast<int>(data.size()))
        Rcpp::stop("rule " + std::to_string(r + 1) + " names a column that was not given");
      conditions[r].push_back({data[static_cast<std::size_t>(cols[c])], lower[c], upper[c]});
    }
  }
  std::vector<Output> outs;
  for (R_xlen_t o = 0; o < outputs.size(); ++o) {
    const Rcpp::List spec = outputs[o];
    Output out{Rcpp::as<std::vector<double>>(spec["positions"]), Rcpp::as<std::vector<int>>(spec["sets"]),
               Rcpp::as<int>(spec["default"])};
    const int nb_sets = static_cast<int>(out.positions.size());
    bool valid = out.rule_sets.size() == nb_rules && out.default_set < nb_sets;
    for (const int k : out.rule_sets) valid = valid && k < nb_sets;
    if (!valid) Rcpp::stop("output " + std::to_string(o + 1) + " names a set it does not have, or not one per rule");
    outs.push_back(std::move(out));
  }

  Rcpp::NumericMatrix result(nb_rows, static_cast<int>(outs.size()));
  std::vector<double> levels(nb_rules);
  std::vector<double> act;
  for (R_xlen_t row = 0; row < nb_rows; ++row) {
    // A rule applies where all its conditions hold, missing ones skipped (pmin with na.rm): NA only
    // where every condition meets a missing value, or where it has none.
    for (std::size_t r = 0; r < nb_rules; ++r) {
      double level = kNA;
      for (const Condition& c : conditions[r]) {
        const double h = holds(c, row);
        if (!std::isnan(h) && (std::isnan(level) || h < level)) level = h;
      }
      levels[r] = level;
    }
    for (std::size_t o = 0; o < outs.size(); ++o) {
      const Output& out = outs[o];
      act.assign(out.positions.size(), 0.0);
      double top = kNA;
      for (std::size_t r = 0; r < nb_rules; ++r) {
        const int k = out.rule_sets[r];
        if (k < 0) continue;
        const double level = levels[r];
        if (!std::isnan(level)) {
          act[static_cast<std::size_t>(k)] += level;
          if (std::isnan(top) || level > top) top = level;
        }
      }
      if (!std::isnan(top) && out.default_set >= 0) act[static_cast<std::size_t>(out.default_set)] += 1 - top;
      double w = 0;
      double s = 0;
      for (std::size_t k = 0; k < act.size(); ++k) {
        w = w + act[k];
        // Rounded before the sum, as R rounds it: never a fused multiply-add.
        volatile double product = act[k] * out.positions[k];
        s = s + product;
      }
      result(row, static_cast<int>(o)) = w == 0 ? 0.0 : s / w;
    }
  }
  return result;
}
