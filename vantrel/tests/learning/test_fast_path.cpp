// Column-wise inference and metrics (the learning fast path) against an evaluation written row by
// row from the definitions: membership, AND combination, implications, default share,
// defuzzification, metrics and weighted fitness. Random systems and data with missing cells, NaN
// and infinities; every value must agree bit for bit, and be NaN exactly where the definition
// gives NaN.
//
// Which NaN comes out of an addition of two NaNs (the data's NaN and the one an invalid operation
// such as inf - inf makes, of another sign) is not fixed by IEEE 754, and compilers swap the operands
// of additions freely: the row-by-row code of the library gives one or the other from build to build.
// So a NaN only has to meet a NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/named_list.h"
#include "learning/vantrel.h"
#include "learning/vantrel_fitness_method.h"
#include "metrics/fuzzy_system_fitness.h"
#include "metrics/fuzzy_system_metrics.h"
#include "model/column_inference.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_system.h"
#include "model/fuzzy_variables_db.h"
#include "params/vantrel_params.h"

using namespace vantrel;

namespace {

// The missing marker is compared with == throughout, so it is an ordinary number and not NaN. It
// also has to lie below zero, because andOf and the search for the strongest rule treat it as
// smaller than a real level.
constexpr double NA = MISSING_DATA_DOUBLE;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Comparing the bytes tells 0.0 from -0.0, which == takes as equal, and shows a difference in the
// last bit of a sum. memcpy is the defined way to read a double as an integer.
std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

::testing::AssertionResult sameBits(const char* expected_expr, const char* actual_expr, double expected,
                                    double actual) {
  if (bitsOf(expected) == bitsOf(actual) || (std::isnan(expected) && std::isnan(actual)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual_expr << " is " << std::hexfloat << actual << " (bits " << std::hex
                                       << bitsOf(actual) << "), " << expected_expr << " is " << expected
                                       << " (bits " << bitsOf(expected) << ")";
}

// Going through describe() covers whatever metrics it lists without naming them here. Both lists
// come from the same method, so position i stands for the same metric in each.
void expectSameMetrics(const FuzzySystemMetrics& expected, const FuzzySystemMetrics& actual, const std::string& where) {
  const NamedList e = expected.describe();
  const NamedList a = actual.describe();
  for (int i = 0; i < e.size(); ++i) {
    EXPECT_PRED_FORMAT2(sameBits, e.at(i).scalar().get<double>(), a.at(i).scalar().get<double>())
        << where << ", metric " << e.at(i).name();
  }
}

// ------------------------------------------------------------------- row by row, from the definitions

// A system as plain values, read from a FuzzySystem.
struct PlainSystem {
  std::vector<std::vector<double>> inputs;  // set positions of each input variable
  std::vector<std::vector<double>> outputs;
  // One entry per rule, in rule order; consequents runs parallel to it and is indexed by the same
  // r in predictRow.
  std::vector<std::vector<ConditionIndex>> antecedents;
  std::vector<std::vector<ConditionIndex>> consequents;
  // Default set of each output variable. The list may be shorter than outputs, and an entry may
  // name no set at all; predictRow checks both.
  std::vector<int> defaults;
  int cells = 0;  // implication cells per output: the set count of output variable 0
};

std::vector<std::vector<double>> positionsOf(const std::vector<FuzzyVariable>& vars) {
  std::vector<std::vector<double>> positions;
  for (const FuzzyVariable& var : vars) {
    positions.emplace_back();
    for (const FuzzySet& set : var.getSets()) positions.back().push_back(set.position);
  }
  return positions;
}

// Copies the values out of the system so that the evaluation below uses none of the library's
// inference. At least one output variable is required, since the cell count is read from the
// first.
PlainSystem plainOf(const FuzzySystem& system) {
  PlainSystem plain;
  plain.inputs = positionsOf(system.getDB().getInputVariables());
  plain.outputs = positionsOf(system.getDB().getOutputVariables());
  for (const FuzzyRule& rule : system.getRules()) {
    plain.antecedents.push_back(rule.getInputConditions());
    plain.consequents.push_back(rule.getOutputConditions());
  }
  plain.defaults = system.getDefaultRulesConditions();
  plain.cells = static_cast<int>(plain.outputs.front().size());
  return plain;
}

// Each set peaks at its own position and falls to 0 at its neighbours; the first and last stay at
// 1 outwards. With positions 0, 5, 10 and x = 4, set 0 gets 1 - 4/5 = 0.2 and set 1 gets 4/5 =
// 0.8. Only the set's own position is tested for missing: a missing neighbour enters the slope as
// the number its marker is.
double membership(const std::vector<double>& positions, int s, double x) {
  const int n = static_cast<int>(positions.size());
  const double p = positions[static_cast<size_t>(s)];
  if (p == NA) return NA;
  // Settled before the slopes: at infinite x and p, inf - inf would make NaN instead of 1, and of
  // two sets that share position 5 both get 1 at x = 5.
  if (x == p) return 1;
  if (n == 1) return std::isnan(x) ? x : 1.0;  // a lone set is both shoulders
  // The comparison comes before the division. If the neighbour lies at p itself, a number x below
  // p also meets x <= a, so the zero width p - a is not divided by.
  const auto left = [&] {
    const double a = positions[static_cast<size_t>(s - 1)];
    return x <= a ? 0.0 : (x - a) / (p - a);
  };
  const auto right = [&] {
    const double b = positions[static_cast<size_t>(s + 1)];
    return x >= b ? 0.0 : 1 - (x - p) / (b - p);
  };
  // A NaN x fails each comparison from here on, falls through to a slope and comes out as NaN,
  // whichever set is asked for.
  if (s == n - 1) return x > p ? 1.0 : left();
  if (s == 0) return x < p ? 1.0 : right();
  return x < p ? left() : right();
}

// The minimum, except that a missing membership never wins; no membership at all is missing.
double andOf(const std::vector<double>& memberships) {
  if (memberships.empty()) return NA;
  double r = memberships[0];
  for (size_t k = 1; k < memberships.size(); ++k) {
    const double a = memberships[k];
    // The operand order decides what NaN does, because a < r is then false and m is r. A leading
    // NaN stays and a later one is passed over: {NaN, 0.4} gives NaN, {0.4, NaN} gives 0.4.
    const double m = a < r ? a : r;
    if (m >= 0) {
      r = m;
    } else {
      // Reached when the minimum is missing or NaN. Taking the larger one lets a real membership
      // replace a missing one, so 0.3 and missing give 0.3 in either order, and two missing ones
      // stay missing.
      r = a > r ? a : r;
    }
  }
  return r;
}

// A row passes three stages: a level for each rule, an activation for each output set, and the
// mean of the set positions weighted by those activations.
std::vector<double> predictRow(const PlainSystem& system, const DataFrame& data, int row) {
  std::vector<double> levels;
  for (const std::vector<ConditionIndex>& antecedent : system.antecedents) {
    std::vector<double> memberships;
    for (const ConditionIndex& c : antecedent) {
      const double x = data.at(row, c.var_idx);
      // A missing cell makes the membership missing; passed on to membership, the marker would
      // count as a very ordinary point on the axis.
      memberships.push_back(x == NA ? NA : membership(system.inputs[static_cast<size_t>(c.var_idx)], c.set_idx, x));
    }
    levels.push_back(andOf(memberships));
  }

  const size_t nb_outputs = system.outputs.size();
  // The last stage walks each output's own sets through these cells, so no output variable may
  // have more sets than variable 0.
  std::vector<std::vector<double>> activations(nb_outputs, std::vector<double>(static_cast<size_t>(system.cells), 0.0));
  // Missing here means that no rule had a level for the output. That differs from 0, where rules
  // applied without firing and the default rule takes the full share.
  std::vector<double> strongest(nb_outputs, NA);
  for (size_t r = 0; r < levels.size(); ++r) {
    for (const ConditionIndex& c : system.consequents[r]) {
      // Levels on the same set add up: rules at 0.5 and 0.25 activate it with 0.75, while the
      // strongest stays 0.5. A NaN level enters the sum but fails the next comparison, so it
      // leaves the strongest as it was.
      if (levels[r] != NA) activations[static_cast<size_t>(c.var_idx)][static_cast<size_t>(c.set_idx)] += levels[r];
      if (levels[r] > strongest[static_cast<size_t>(c.var_idx)]) strongest[static_cast<size_t>(c.var_idx)] = levels[r];
    }
  }
  // The default set gains what the strongest rule leaves over: with 0.7, it gets 0.3 more. An
  // output without any level gets no default share, and an index outside the cells is skipped.
  for (size_t o = 0; o < nb_outputs && o < system.defaults.size(); ++o) {
    const int d = system.defaults[o];
    if (strongest[o] != NA && d >= 0 && d < system.cells) activations[o][static_cast<size_t>(d)] += 1 - strongest[o];
  }

  std::vector<double> values;
  for (size_t o = 0; o < nb_outputs; ++o) {
    double weights = 0;
    double weighted = 0;
    int counted = 0;
    for (size_t s = 0; s < system.outputs[o].size(); ++s) {
      const double position = system.outputs[o][s];
      const double level = activations[o][s];
      if (position == NA || level == NA) continue;
      weights += level;
      weighted += level * position;
      ++counted;
    }
    // Positions 0 and 10 at levels 0.3 and 0.7 give 7 / 1 = 7. Only an output without a usable
    // position is missing; if the activations add up to 0, as when all rule levels are missing,
    // the value is 0, which also keeps 0 / 0 out.
    values.push_back(counted == 0 ? NA : weights == 0 ? 0 : weighted / weights);
  }
  return values;
}

// predicted[o][row]
std::vector<std::vector<double>> predictRows(const FuzzySystem& fuzzy_system, const DataFrame& data) {
  const PlainSystem system = plainOf(fuzzy_system);
  std::vector<std::vector<double>> predicted(system.outputs.size());
  for (int row = 0; row < data.nbrows(); ++row) {
    const std::vector<double> values = predictRow(system, data, row);
    for (size_t o = 0; o < values.size(); ++o) predicted[o].push_back(values[o]);
  }
  return predicted;
}

// With nothing to count, the rate is missing rather than 0 or NaN, and metricsOf then leaves it
// out of its sum.
double rate(int numerator, int denominator) {
  return denominator == 0 ? NA : static_cast<double>(numerator) / static_cast<double>(denominator);
}

// One pass over the rows collects the errors, the four counts and the distance score of an output
// variable. A row counts only if neither value is missing; NaN is not missing, so such a row is
// counted and its NaN reaches the error sums.
FuzzySystemMetrics metricsOfVariable(const std::vector<double>& predicted, const std::vector<double>& actual,
                                     double threshold) {
  double mse = 0, rrse = 0, rae = 0, score = 0, smallest = Inf;
  int tp = 0, fp = 0, tn = 0, fn = 0, compared = 0;
  for (size_t j = 0; j < predicted.size(); ++j) {
    const double p = predicted[j];
    const double a = actual[j];
    if (p == NA || a == NA) continue;
    ++compared;
    const double d = p - a;
    double sample_mse = 0, sample_rrse = 0, sample_rae = 0;
    // A NaN difference is unequal to 0 and enters this branch, which is how it gets into all three
    // errors.
    if (d != 0) {
      // Relative errors divide by the mean of both values: 1.5 against 0.5 gives 1 / 1 = 1. A mean
      // close to 0 is moved to at least 1e-9 first, so 0.5 against -0.5 gives a huge error instead
      // of a division by zero.
      double m = (p + a) * 0.5;
      if (std::fabs(m) < 1e-9) m = std::fabs(m) + 1e-9;
      const double r = d / m;
      sample_mse = d * d;
      sample_rrse = r * r;
      sample_rae = std::fabs(r);
    }
    mse += sample_mse;
    rrse += sample_rrse;
    rae += sample_rae;
    // NaN fails >=, so a NaN value counts as negative, and a NaN threshold makes each row a true
    // negative.
    const bool actual_positive = a >= threshold;
    const bool predicted_positive = p >= threshold;
    double delta = 0;
    if (actual_positive == predicted_positive) {
      (actual_positive ? tp : tn) += 1;
      // On the same side of the threshold, delta is the predicted distance from it relative to the
      // actual one: with threshold 0.5, target 1 and prediction 0.75 it is 0.25 / 0.5 = 0.5. On
      // opposite sides it stays 0.
      double den = a - threshold;
      if (std::fabs(den) < 1e-9) den = den + 1e-9;
      delta = (p - threshold) / den;
    } else {
      (actual_positive ? fn : fp) += 1;
    }
    // The curve reaches about 1 at 0.71428 and is held there; a delta of 0.5 scores (2.8 - 0.98) *
    // 0.5 = 0.91. A NaN delta fails the comparison, takes the formula and turns the score into
    // NaN, while the smallest delta below ignores it.
    score = delta >= 0.71428 ? score + 1 : score + (2.8 - 1.96 * delta) * delta;
    if (delta < smallest) smallest = delta;
  }
  FuzzySystemMetrics m;
  // Without a compared row the metrics stay as constructed; the divisions below would give 0 / 0.
  if (compared == 0) return m;
  m.sensitivity = rate(tp, tp + fn);
  m.specificity = rate(tn, tn + fp);
  m.accuracy = rate(tp + tn, tp + tn + fp + fn);
  m.ppv = rate(tp, tp + fp);
  m.mse = mse / compared;
  m.rmse = std::sqrt(m.mse);
  m.rrse = std::sqrt(rrse / compared);
  m.rae = rae / compared;
  // The score is gathered over all compared rows but divided by the actual positives only. Both
  // classes must occur among the targets, otherwise the metric is missing.
  m.distanceThreshold = (tn + fp != 0 && tp + fn != 0) ? score / (tp + fn) * 0.5 : NA;
  // The start value Inf is left when no delta was below it, as with NaN throughout, and then
  // counts as 0.
  m.distanceMinThreshold = smallest == Inf ? 0 : smallest * 0.5;
  m.TP = tp;
  m.FP = fp;
  m.TN = tn;
  m.FN = fn;
  return m;
}

FuzzySystemMetrics metricsOf(const std::vector<std::vector<double>>& predicted, const DataFrame& actual,
                             const std::vector<double>& thresholds) {
  // Pointers to members let one loop serve each group: these fields are averaged over the outputs,
  // those in the next list only summed. nb_vars is in neither, because it depends on the rules,
  // and fitnessOf fills it in.
  double FuzzySystemMetrics::*const averaged[] = {
      &FuzzySystemMetrics::sensitivity, &FuzzySystemMetrics::specificity, &FuzzySystemMetrics::accuracy,
      &FuzzySystemMetrics::ppv,         &FuzzySystemMetrics::rmse,        &FuzzySystemMetrics::rrse,
      &FuzzySystemMetrics::rae,         &FuzzySystemMetrics::mse,         &FuzzySystemMetrics::distanceThreshold,
      &FuzzySystemMetrics::distanceMinThreshold};
  double FuzzySystemMetrics::*const summed[] = {&FuzzySystemMetrics::overLearn, &FuzzySystemMetrics::TP,
                                                &FuzzySystemMetrics::FP, &FuzzySystemMetrics::TN,
                                                &FuzzySystemMetrics::FN};
  FuzzySystemMetrics total;
  const int n = actual.nbcols();
  for (int i = 0; i < n; ++i) {
    const FuzzySystemMetrics v =
        metricsOfVariable(predicted[static_cast<size_t>(i)], actual.column(i), thresholds[static_cast<size_t>(i)]);
    for (auto field : averaged)
      if (v.*field != NA) total.*field += v.*field;
    for (auto field : summed)
      if (v.*field != NA) total.*field += v.*field;
  }
  // The divisor is the number of outputs even where one had no value: a sensitivity of 0.8 and a
  // missing one average to 0.4.
  for (auto field : averaged) total.*field /= n;
  return total;
}

// A weighted mean in which larger is better. Errors are turned round by 2^-error, so 0 gives 1 and
// 1 gives 0.5; the condition count enters as its inverse, so 4 gives 0.25 and anything up to 1
// gives 1.
double weightedFitness(const FuzzySystemMetrics& w, const FuzzySystemMetrics& m) {
  const auto g = [](double error) { return std::pow(2.0, -error); };
  const auto h = [](double v) { return 1.0 / (v > 1.0 ? v : 1.0); };
  // Floating-point addition depends on its order, and the result is compared bit for bit, so
  // moving a term can break the tests without changing the formula.
  const double numerator = w.sensitivity * m.sensitivity + w.specificity * m.specificity + w.accuracy * m.accuracy +
                           w.ppv * m.ppv + w.rmse * g(m.rmse) + w.rrse * g(m.rrse) + w.rae * g(m.rae) +
                           w.mse * g(m.mse) + w.nb_vars * h(m.nb_vars);
  const double denominator = w.sensitivity + w.specificity + w.accuracy + w.ppv + w.rmse + w.rrse + w.rae + w.mse +
                             w.nb_vars;
  // Adding 0.0 turns a sum of -0.0 into 0.0 and changes no other number; the comparison would see
  // the sign.
  return (numerator + 0.0) / (denominator + 0.0);
}

// The fitness of the system as it stands, on dfin -> dfout.
double fitnessOf(const FuzzySystem& system, const DataFrame& dfin, const DataFrame& dfout,
                 const std::vector<double>& thresholds, const FuzzySystemMetrics& weights) {
  const PlainSystem plain = plainOf(system);
  // Without rules, or with a number of default rules that differs from the number of outputs, the
  // fitness is 0 and nothing is predicted.
  if (plain.antecedents.empty() || plain.defaults.size() != plain.outputs.size()) return 0.0;
  FuzzySystemMetrics metrics = metricsOf(predictRows(system, dfin), dfout, thresholds);
  // Each condition counts, so a rule that uses the same variable twice adds 2.
  double conditions = 0;
  for (const auto& antecedent : plain.antecedents) conditions += static_cast<double>(antecedent.size());
  metrics.nb_vars = conditions;
  return weightedFitness(weights, metrics);
}

// ------------------------------------------------------------------------------------ random cases

class RandomCases {
 public:
  // A fixed seed repeats the cases, but the order of draws is part of them: one draw more or less
  // changes everything after it. The standard leaves the algorithm of the distributions open, so
  // another standard library may give other cases.
  explicit RandomCases(unsigned seed) : engine_(seed) {}

  // Both ends are included, so an index range ends at size - 1.
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  double pick(const std::vector<double>& values) {
    return values[static_cast<size_t>(between(0, static_cast<int>(values.size()) - 1))];
  }

  // Mostly on a coarse grid (so that values meet positions exactly), sometimes missing or not finite.
  double position() {
    // The chances apply one after the other: 4% are missing, and 2% of the remaining 96% are not
    // finite.
    if (chance(0.04)) return NA;
    if (chance(0.02)) return pick({NaN, Inf, -Inf});
    // 5 is listed twice to make sets that share a position more frequent, which is where a slope
    // has no width.
    return pick({0, 1, 2, 2.5, 4, 5, 5, 7.5, 10});
  }
  double cell() {
    if (chance(0.10)) return NA;
    if (chance(0.05)) return NaN;
    // -0.0 equals a position at 0, and 1e-300 lies above it by almost nothing.
    if (chance(0.03)) return pick({Inf, -Inf, -0.0, 1e-300});
    // Quarter steps from -1 to 11 reach beyond the grid of positions on both sides and are exact
    // in binary.
    return between(-4, 44) * 0.25;
  }
  double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
  // A target: mostly 0 or 1, some values near a threshold, some missing or NaN.
  double target() {
    if (chance(0.08)) return NA;
    if (chance(0.04)) return NaN;
    // 0.5 plus or minus 1e-10 lies within 1e-9 of a threshold of 0.5, and 1e-12 within 1e-9 of one
    // at 0, where the distance metric shifts its denominator.
    if (chance(0.2)) return pick({0.5, 0.5 + 1e-10, 0.5 - 1e-10, -0.3, 2.0, 1e-12});
    return chance(0.4) ? 1.0 : 0.0;
  }

  DataFrame frame(int nb_rows, int nb_cols, bool targets) {
    DataFrame df(nb_rows, nb_cols);
    std::vector<std::string> names;
    for (int c = 0; c < nb_cols; ++c) {
      names.push_back("v" + std::to_string(c));
      for (int r = 0; r < nb_rows; ++r) df.at(r, c) = targets ? target() : cell();
    }
    df.colnames(names);
    return df;
  }

  // Random variables, positions (sorted as learning sets them, or as given as a description may
  // give them), rules (repeated variables, no antecedent) and default rules (missing, negative,
  // beyond the sets).
  FuzzySystem system(int nb_inputs) {
    const int input_sets = between(1, 4);
    const int nb_outputs = between(1, 2);
    const int output_sets = between(1, 4);
    FuzzyVariablesDB db(nb_inputs, input_sets, nb_outputs, output_sets);
    if (chance(0.5)) {
      Matrix<double> in(nb_inputs, input_sets), out(nb_outputs, output_sets);
      for (auto* m : {&in, &out})
        for (auto& row : m->rows())
          for (double& p : row) p = position();
      db.setPositions(in, out);
    } else {
      NamedList description;
      for (const auto* vars : {&db.getInputVariables(), &db.getOutputVariables()}) {
        for (const FuzzyVariable& var : *vars) {
          NamedList item(var.getName());
          for (const FuzzySet& set : var.getSets()) item.add(set.name, position());
          description.add(var.getName(), item);
        }
      }
      db.setPositions(description);
    }
    FuzzySystem system(db);
    const int nb_rules = between(0, 6);
    for (int r = 0; r < nb_rules; ++r) {
      std::vector<ConditionIndex> in, out;
      const int nb_in = chance(0.05) ? 0 : between(1, 3);
      for (int k = 0; k < nb_in; ++k) in.emplace_back(between(0, nb_inputs - 1), between(0, input_sets - 1));
      const int nb_out = between(1, 2);
      for (int k = 0; k < nb_out; ++k) out.emplace_back(between(0, nb_outputs - 1), between(0, output_sets - 1));
      system.addRule(in, out);
    }
    std::vector<int> defaults;
    // One time in ten the list is one entry short; with a single output it is then empty, and
    // fitnessOf would score such a system 0.
    const int nb_defaults = chance(0.1) ? nb_outputs - 1 : nb_outputs;
    for (int o = 0; o < nb_defaults; ++o) {
      // Valid indices end at output_sets - 1, so the two highest values drawn here name no set.
      // With 3 sets, these are 3 and 4.
      defaults.push_back(chance(0.1) ? (chance(0.5) ? -1 : MISSING_DATA_INT) : between(0, output_sets + 1));
    }
    system.setDefaultRulesConditions(defaults);
    return system;
  }

 private:
  std::mt19937 engine_;
};

void expectSamePredictions(const std::vector<std::vector<double>>& expected, const DataFrame& actual,
                           const std::string& where) {
  // The sizes are checked before the cells are read. A failed ASSERT leaves only this helper, and
  // the calling test goes on.
  ASSERT_EQ(actual.nbcols(), static_cast<int>(expected.size())) << where;
  for (int o = 0; o < actual.nbcols(); ++o) {
    ASSERT_EQ(actual.nbrows(), static_cast<int>(expected[static_cast<size_t>(o)].size())) << where;
    for (int row = 0; row < actual.nbrows(); ++row) {
      ASSERT_PRED_FORMAT2(sameBits, expected[static_cast<size_t>(o)][static_cast<size_t>(row)], actual.at(row, o))
          << where << ", output " << o << ", row " << row;
    }
  }
}

// ------------------------------------------------------------------------------------------- tests

TEST(FastPath, PredictionsMatchTheRowByRowDefinition) {
  RandomCases random(11);
  for (int data_case = 0; data_case < 60; ++data_case) {
    // Row counts around the block size and odd ones; sometimes an extra, unused column.
    const int nb_rows = random.pick({0, 1, 2, 3, 17, 255, 256, 257, 600});
    const int nb_inputs = random.between(1, 4);
    const DataFrame data = random.frame(nb_rows, nb_inputs + random.between(0, 1), false);
    // One cached predictor over the same data for several systems, twice each, so that columns are
    // found again, replaced (with few ways) and recomputed.
    ColumnPredictor cached(data, random.between(1, 3));
    std::vector<FuzzySystem> systems;
    // The systems are drawn before the first round, so that both rounds ask for the same five.
    for (int k = 0; k < 5; ++k) systems.push_back(random.system(nb_inputs));
    for (int round = 0; round < 2; ++round) {
      for (size_t k = 0; k < systems.size(); ++k) {
        const std::string where = "data case " + std::to_string(data_case) + ", system " + std::to_string(k);
        FuzzySystem& system = systems[k];
        const std::vector<std::vector<double>> expected = predictRows(system, data);
        expectSamePredictions(expected, system.predict(data), where + ", predict");

        // The results are read through output(o), one value per row, so they are compared before
        // predict is called for the next system.
        cached.predict(system);
        for (size_t o = 0; o < expected.size(); ++o) {
          for (int row = 0; row < nb_rows; ++row) {
            ASSERT_PRED_FORMAT2(sameBits, expected[o][static_cast<size_t>(row)],
                                cached.output(static_cast<int>(o))[row])
                << where << ", cached, output " << o << ", row " << row;
          }
        }
        // predictSample is not given the cached predictor, so one round is enough for it. It needs
        // an existing row, hence the test for an empty frame.
        if (round == 0 && nb_rows > 0) {
          std::vector<double> values;
          for (int row = 0; row < nb_rows; ++row) {
            system.predictSample(row, data, values);
            for (size_t o = 0; o < values.size(); ++o)
              ASSERT_PRED_FORMAT2(sameBits, expected[o][static_cast<size_t>(row)], values[o])
                  << where << ", predictSample, row " << row;
          }
        }
      }
    }
  }
}

TEST(FastPath, MetricsMatchTheDefinition) {
  RandomCases random(23);
  for (int data_case = 0; data_case < 40; ++data_case) {
    const int nb_rows = random.pick({1, 2, 5, 64, 257, 300});
    const int nb_outputs = random.between(1, 3);
    const DataFrame actual = random.frame(nb_rows, nb_outputs, true);
    // Built once from the targets and asked four times, so anything that one compute call left
    // behind would show in the next.
    ColumnMetricsComputer columns(actual);
    // Several prediction sets and thresholds against the same targets.
    for (int k = 0; k < 4; ++k) {
      std::vector<std::vector<double>> predicted(static_cast<size_t>(nb_outputs));
      DataFrame predicted_frame(nb_rows, nb_outputs);
      std::vector<const double*> pointers;
      for (int o = 0; o < nb_outputs; ++o) {
        for (int row = 0; row < nb_rows; ++row) {
          // Predictions like targets, opposite to them, on a grid, anywhere (so that the order of the
          // sums shows in their rounding), missing, not finite.
          const double a = actual.at(row, o);
          // A missing target is not negated, because its marker would become an ordinary number;
          // the prediction is 0.5 then.
          const double p = random.chance(0.2)   ? random.target()
                           : random.chance(0.2) ? (a == NA ? 0.5 : -a)
                           : random.chance(0.3) ? random.between(-2, 6) * 0.25
                                                : random.real(-0.5, 1.5);
          predicted[static_cast<size_t>(o)].push_back(random.chance(0.05) ? random.pick({NaN, Inf, NA}) : p);
          predicted_frame.at(row, o) = predicted[static_cast<size_t>(o)].back();
        }
        // The pointer is taken once the column is complete, since push_back may move its storage.
        // The outer vector already has its final size, so earlier pointers hold.
        pointers.push_back(predicted[static_cast<size_t>(o)].data());
      }
      std::vector<double> thresholds;
      // 0.0 and 1.0 lie exactly on the usual targets, where >= decides the class; NaN makes all
      // values negative.
      for (int o = 0; o < nb_outputs; ++o) thresholds.push_back(random.pick({0.5, 0.5, 1.0, 0.0, 0.25, NaN}));

      const std::string where = "case " + std::to_string(data_case) + "." + std::to_string(k);
      const FuzzySystemMetrics expected = metricsOf(predicted, actual, thresholds);
      expectSameMetrics(expected, columns.compute(pointers, thresholds), where + ", columns");
      expectSameMetrics(expected, FuzzySystemMetricsComputer().compute(predicted_frame, actual, thresholds),
                        where + ", computer");
    }
  }
}

// Learning measures only what the fitness reads. Whatever the weights (zero, negative zero, NaN), the
// fitness from those metrics must be the fitness from all of them, bit for bit, and so must every
// metric the fitness reads; predictions of random systems include NaN and infinities.
TEST(FastPath, MetricsTheFitnessReadsGiveTheFullFitness) {
  // A name for the failure message and the weights, most of which stay at their default.
  struct WeightCase {
    const char* name;
    FuzzySystemMetrics weights;
  };
  std::vector<WeightCase> cases;
  // Starts from a default FuzzySystemMetrics and sets only the fields given as pointers to
  // members, so each case below shows just what differs.
  const auto add = [&cases](const char* name, std::initializer_list<std::pair<double FuzzySystemMetrics::*, double>> w) {
    WeightCase c{name, FuzzySystemMetrics()};
    for (const auto& item : w) c.weights.*item.first = item.second;
    cases.push_back(c);
  };
  add("rates only", {{&FuzzySystemMetrics::sensitivity, 1.0}, {&FuzzySystemMetrics::specificity, 0.8}});
  add("rmse", {{&FuzzySystemMetrics::sensitivity, 1.0}, {&FuzzySystemMetrics::rmse, 0.5}});
  add("relative errors", {{&FuzzySystemMetrics::rrse, 0.3}, {&FuzzySystemMetrics::rae, 0.2}});
  add("mse and nb_vars", {{&FuzzySystemMetrics::mse, 1.0}, {&FuzzySystemMetrics::nb_vars, 0.1}});
  add("negative zeros", {{&FuzzySystemMetrics::accuracy, 1.0}, {&FuzzySystemMetrics::rmse, -0.0},
                         {&FuzzySystemMetrics::rae, -0.0}});
  // The weights add up to 0 here, which leaves a weighted mean nothing to divide by.
  add("all zero", {{&FuzzySystemMetrics::ppv, -0.0}});
  add("NaN weight", {{&FuzzySystemMetrics::rrse, NaN}, {&FuzzySystemMetrics::ppv, 1.0}});
  // weightedFitness has no term for distanceThreshold, so this is a weight on a metric that the
  // definition does not read.
  add("distances weighted", {{&FuzzySystemMetrics::distanceThreshold, 1.0}, {&FuzzySystemMetrics::ppv, 1.0}});

  RandomCases random(31);
  int reduced_cases = 0;
  for (int data_case = 0; data_case < 30; ++data_case) {
    const int nb_rows = random.pick({1, 3, 64, 257});
    const int nb_inputs = random.between(1, 3);
    const DataFrame inputs = random.frame(nb_rows, nb_inputs, false);
    ColumnPredictor predictor(inputs, 0);
    for (int k = 0; k < 6; ++k) {
      const FuzzySystem system = random.system(nb_inputs);
      const int nb_outputs = system.getDB().getNbOutputVars();
      const DataFrame actual = random.frame(nb_rows, nb_outputs, true);
      predictor.predict(system);
      std::vector<const double*> predicted;
      std::vector<double> thresholds;
      for (int o = 0; o < nb_outputs; ++o) {
        // These pointers lead into the predictor and are used by the compute calls below, all of
        // them before predict runs for the next system.
        predicted.push_back(predictor.output(o));
        thresholds.push_back(random.pick({0.5, 0.5, 1.0, 0.0, NaN}));
      }
      ColumnMetricsComputer computer(actual);
      FuzzySystemMetrics full = computer.compute(predicted, thresholds);
      // compute sees predictions and thresholds but no rules, so the condition count is added by
      // hand, here and to the reduced metrics.
      full.nb_vars = system.computeTotalInputVarsUsedInRules();
      for (const WeightCase& c : cases) {
        const FuzzySystemWeightedFitness fitness(c.weights);
        const MetricsNeeds needs = fitness.neededMetrics();
        if (!needs.all()) ++reduced_cases;
        FuzzySystemMetrics reduced = computer.compute(predicted, thresholds, needs);
        reduced.nb_vars = full.nb_vars;
        const std::string where =
            "case " + std::to_string(data_case) + "." + std::to_string(k) + ", weights " + c.name;
        // 0 * NaN is NaN, so a zero weight alone does not cancel a NaN metric. The two results
        // have to agree for such predictions as well.
        EXPECT_PRED_FORMAT2(sameBits, fitness.fitness(full, 0.0, 0.0), fitness.fitness(reduced, 0.0, 0.0)) << where;
        EXPECT_PRED_FORMAT2(sameBits, fitness.fitness(full, 0.25, 0.5), fitness.fitness(reduced, 0.25, 0.5))
            << where;
        // Rates and counts are compared under all weights, whereas the errors below are compared
        // only where the needs ask for them.
        for (const auto field : {&FuzzySystemMetrics::sensitivity, &FuzzySystemMetrics::specificity,
                                 &FuzzySystemMetrics::accuracy, &FuzzySystemMetrics::ppv, &FuzzySystemMetrics::TP,
                                 &FuzzySystemMetrics::FP, &FuzzySystemMetrics::TN, &FuzzySystemMetrics::FN})
          EXPECT_PRED_FORMAT2(sameBits, full.*field, reduced.*field) << where;
        if (needs.squared_errors) {
          EXPECT_PRED_FORMAT2(sameBits, full.mse, reduced.mse) << where;
          EXPECT_PRED_FORMAT2(sameBits, full.rmse, reduced.rmse) << where;
        }
        if (needs.relative_errors) {
          EXPECT_PRED_FORMAT2(sameBits, full.rrse, reduced.rrse) << where;
          EXPECT_PRED_FORMAT2(sameBits, full.rae, reduced.rae) << where;
        }
      }
    }
  }
  // There are 30 * 6 * 8 = 1440 comparisons. If hardly any had left a metric out, the test would
  // only be comparing full metrics with themselves.
  EXPECT_GT(reduced_cases, 500);
}

// Learning data: inputs with missing cells (and NaN), outputs 0/1 with missing cells.
struct LearningData {
  DataFrame dfin;
  DataFrame dfout;
};

// Takes the random source by reference, so that the caller's sequence goes on after the data.
LearningData learningData(RandomCases& random, int nb_rows, int nb_inputs, int nb_outputs, bool with_nan) {
  LearningData data{DataFrame(nb_rows, nb_inputs), DataFrame(nb_rows, nb_outputs)};
  std::vector<std::string> in_names, out_names;
  for (int c = 0; c < nb_inputs; ++c) {
    in_names.push_back("x" + std::to_string(c + 1));
    for (int r = 0; r < nb_rows; ++r) {
      double x = random.between(0, 40) * 0.25;
      if (random.chance(0.08)) x = NA;
      // The chance is drawn only if with_nan is set, so the two kinds of data differ in more than
      // the NaN cells. A NaN may also replace a cell that was just made missing.
      if (with_nan && random.chance(0.04)) x = NaN;
      data.dfin.at(r, c) = x;
    }
  }
  for (int c = 0; c < nb_outputs; ++c) {
    out_names.push_back("y" + std::to_string(c + 1));
    for (int r = 0; r < nb_rows; ++r) data.dfout.at(r, c) = random.chance(0.05) ? NA : random.between(0, 1);
  }
  data.dfin.colnames(in_names);
  data.dfout.colnames(out_names);
  return data;
}

VantrelParams learningParams(int nb_inputs, int nb_outputs, int pop_size, int nb_cooperators) {
  VantrelParams params;
  params.global_params.nb_rules = 4;
  params.global_params.nb_max_var_per_rule = 3;
  params.global_params.nb_cooperators = nb_cooperators;
  params.input_vars_params.nb_bits_pos = 4;
  params.output_vars_params.nb_bits_pos = 4;
  params.input_vars_params.evaluate_missing(nb_inputs);
  params.output_vars_params.evaluate_missing(nb_outputs);
  params.rules_params.pop_size = pop_size;
  params.rules_params.elite_size = 3;
  // Copied after the population and elite sizes are set, so that both populations get them; a
  // later change to rules_params would not reach mfs_params.
  params.mfs_params = params.rules_params;
  params.fitness_params.output_vars_defuzz_thresholds = {0.5};
  return params;
}

TEST(FastPath, FitnessOfRandomPairsMatchesTheDefinition) {
  RandomCases random(5);
  for (const bool with_nan : {false, true}) {
    const LearningData data = learningData(random, 97, 3, 2, with_nan);
    VantrelParams params = learningParams(3, 2, 10, 2);
    // learningParams gives a single threshold, while the row-by-row metrics index one for each
    // output, so the list has to be fixed for two outputs before it is read.
    params.fitness_params.fix_output_thresholds(2);
    // Every metric that the fitness reads has a weight.
    FuzzySystemMetrics& weights = params.fitness_params.metrics_weights;
    // weights refers into params, so the fitness object, the method and fitnessOf all start from
    // the same numbers.
    weights.accuracy = 0.5;
    weights.ppv = 0.25;
    weights.rmse = 0.3;
    weights.rrse = 0.2;
    weights.rae = 0.1;
    weights.mse = 0.4;
    weights.nb_vars = 0.05;

    FuzzySystem system(data.dfin.colnames(), data.dfout.colnames(), params.input_vars_params.nb_sets,
                       params.output_vars_params.nb_sets);
    FuzzySystemWeightedFitness fitness(weights);
    VantrelFitnessMethod method(system, fitness, data.dfin, data.dfout, params);
    RandomGenerator generator(3);
    Genomes rules(60, Genome(static_cast<size_t>(method.getCodec().getRulesGenomeLength())));
    Genomes mfs(6, Genome(static_cast<size_t>(method.getCodec().getMFsGenomeLength())));
    for (Genome& genome : rules) BitArrayUtils::randomize(genome, generator);
    for (Genome& genome : mfs) BitArrayUtils::randomize(genome, generator);

    int scored = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
      // mfs[0] goes with rules 0, 6, 12 and so on, so each of the six comes back after five others
      // have been used.
      const Genome& mfs_genome = mfs[i % mfs.size()];
      method.setColumnInference(true);
      const double fast = method.fitnessImpl(rules[i], mfs_genome);
      // fitnessOf reads the system as the preceding call left it, so it must follow a fitnessImpl
      // call for this same pair.
      const double expected = fitnessOf(system, data.dfin, data.dfout,
                                        params.fitness_params.output_vars_defuzz_thresholds, weights);
      method.setColumnInference(false);
      const double plain = method.fitnessImpl(rules[i], mfs_genome);
      EXPECT_PRED_FORMAT2(sameBits, expected, fast) << "pair " << i << (with_nan ? " with NaN" : "");
      EXPECT_PRED_FORMAT2(sameBits, expected, plain) << "pair " << i << (with_nan ? " with NaN" : "");
      // A pair without rules scores 0 by definition and says little about inference, so only the
      // others count towards the minimum below.
      if (!system.getRules().empty()) ++scored;
    }
    EXPECT_GT(scored, 20);  // most pairs were predicted, not refused
  }
}

struct RunCase {
  const char* name;
  int nb_outputs;
  int nb_cooperators;
  bool with_nan;
};

// Two whole runs from the same seed, one with column inference switched off, are compared after
// each generation. A fitness that differed in one bit could change a selection and let the runs
// drift apart.
TEST(FastPath, SeededRunsScoreEveryIndividualAlike) {
  const RunCase cases[] = {
      {"one output, missing cells", 1, 2, false},
      {"two outputs, three cooperators", 2, 3, false},
      {"NaN in the inputs", 1, 2, true},
  };
  for (const RunCase& c : cases) {
    RandomCases random(41);
    const LearningData data = learningData(random, 61, 3, c.nb_outputs, c.with_nan);
    const VantrelParams params = learningParams(3, c.nb_outputs, 12, c.nb_cooperators);
    // Each run needs its own generator: with a shared one, the second would start where the first
    // had stopped.
    RandomGenerator fast_generator(9), plain_generator(9);
    Vantrel fast(data.dfin, data.dfout, params, fast_generator);
    Vantrel plain(data.dfin, data.dfout, params, plain_generator);
    // Set before start, whose generation already carries fitness values; fast keeps the setting it
    // was built with.
    plain.getFitnessMethod().setColumnInference(false);

    CoevGeneration fast_generation = fast.start(fast_generator, false, 0.8);
    CoevGeneration plain_generation = plain.start(plain_generator, false, 0.8);
    // Generation 0 is the one start returned, so next runs eight times on each engine.
    for (int g = 0; g <= 8; ++g) {
      if (g > 0) {
        fast_generation = fast.getEngine().next(fast_generation);
        plain_generation = plain.getEngine().next(plain_generation);
      }
      const std::string where = std::string(c.name) + ", generation " + std::to_string(g);
      for (const auto side : {&CoevGeneration::left_gen, &CoevGeneration::right_gen}) {
        const Generation& f = fast_generation.*side;
        const Generation& p = plain_generation.*side;
        // Genomes come first, because fitness values can only be compared between equal
        // individuals. A mismatch here points to the step that produced this generation.
        ASSERT_EQ(f.individuals, p.individuals) << where;
        ASSERT_EQ(f.fitnesses.size(), p.fitnesses.size()) << where;
        for (size_t i = 0; i < f.fitnesses.size(); ++i)
          ASSERT_PRED_FORMAT2(sameBits, p.fitnesses[i], f.fitnesses[i]) << where << ", individual " << i;
      }
      ASSERT_PRED_FORMAT2(sameBits, plain_generation.fitness, fast_generation.fitness) << where;
    }
    // The best fitness and its two genomes are read from the fitness method and not from a
    // generation, so the loop above has not covered them.
    EXPECT_PRED_FORMAT2(sameBits, plain.getFitnessMethod().getBestFitness(), fast.getFitnessMethod().getBestFitness())
        << c.name;
    EXPECT_EQ(plain.getFitnessMethod().getBestLeft(), fast.getFitnessMethod().getBestLeft()) << c.name;
    EXPECT_EQ(plain.getFitnessMethod().getBestRight(), fast.getFitnessMethod().getBestRight()) << c.name;
  }
}

}  // namespace
