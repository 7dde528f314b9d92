/*
 * Checks how a fuzzy rule system turns input rows into output values, and how it is copied,
 * described, printed and loaded. Expected results come from hand-worked tables, from a plain
 * second computation, or from a round trip whose result must equal its start. Inference runs in a
 * fixed order: rule fire levels, then their sums per output set, then the strongest level per
 * output, then the default rule's share, then defuzzification. The sums and the default share go
 * into one shared matrix, so the default step has to come after the sums. Small helpers build the
 * fixed and random systems that the tests share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/matrix.h"
#include "base/named_list.h"
#include "model/fuzzy_default_rule.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_system.h"
#include "model/fuzzy_variables_db.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::messageOf;

// The missing marker must equal itself, because the tests compare with == and !=. NaN never equals
// itself, so the two cases are kept apart and give different results.
const double NA = MISSING_DATA_DOUBLE;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// For set positions each inner list is one variable and each column one set: {{0, 5, 10}} is a
// single variable with three sets.
Matrix<double> matrix(const std::vector<std::vector<double>>& rows) {
  Matrix<double> m;
  m.rows() = rows;
  return m;
}

// The width comes from the names and not from the rows, so an empty row list still gives a frame
// with named columns. Each row needs at least as many values as there are names, since rows[i][j]
// is not checked.
DataFrame frame(const std::vector<std::string>& names, const std::vector<std::vector<double>>& rows) {
  DataFrame df(static_cast<int>(rows.size()), static_cast<int>(names.size()));
  df.colnames(names);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < names.size(); ++j) df.at(static_cast<int>(i), static_cast<int>(j)) = rows[i][j];
  return df;
}

// Comparing bytes lets a NaN match an identical NaN and tells 0.0 from -0.0; == does neither.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Accepts any NaN where NaN is expected. Other values must be exactly equal with no tolerance, so
// the tables need numbers that the computation reaches without rounding differences.
void expectSameValue(double expected, double actual) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << actual;
  else
    EXPECT_EQ(expected, actual);
}

// The shape is asserted first because a fatal failure leaves this helper at once, before the loops
// could read cells that the other frame does not have.
void expectIdenticalFrames(const DataFrame& expected, const DataFrame& actual) {
  ASSERT_EQ(expected.nbrows(), actual.nbrows());
  ASSERT_EQ(expected.nbcols(), actual.nbcols());
  EXPECT_EQ(expected.colnames(), actual.colnames());
  for (int j = 0; j < expected.nbcols(); ++j)
    for (int i = 0; i < expected.nbrows(); ++i)
      EXPECT_TRUE(sameBits(expected.at(i, j), actual.at(i, j)))
          << "row " << i << " col " << j << ": " << expected.at(i, j) << " vs " << actual.at(i, j);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One input x with sets at (0, 5, 10), one output y with sets at (0, 50, 100),
// IF x IS x.3 THEN y SHOULD BE y.3, ELSE y SHOULD BE y.1.
FuzzySystem exampleSystem() {
  FuzzySystem system({"x"}, {"y"}, 3, 3);
  system.setVariablesSetPositions(matrix({{0, 5, 10}}), matrix({{0, 50, 100}}));
  // Conditions are zero-based {variable, set} pairs while set names count from 1, so {0, 2} means
  // x.3 on the input side and y.3 on the output side.
  system.addRule(FuzzyRule(system.getDB(), {{0, 2}}, {{0, 2}}, false));
  system.setDefaultRulesConditions({0});
  return system;
}

// Set names count from 1, as the system's own default names do. Without that, the hand-built
// description would not equal the one from describe().
NamedList setsOf(const std::string& var, const std::vector<double>& positions) {
  NamedList list(var);
  for (size_t i = 0; i < positions.size(); ++i) list.add(var + "." + std::to_string(i + 1), positions[i]);
  return list;
}

// Builds by hand what describe() must return for exampleSystem(). A rule condition is a list
// holding the set name and its position again, such as x.3 with 10, while a default rule is just
// the set name. The load tests edit copies of it through at(0), so they rely on the order of
// insertion.
NamedList exampleDescription() {
  NamedList input, output, variables;
  input.add("x", setsOf("x", {0, 5, 10}));
  output.add("y", setsOf("y", {0, 50, 100}));
  variables.add("input", input);
  variables.add("output", output);
  NamedList antecedents, consequents, rule, rules, defaults, description;
  NamedList x("x");
  x.add("x.3", 10.0);
  antecedents.add("x", x);
  NamedList y("y");
  y.add("y.3", 100.0);
  consequents.add("y", y);
  rule.add("antecedents", antecedents);
  rule.add("consequents", consequents);
  rules.add("rule1", rule);
  defaults.add("y", "y.1");
  description.add("variables", variables);
  description.add("rules", rules);
  description.add("default_rules", defaults);
  return description;
}

// The inference written out plainly, level vectors and all, to check that the buffered one gives
// bit-identical results.
std::vector<double> referencePrediction(const FuzzySystem& system, const std::vector<double>& x) {
  const FuzzyVariablesDB& db = system.getDB();
  const int nb_out = db.getNbOutputVars();
  // The set count of the first output serves for all outputs. That holds because the constructor
  // takes a single set count for the output side.
  const int nb_sets = db.getOutputVariable(0).getNbSets();
  std::vector<double> levels;
  for (const FuzzyRule& rule : system.getRules()) {
    std::vector<double> memberships;
    for (const ConditionIndex& c : rule.getInputConditions())
      memberships.push_back(FuzzyRule::evaluateInputConditionFireLevel(db, c, x[static_cast<size_t>(c.var_idx)]));
    levels.push_back(FuzzyRule::combineFireLevels(memberships));
  }
  std::vector<std::vector<double>> implications(static_cast<size_t>(nb_out), std::vector<double>(nb_sets, 0.0));
  // Starting from the missing marker keeps two cases apart. An output that no rule reached stays
  // missing and gets no default share, while one whose strongest rule is 0 gets the full share of
  // 1 - 0. This needs the marker to be lower than any real level.
  std::vector<double> max_levels(static_cast<size_t>(nb_out), NA);
  for (size_t r = 0; r < levels.size(); ++r)
    for (const ConditionIndex& c : system.getRules()[r].getOutputConditions()) {
      // A missing level adds nothing, but a NaN level passes the != test and turns the sum into
      // NaN.
      if (levels[r] != NA) implications[c.var_idx][c.set_idx] += levels[r];
      // Comparisons with NaN are false, so a NaN level does not raise the maximum. If it is the
      // output's only level, the maximum stays missing and no default share is added.
      if (levels[r] > max_levels[c.var_idx]) max_levels[c.var_idx] = levels[r];
    }
  std::vector<double> values;
  for (int o = 0; o < nb_out; ++o) {
    // The default index is used without a range check, so this function only suits systems whose
    // defaults are valid set indices, as those from randomSystem() are.
    if (max_levels[o] != NA) implications[o][system.getDefaultRulesConditions()[o]] += 1 - max_levels[o];
    values.push_back(db.getOutputVariable(o).defuzz(std::vector<double>(implications[o].begin(),
                                                                        implications[o].begin() + nb_sets)));
  }
  return values;
}

// Three inputs with four sets, two outputs with three sets, random positions and rules.
FuzzySystem randomSystem(std::mt19937& gen) {
  // The range -1 to 3 goes past both ends on purpose: inputs have variables 0 to 2 and sets 0 to
  // 3, outputs have variables 0 and 1 and sets 0 to 2. Many drawn conditions therefore name
  // something that does not exist.
  std::uniform_int_distribution<int> index(-1, 3);
  std::uniform_int_distribution<int> count(1, 4);
  std::uniform_real_distribution<double> position(-10, 10);
  FuzzySystem system({"a", "b", "c"}, {"y", "z"}, 4, 3);
  Matrix<double> in(3, 4), out(2, 3);
  // Rounding to quarters leaves at most two decimals: 3.3 becomes 13.2, then 13, then 3.25. The
  // round trip through text needs this to get the same bits back.
  for (auto& row : in.rows())
    for (double& p : row) p = std::round(position(gen) * 4) / 4;  // exact in the text form too
  for (auto& row : out.rows())
    for (double& p : row) p = std::round(position(gen) * 4) / 4;
  system.setVariablesSetPositions(in, out);
  system.resetRules(12);
  for (int r = 0; r < 12; ++r) {
    std::vector<ConditionIndex> cin, cout;
    for (int k = count(gen); k > 0; --k) cin.emplace_back(index(gen), index(gen));
    for (int k = count(gen); k > 0; --k) cout.emplace_back(index(gen), index(gen));
    // At least one condition is drawn per side, yet the rule may keep fewer than it was given,
    // hence the check for empty sides before adding. A system can so end up with fewer than twelve
    // rules.
    const FuzzyRule rule(system.getDB(), cin, cout, true);
    if (!rule.getInputConditions().empty() && !rule.getOutputConditions().empty()) system.addRule(rule);
  }
  // Adding 1 gives 0 to 4, so no default is negative and each output has one, which load() insists
  // on. With three sets, 3 and 4 are out of range and become 0.
  system.setDefaultRulesConditions({index(gen) + 1, index(gen) + 1});
  return system;
}

// About one cell in twenty is missing and one in twenty is NaN. The other values reach from -12 to
// 12, wider than the positions at -10 to 10, so the flat outer parts of the first and last sets
// are hit as well.
DataFrame randomData(std::mt19937& gen, int nb_rows) {
  std::uniform_real_distribution<double> value(-12, 12);
  std::uniform_int_distribution<int> special(0, 19);
  DataFrame data(nb_rows, 3);
  data.colnames({"a", "b", "c"});
  for (int i = 0; i < nb_rows; ++i)
    for (int j = 0; j < 3; ++j) {
      const int s = special(gen);
      data.at(i, j) = s == 0 ? NA : s == 1 ? NaN : value(gen);
    }
  return data;
}

}  // namespace

// Runs each step by hand on the example system, then checks that predictSample() and predict()
// agree. For x = 7.5 the level of x.3 is (7.5 - 5) / (10 - 5) = 0.5, so y.3 gets 0.5, the default
// y.1 gets 1 - 0.5, and the result is (0.5 * 0 + 0.5 * 100) / 1 = 50. A missing x leaves all
// weights at 0, which gives 0, while NaN carries through to the result.
TEST(FuzzySystemInferenceTest, WorkedExampleRowByRow) {
  struct Case {
    double x;
    double level;
    std::vector<double> implications;
    double prediction;
  };
  const std::vector<Case> cases = {
      {7.5, 0.5, {0.5, 0, 0.5}, 50},
      {10, 1, {0, 0, 1}, 100},
      {2, 0, {1, 0, 0}, 0},
      {NA, NA, {0, 0, 0}, 0},
      {NaN, NaN, {0, 0, NaN}, NaN},
  };
  FuzzySystem system = exampleSystem();
  std::vector<std::vector<double>> rows;
  for (const Case& c : cases) rows.push_back({c.x});
  const DataFrame data = frame({"x"}, rows);

  std::vector<double> levels, max_levels, values;
  // The matrix is sized by the caller, one row per output and one column per set, whereas the
  // vectors start empty and get their size from the calls.
  Matrix<double> implications(1, 3);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("x=" + std::to_string(c.x));
    system.computeRulesFireLevels(static_cast<int>(i), data, levels);
    ASSERT_EQ(1u, levels.size());
    expectSameValue(c.level, levels[0]);
    // The matrix is reused from row to row, so this call has to clear it first. Otherwise the 0.5
    // left in y.1 by x = 7.5 would still be there for x = 10, where 0 is expected.
    system.computeRulesImplications(levels, implications);
    system.computeOutputVarsMaxFireLevels(levels, max_levels);
    // Adds to the matrix instead of refilling it, and needs the maximum levels computed just
    // before.
    system.addDefaultRulesImplications(system.getDefaultRulesConditions(), max_levels, implications);
    for (int s = 0; s < 3; ++s) expectSameValue(c.implications[static_cast<size_t>(s)], implications(0, s));
    system.defuzzify(implications, values);
    ASSERT_EQ(1u, values.size());
    expectSameValue(c.prediction, values[0]);
    system.predictSample(static_cast<int>(i), data, values);
    expectSameValue(c.prediction, values[0]);
  }
  const DataFrame predicted = system.predict(data);
  EXPECT_EQ(std::vector<std::string>{"y"}, predicted.colnames());
  for (size_t i = 0; i < cases.size(); ++i) expectSameValue(cases[i].prediction, predicted.at(static_cast<int>(i), 0));
}

// Two rules support the same set y.2 with levels 0.6 and 0.7. Their sum is 1.3, but the default
// share is taken from the larger one alone: 1 - 0.7 = 0.3. It lands in y.1 because no default was
// set here and a new system starts with set 0.
TEST(FuzzySystemInferenceTest, ActivationsAreSummedAndTheDefaultTakesTheRestOfTheStrongest) {
  FuzzySystem system({"a", "b"}, {"y"}, 2, 3);
  system.setVariablesSetPositions(matrix({{0, 10}, {0, 10}}), matrix({{0, 50, 100}}));
  system.addRule(FuzzyRule(system.getDB(), {{0, 1}}, {{0, 1}}, false));
  system.addRule(FuzzyRule(system.getDB(), {{1, 1}}, {{0, 1}}, false));
  const std::vector<double> levels = system.computeRulesFireLevels(std::vector<double>{6, 7});
  ASSERT_EQ(2u, levels.size());
  EXPECT_DOUBLE_EQ(0.6, levels[0]);
  EXPECT_DOUBLE_EQ(0.7, levels[1]);
  Matrix<double> implications(1, 3);
  std::vector<double> max_levels;
  system.computeRulesImplications(levels, implications);
  system.computeOutputVarsMaxFireLevels(levels, max_levels);
  system.addDefaultRulesImplications(system.getDefaultRulesConditions(), max_levels, implications);
  EXPECT_DOUBLE_EQ(0.3, implications(0, 0));
  EXPECT_DOUBLE_EQ(1.3, implications(0, 1));  // no clipping to 1
  EXPECT_EQ(0.0, implications(0, 2));
}

TEST(FuzzySystemInferenceTest, ARuleWithTwoOutputsFeedsBoth) {
  FuzzySystem system({"x"}, {"y", "z"}, 3, 3);
  system.setVariablesSetPositions(matrix({{0, 5, 10}}), matrix({{0, 50, 100}, {0, 1, 2}}));
  // One rule with two consequents: y.2 at position 50 and z.3 at position 2. Its level counts in
  // full for each output and is not split between them.
  system.addRule(FuzzyRule(system.getDB(), {{0, 2}}, {{0, 1}, {1, 2}}, false));
  system.setDefaultRulesConditions({0, 0});
  std::vector<double> max_levels;
  system.computeOutputVarsMaxFireLevels({0.5}, max_levels);
  EXPECT_EQ((std::vector<double>{0.5, 0.5}), max_levels);
  const DataFrame predicted = system.predict(frame({"x"}, {{7.5}}));
  EXPECT_DOUBLE_EQ(25.0, predicted.at(0, 0));  // (0.5 * 0 + 0.5 * 50) / 1
  EXPECT_DOUBLE_EQ(1.0, predicted.at(0, 1));   // (0.5 * 0 + 0.5 * 2) / 1
  EXPECT_EQ((std::vector<int>{0, 1}), system.getUsedOutputVariables());
}

// With no rules nothing reads the input, so even NaN and missing rows give 0: all weights are 0
// and no default share is added. A system without positions gives the missing marker instead,
// since there is nothing to average. A frame with no rows still yields the output column names.
TEST(FuzzySystemInferenceTest, SystemsWithoutRules) {
  FuzzySystem positioned({"x"}, {"y", "z"}, 2, 2);
  positioned.setVariablesSetPositions(matrix({{0, 1}}), matrix({{3, 4}, {5, 6}}));
  const DataFrame data = frame({"x"}, {{0.5}, {NaN}, {NA}});
  const DataFrame zeros = positioned.predict(data);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(0.0, zeros.at(i, j));

  FuzzySystem fresh({"x"}, {"y"}, 2, 2);
  EXPECT_EQ(NA, fresh.predict(data).at(1, 0));

  const DataFrame empty = positioned.predict(frame({"x"}, {}));
  EXPECT_EQ(0, empty.nbrows());
  EXPECT_EQ((std::vector<std::string>{"y", "z"}), empty.colnames());
}

TEST(FuzzySystemInferenceTest, DefaultRuleSettings) {
  FuzzySystem system(1, 2, 2, 3);
  EXPECT_EQ((std::vector<int>{0, 0}), system.getDefaultRulesConditions());
  // Each output has sets 0 to 2, so 5 here and 3 below are past the end and turn into 0. A
  // negative index is kept as it is.
  system.setDefaultRulesConditions({5, 1});
  EXPECT_EQ((std::vector<int>{0, 1}), system.getDefaultRulesConditions());
  system.setDefaultRulesConditions({-1, 3});
  EXPECT_EQ((std::vector<int>{-1, 0}), system.getDefaultRulesConditions());

  // Setting a single default rule replaces the whole list: output 0, which held -1 until now,
  // becomes missing. An empty list clears both.
  system.setDefaultRule(FuzzyDefaultRule(system.getDB(), ConditionIndex(1, 2)));
  EXPECT_EQ((std::vector<int>{MISSING_DATA_INT, 2}), system.getDefaultRulesConditions());
  system.setDefaultRules({});
  EXPECT_EQ((std::vector<int>{MISSING_DATA_INT, MISSING_DATA_INT}), system.getDefaultRulesConditions());

  system.setDefaultRulesConditions({2, 1});
  const std::vector<FuzzyDefaultRule> fetched = system.fetchDefaultRules();
  ASSERT_EQ(2u, fetched.size());
  EXPECT_EQ(ConditionIndex(0, 2), fetched[0].getCondition());
  EXPECT_EQ(ConditionIndex(1, 1), fetched[1].getCondition());
  EXPECT_EQ(&system.getDB(), &fetched[1].getDB());
}

// Without a default, x = 7.5 leaves only 0.5 on y.3, so the mean is 0.5 * 100 / 0.5 = 100 and not
// the 50 of the example. At x = 2 the rule is at 0 too, all weights are 0 and the result is 0.
TEST(FuzzySystemInferenceTest, MissingOrNegativeDefaultsGiveNoDefaultShare) {
  for (const int default_set : {-1, -7, MISSING_DATA_INT}) {
    FuzzySystem system = exampleSystem();
    system.setDefaultRulesConditions({default_set});
    const DataFrame predicted = system.predict(frame({"x"}, {{7.5}, {2}}));
    EXPECT_DOUBLE_EQ(100.0, predicted.at(0, 0)) << default_set;  // only the rule's set
    EXPECT_EQ(0.0, predicted.at(1, 0)) << default_set;           // nothing at all
  }
}

// Requires equal bits, not just close values. Floating-point sums depend on their order, so
// inference must keep adding levels in rule order with the default share last; a reordering that
// is harmless in theory can fail here. The fixed seed makes a failure repeatable.
TEST(FuzzySystemInferenceTest, BufferedInferenceIsBitIdenticalToThePlainOne) {
  std::mt19937 gen(20240601);
  for (int trial = 0; trial < 20; ++trial) {
    FuzzySystem system = randomSystem(gen);
    const DataFrame data = randomData(gen, 30);
    const DataFrame predicted = system.predict(data);
    for (int i = 0; i < data.nbrows(); ++i) {
      const std::vector<double> expected = referencePrediction(system, data.fetchRow(i));
      for (int o = 0; o < 2; ++o)
        EXPECT_TRUE(sameBits(expected[static_cast<size_t>(o)], predicted.at(i, o)))
            << "trial " << trial << " row " << i << ": " << expected[static_cast<size_t>(o)] << " vs "
            << predicted.at(i, o);
    }
  }
}

// Too few columns is a runtime_error, a row index past the end is an out_of_range, and surplus
// columns are accepted.
TEST(FuzzySystemInferenceTest, PredictionReadsOnlyTheDataItHas) {
  FuzzySystem system(2, 2, 1, 2);
  const DataFrame narrow = frame({"in_1"}, {{1}});
  EXPECT_EQ("in FuzzySystem::predict, the data has 1 columns but the system has 2 input variables",
            messageOf<std::runtime_error>([&] { system.predict(narrow); }));
  std::vector<double> values;
  EXPECT_THROW(system.predictSample(0, narrow, values), std::runtime_error);
  const DataFrame wide = frame({"in_1", "in_2", "extra"}, {{1, 2, 3}});
  EXPECT_THROW(system.predictSample(1, wide, values), std::out_of_range);
  EXPECT_NO_THROW(system.predictSample(0, wide, values));
}

TEST(FuzzySystemInferenceTest, SmartPredictTakesInputsByName) {
  FuzzySystem system({"x1", "x2"}, {"y"}, 3, 3);
  system.setVariablesSetPositions(matrix({{0, 5, 10}, {0, 1, 2}}), matrix({{0, 50, 100}}));
  system.addRule(FuzzyRule(system.getDB(), {{0, 2}, {1, 1}}, {{0, 2}}, false));
  const DataFrame ordered = frame({"x1", "x2"}, {{7.5, 1}, {10, 0.5}, {3, NA}});
  // Same rows as above with the inputs swapped and an output column of -1 put in front. The
  // predictions only match if x1 and x2 are found by name and y is ignored.
  const DataFrame shuffled = frame({"y", "x2", "x1"}, {{-1, 1, 7.5}, {-1, 0.5, 10}, {-1, NA, 3}});
  expectIdenticalFrames(system.predict(ordered), system.smartPredict(shuffled));

  EXPECT_TRUE(contains(messageOf<std::runtime_error>([&] { system.smartPredict(frame({"x1"}, {{1}})); }),
                       "column name x2 can not be found in the data frame"));
}

TEST(FuzzySystemInferenceTest, RuleStatistics) {
  FuzzySystem system(4, 2, 2, 2);
  system.addRule(FuzzyRule(system.getDB(), {{3, 0}, {1, 1}}, {{1, 0}}, false));
  system.addRule(FuzzyRule(system.getDB(), {{1, 0}}, {{1, 1}}, false));
  system.addRule(FuzzyRule(system.getDB(), {{0, 0}, {1, 1}, {3, 1}}, {{1, 0}}, false));
  // Counts conditions and not distinct variables: 2 + 1 + 3 = 6, though only three inputs occur.
  EXPECT_EQ(6, system.computeTotalInputVarsUsedInRules());
  // Starts with the wrong size on purpose; the call must resize it to one flag per input.
  std::vector<bool> usage{true};
  EXPECT_EQ(6, system.fetchInputVariablesUsage(usage));
  EXPECT_EQ((std::vector<bool>{true, true, false, true}), usage);
  EXPECT_EQ((std::vector<int>{0, 1, 3}), system.getUsedInputVariables());
  EXPECT_EQ((std::vector<int>{1}), system.getUsedOutputVariables());

  system.resetRules(0);
  EXPECT_EQ(0, system.computeTotalInputVarsUsedInRules());
  EXPECT_TRUE(system.getUsedInputVariables().empty());
}

TEST(FuzzySystemTest, ConstructionNeedsInputsAndOutputs) {
  EXPECT_EQ("in FuzzySystem::FuzzySystem, a fuzzy system needs at least one output variable",
            messageOf<std::runtime_error>([] { FuzzySystem(2, 2, 0, 2); }));
  EXPECT_EQ("in FuzzySystem::FuzzySystem, a fuzzy system needs at least one input variable",
            messageOf<std::runtime_error>([] { FuzzySystem(std::vector<std::string>{}, {"y"}, 2, 2); }));
  // The counts differ so that swapped arguments would show: two inputs with three sets each, one
  // output with four.
  const FuzzySystem system(2, 3, 1, 4);
  EXPECT_EQ("in_2", system.getDB().getInputVariable(1).getName());
  EXPECT_EQ(4, system.getDB().getOutputVariable(0).getNbSets());
  EXPECT_TRUE(system.getRules().empty());
}

// A rule refers to a variables database that it does not own. The system must therefore point its
// rules at its own database whenever rules are added or the system is copied or moved, or they
// would be left referring to a destroyed object. The addresses are compared to prove it, and then
// the predictions.
TEST(FuzzySystemTest, RulesAlwaysReferToTheSystemsOwnDatabase) {
  FuzzySystem system = exampleSystem();
  // A rule built over another database of the same layout is re-seated when added.
  const FuzzyVariablesDB other(1, 3, 1, 3);
  system.addRule(FuzzyRule(other, {{0, 1}}, {{0, 1}}, false));
  system.setRules(system.getRules());  // self-assignment keeps the rules
  ASSERT_EQ(2u, system.getRules().size());
  for (const FuzzyRule& rule : system.getRules()) EXPECT_EQ(&system.getDB(), &rule.getDB());

  // The system has one input and three output sets, so input 1 and output set 3 do not exist. The
  // failed additions must leave the rule list as it was, still with two rules.
  EXPECT_THROW(system.addRule(FuzzyRule(other, {{1, 0}}, {{0, 0}}, false)), std::out_of_range);
  EXPECT_THROW(system.addRule(FuzzyRule(other, {{0, 0}}, {{0, 3}}, false)), std::out_of_range);
  EXPECT_EQ(2u, system.getRules().size());

  const DataFrame data = frame({"x"}, {{7.5}, {4}, {NaN}});
  const DataFrame expected = system.predict(data);

  // Kept on the heap so that it can be destroyed before its copies are used. The four others cover
  // copy and move, each by construction and by assignment.
  auto original = std::make_unique<FuzzySystem>(system);
  FuzzySystem copied(*original);
  FuzzySystem assigned = exampleSystem();
  assigned = *original;
  FuzzySystem to_move(*original);
  FuzzySystem moved(std::move(to_move));
  FuzzySystem move_assigned = exampleSystem();
  move_assigned = FuzzySystem(*original);
  // Change, then destroy, the source: the copies must neither see nor need it.
  original->setVariablesSetPositions(matrix({{1, 2, 3}}), matrix({{1, 2, 3}}));
  original.reset();
  for (FuzzySystem* s : {&copied, &assigned, &moved, &move_assigned}) {
    for (const FuzzyRule& rule : s->getRules()) EXPECT_EQ(&s->getDB(), &rule.getDB());
    expectIdenticalFrames(expected, s->predict(data));
  }
}

TEST(FuzzySystemDescriptionTest, DescribeAndPrint) {
  const FuzzySystem system = exampleSystem();
  const NamedList description = system.describe();
  EXPECT_EQ(exampleDescription(), description);

  std::ostringstream out;
  out << system;
  EXPECT_EQ(
      "FuzzySystem:\n#Fuzzy Variables:\n## input variables:\n"
      "\"x\":{\n  \"x.1\":0.0,\n  \"x.2\":5.0,\n  \"x.3\":10.0\n}\n\n"
      "## output variables:\n"
      "\"y\":{\n  \"y.1\":0.0,\n  \"y.2\":50.0,\n  \"y.3\":100.0\n}\n\n"
      "## rules:\nIF \"x\" IS x.3 THEN \"y\" SHOULD BE y.3\n"
      "## default rules:\nELSE \"y\" SHOULD BE y.1\n",
      out.str());

  // "ELSE " comes once, before the first default rule, or alone when there is none.
  NamedList two = description;
  // There is no variable z in the description. Printing works on the description alone and does
  // not look names up.
  two.fetch("default_rules").add("z", "z.2");
  std::ostringstream out_two;
  FuzzySystem::printDescription(out_two, two);
  EXPECT_TRUE(contains(out_two.str(), "## default rules:\nELSE \"y\" SHOULD BE y.1\n\"z\" SHOULD BE z.2\n"));
  NamedList none = description;
  none.fetch("default_rules") = NamedList("default_rules");
  std::ostringstream out_none;
  FuzzySystem::printDescription(out_none, none);
  const std::string text = out_none.str();
  // The compared ending is 23 characters long, 18 for the heading with its line break and 5 for
  // "ELSE ", so nothing may follow it.
  EXPECT_EQ("## default rules:\nELSE ", text.substr(text.size() - 23));

  NamedList list_default = description;
  list_default.fetch("default_rules").at(0) = NamedList("y");
  std::ostringstream ignored;
  EXPECT_EQ("not a scalar!",
            messageOf<std::runtime_error>([&] { FuzzySystem::printDescription(ignored, list_default); }));
}

TEST(FuzzySystemDescriptionTest, LoadTheExample) {
  FuzzySystem system = FuzzySystem::load(exampleDescription());
  EXPECT_DOUBLE_EQ(50.0, system.predict(frame({"x"}, {{7.5}})).at(0, 0));
  EXPECT_EQ(exampleDescription(), system.describe());
  for (const FuzzyRule& rule : system.getRules()) EXPECT_EQ(&system.getDB(), &rule.getDB());

  // Conditions as strings, rules named freely.
  NamedList strings = exampleDescription();
  NamedList& rule = strings.fetch("rules").at(0);
  rule.set_name("anything");
  // A condition may also be given as a bare set name. describe() writes it back as a list with the
  // position and calls the rule rule1 again, so the result equals the standard description.
  rule.fetch("antecedents").at(0) = NamedList("x", Scalar("x.3"));
  rule.fetch("consequents").at(0) = NamedList("y", Scalar("y.3"));
  EXPECT_EQ(exampleDescription(), FuzzySystem::load(strings).describe());

  // Positions stay in the order given.
  NamedList unsorted = exampleDescription();
  NamedList& x = unsorted.fetch("variables").fetch("input").fetch("x");
  // Swaps the outer positions so that they fall from 10 to 0. Loading must not sort them, as that
  // would tie the names to other positions.
  x.at(0) = NamedList("x.1", Scalar(10.0));
  x.at(2) = NamedList("x.3", Scalar(0.0));
  const FuzzySystem loaded = FuzzySystem::load(unsorted);
  EXPECT_EQ(10.0, loaded.getDB().getInputVariable(0).getSet(0).position);
  EXPECT_EQ(0.0, loaded.getDB().getInputVariable(0).getSet(2).position);
}

// Each case breaks one thing in a fresh copy of the valid example, so the expected message can
// only come from that change. Messages are matched in part, because the full text may hold more.
TEST(FuzzySystemDescriptionTest, LoadErrors) {
  struct Case {
    std::string what;
    NamedList description;
    std::string message;  // contained in the error text
  };
  std::vector<Case> cases;
  {
    NamedList d = exampleDescription();
    // The variable x exists, but only as an input; consequents are looked up among the outputs.
    d.fetch("rules").at(0).fetch("consequents").at(0) = NamedList("x", Scalar("x.1"));
    cases.push_back({"input variable as consequent", d, "in FuzzyRule::, unknown key: x"});
  }
  {
    NamedList d = exampleDescription();
    d.fetch("rules").at(0).fetch("antecedents").at(0) = NamedList("x", Scalar("x.9"));
    cases.push_back({"unknown set", d, "in FuzzyRule::, unknown key: x.9"});
  }
  {
    NamedList d = exampleDescription();
    d.fetch("default_rules").at(0) = NamedList("x", Scalar("x.1"));
    // This text comes from the standard library's failed map lookup and not from the project, so
    // changing that lookup changes the message.
    cases.push_back({"input variable as default", d, "map::at"});
  }
  {
    NamedList d = exampleDescription();
    d.fetch("default_rules").at(0) = NamedList("y");
    cases.push_back({"default rule as list", d, "not a scalar!"});
  }
  {
    NamedList d = exampleDescription();
    NamedList no_antecedents;
    no_antecedents.add("antecedents", NamedList());
    // Borrows valid consequents so that the empty antecedents are the only fault. The message has
    // to name this second rule and not the intact first one.
    no_antecedents.add("consequents", d.fetch("rules").at(0).fetch("consequents"));
    d.fetch("rules").add("second", no_antecedents);
    cases.push_back({"empty antecedents", d, "in FuzzySystem::load, rule without antecedents: second"});
  }
  {
    NamedList d = exampleDescription();
    d.fetch("default_rules") = NamedList("default_rules");
    cases.push_back({"no default rules", d, "in FuzzySystem::load, no default rule for output variable: y"});
  }
  {
    NamedList d = exampleDescription();
    d.fetch("variables").fetch("output").add("z", setsOf("z", {1, 2, 3}));
    cases.push_back({"an output without default", d, "in FuzzySystem::load, no default rule for output variable: z"});
  }
  {
    NamedList d = exampleDescription();
    d.fetch("variables").fetch("output") = NamedList("output");
    // Defaults and rules are emptied along with the outputs; otherwise their references to y could
    // fail first with another message.
    d.fetch("default_rules") = NamedList("default_rules");
    d.fetch("rules") = NamedList("rules");
    cases.push_back({"no outputs", d, "a fuzzy system needs at least one output variable"});
  }
  const NamedList example = exampleDescription();
  // Leaves out one section at a time by copying the other two.
  for (const char* key : {"variables", "rules", "default_rules"}) {
    NamedList d;
    for (const NamedList& child : example.children())
      if (child.name() != key) d.add(child.name(), child);
    cases.push_back({key, d, std::string("name not found in list: ") + key});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      FuzzySystem::load(c.description);
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_TRUE(contains(e.what(), c.message)) << e.what();
    }
  }
}

// Loading a description must rebuild the same system, shown by an equal second description and by
// predictions with equal bits. It depends on randomSystem() giving each output a default, since
// load() rejects an output without one.
TEST(FuzzySystemDescriptionTest, RoundTripsGiveEqualDescriptionsAndIdenticalPredictions) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 10; ++trial) {
    FuzzySystem system = randomSystem(gen);
    const DataFrame data = randomData(gen, 25);
    const NamedList description = system.describe();
    const DataFrame expected = system.predict(data);

    FuzzySystem loaded = FuzzySystem::load(description);
    EXPECT_EQ(description, loaded.describe());
    expectIdenticalFrames(expected, loaded.predict(data));

    // Through the text form too: every position here is exact in six decimals.
    FuzzySystem reread = FuzzySystem::load(NamedList::parse(description.to_string()));
    EXPECT_EQ(description, reread.describe());
    expectIdenticalFrames(expected, reread.predict(data));
  }
}
