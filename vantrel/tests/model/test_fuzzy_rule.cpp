/*
 * Checks fuzzy rules, which join input conditions by AND and point to output conditions, both held
 * as variable and set index pairs into a shared database. To fire a rule, each input value is
 * turned into a membership level and the levels are folded to their minimum, with missing levels
 * passed over. Rules also travel through named lists, in a form with set names only or one with
 * set positions, and loading accepts both. Index checks happen on construction only when asked
 * for; otherwise a bad index surfaces when the rule is evaluated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/matrix.h"
#include "base/named_list.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_variables_db.h"

using namespace vantrel;

namespace {

const double NA = MISSING_DATA_DOUBLE;
const double NaN = std::numeric_limits<double>::quiet_NaN();

using Conditions = std::vector<ConditionIndex>;

Matrix<double> matrix(const std::vector<std::vector<double>>& rows) {
  Matrix<double> m;
  m.rows() = rows;
  return m;
}

// Three inputs with sets at (0, 5, 10), two outputs with sets at (0, 50, 100).
class FuzzyRuleTest : public ::testing::Test {
 protected:
  // Positions at equal steps make the levels easy to work out: on an input, 7.5 lies halfway
  // between the sets at 5 and 10 and belongs 0.5 to each.
  FuzzyRuleTest() : db(3, 3, 2, 3) {
    db.setPositions(matrix({{0, 5, 10}, {0, 5, 10}, {0, 5, 10}}), matrix({{0, 50, 100}, {0, 50, 100}}));
  }
  FuzzyVariablesDB db;
};

void expectSameValue(double expected, double actual) {
  // NaN never equals itself, so an expected NaN needs its own check.
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << actual;
  else
    EXPECT_EQ(expected, actual);
}

// The names-only form: the variable is the item's name and the set is a string scalar.
NamedList condition(const std::string& var, const std::string& set) { return NamedList(var, Scalar(set)); }

// The form with positions: the set is the name of a child whose value is the position.
NamedList positioned(const std::string& var, const std::string& set, double position) {
  NamedList item(var);
  item.add(set, position);
  return item;
}

NamedList ruleDescription(const std::vector<NamedList>& antecedents, const std::vector<NamedList>& consequents) {
  NamedList in, out, rule;
  // Items are keyed by their own variable name, which is how loading finds the variable.
  for (const NamedList& c : antecedents) in.add(c.name(), c);
  for (const NamedList& c : consequents) out.add(c.name(), c);
  rule.add("antecedents", in);
  rule.add("consequents", out);
  return rule;
}

}  // namespace

TEST(FuzzyRuleCombinationTest, AndCombination) {
  struct Case {
    std::vector<double> levels;
    double expected;
  };
  // The fold keeps the first level and replaces it only by a smaller one, with a missing level
  // counting as larger than any real level. NaN makes the order matter: comparisons with it are
  // false, so a leading NaN stays while a later one is ignored. This is why {NaN, 0.5} gives NaN
  // but {0.5, NaN} gives 0.5.
  const std::vector<Case> cases = {
      {{0.7, 0.2, 0.9}, 0.2},
      {{0.3}, 0.3},
      {{NA}, NA},
      {{NA, 0.4}, 0.4},
      {{0.4, NA}, 0.4},
      {{NA, NA}, NA},
      {{NA, 0.6, NA, 0.2}, 0.2},
      {{0, 0.5}, 0},
      {{NaN, 0.5}, NaN},
      {{0.5, NaN}, 0.5},
      {{0.5, NaN, 0.1}, 0.1},
      {{NA, NaN}, NA},
      {{}, NA},  // a rule without input conditions has no level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.levels));
    expectSameValue(c.expected, FuzzyRule::combineFireLevels(c.levels));
  }
}

TEST(FuzzyRuleCombinationTest, FilterConditionIndexes) {
  struct Case {
    int nb_vars, nb_sets;
    Conditions conditions, expected;
  };
  // Keeps the first valid condition of each variable, in the given order. An index out of range is
  // dropped before it can claim its variable: in the first case (2, 2) names no set, so the later
  // (2, 1) is kept, whereas (0, 0) loses to the earlier (0, 1).
  const std::vector<Case> cases = {
      {3, 2, {{0, 1}, {5, 0}, {0, 0}, {2, 2}, {2, 1}, {-1, 0}}, {{0, 1}, {2, 1}}},
      {3, 2, {{2, 0}, {1, -1}, {1, 1}, {0, 0}}, {{2, 0}, {1, 1}, {0, 0}}},
      {3, 2, {}, {}},
      {0, 2, {{0, 0}}, {}},
      {3, 0, {{0, 0}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, FuzzyRule::filterConditionIndexes(c.nb_vars, c.nb_sets, c.conditions));
}

TEST_F(FuzzyRuleTest, ConstructionFiltersOnRequest) {
  // Without conditions the rule starts with the first set of the first input and of the first
  // output, not empty.
  const FuzzyRule plain(db);
  EXPECT_EQ(Conditions({{0, 0}}), plain.getInputConditions());
  EXPECT_EQ(Conditions({{0, 0}}), plain.getOutputConditions());

  // The second input condition repeats variable 1 and the third names no input; the first output
  // condition names no set. Unfiltered they are all stored as given, so the caller answers for
  // them.
  const Conditions in = {{1, 2}, {1, 0}, {3, 0}};
  const Conditions out = {{1, 3}, {0, 2}};
  const FuzzyRule raw(db, in, out, false);
  EXPECT_EQ(in, raw.getInputConditions());
  EXPECT_EQ(out, raw.getOutputConditions());
  const FuzzyRule filtered(db, in, out, true);
  EXPECT_EQ(Conditions({{1, 2}}), filtered.getInputConditions());
  EXPECT_EQ(Conditions({{0, 2}}), filtered.getOutputConditions());
  EXPECT_EQ(&db, &filtered.getDB());

  // A database with an empty group keeps nothing for that group.
  const FuzzyVariablesDB no_outputs(2, 3, 0, 0);
  const FuzzyRule r1(no_outputs, {{0, 1}}, {{0, 0}}, true);
  EXPECT_EQ(Conditions({{0, 1}}), r1.getInputConditions());
  EXPECT_TRUE(r1.getOutputConditions().empty());
  const FuzzyVariablesDB no_inputs(0, 0, 1, 2);
  const FuzzyRule r2(no_inputs, {{0, 0}}, {{0, 1}}, true);
  EXPECT_TRUE(r2.getInputConditions().empty());
  EXPECT_EQ(Conditions({{0, 1}}), r2.getOutputConditions());
}

TEST_F(FuzzyRuleTest, FireLevelOfDataRows) {
  // Columns x0, x1, x2; the rule reads x2 IS set 1 AND x0 IS set 2.
  const FuzzyRule rule(db, {{2, 1}, {0, 2}}, {{0, 0}}, false);
  struct Case {
    std::vector<double> row;
    double expected;
  };
  // Column x1 is not in the rule, so its 99 must have no effect. In the first row x0 = 7.5 belongs
  // 0.5 to the set at 10 and x2 = 5 belongs 1 to the set at 5, and the minimum is 0.5.
  const std::vector<Case> cases = {
      {{7.5, 99, 5}, 0.5},   // min(1, 0.5)
      {{10, 99, 2.5}, 0.5},  // min(0.5, 1)
      {{0, 99, 5}, 0},
      {{NA, 99, 7.5}, 0.5},  // a missing value does not win
      {{7.5, 99, NA}, 0.5},
      {{NA, 99, NA}, NA},
      {{7.5, 99, NaN}, NaN},  // first level NaN stays NaN
      {{NaN, 99, 7.5}, 0.5},  // a later NaN is ignored
  };
  DataFrame data(static_cast<int>(cases.size()), 3);
  for (size_t i = 0; i < cases.size(); ++i)
    for (int j = 0; j < 3; ++j) data.at(static_cast<int>(i), j) = cases[i].row[static_cast<size_t>(j)];
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The overload that takes a data frame row and the one that takes a plain vector must agree.
    expectSameValue(cases[i].expected, rule.evaluateFireLevel(data, static_cast<int>(i)));
    expectSameValue(cases[i].expected, rule.evaluateFireLevel(cases[i].row));
    // The same as combining the condition levels one by one.
    const std::vector<double> levels = {rule.evaluateInputConditionFireLevel(0, cases[i].row[2]),
                                        rule.evaluateInputConditionFireLevel(1, cases[i].row[0])};
    expectSameValue(FuzzyRule::combineFireLevels(levels), rule.evaluateFireLevel(data, static_cast<int>(i)));
  }

  const FuzzyRule no_inputs(db, {}, {{0, 0}}, false);
  // No condition is not the same as a condition that holds fully: the level is missing, not 1.
  EXPECT_EQ(NA, no_inputs.evaluateFireLevel(data, 0));
  EXPECT_EQ(NA, no_inputs.evaluateFireLevel(cases[0].row));
}

TEST_F(FuzzyRuleTest, FireLevelOfAnUnknownInputIsOutOfRange) {
  // Filtering is off, otherwise the condition on the unknown input 3 would be removed and nothing
  // would be thrown.
  const FuzzyRule rule(db, {{0, 0}, {3, 0}}, {{0, 0}}, false);
  DataFrame data(1, 3);
  EXPECT_THROW(rule.evaluateFireLevel(data, 0), std::out_of_range);
  EXPECT_THROW(rule.evaluateFireLevel(std::vector<double>{1, 2, 3}), std::out_of_range);
  EXPECT_THROW(FuzzyRule::evaluateInputConditionFireLevel(db, ConditionIndex(-1, 0), 1.0), std::out_of_range);
  // A missing value on a valid condition is no error; it yields a missing level for the fold to
  // pass over.
  EXPECT_EQ(NA, FuzzyRule::evaluateInputConditionFireLevel(db, ConditionIndex(0, 0), NA));
}

TEST_F(FuzzyRuleTest, DescribeBothForms) {
  const FuzzyRule rule(db, {{0, 1}, {2, 0}}, {{1, 2}}, false);
  const NamedList with_positions =
      ruleDescription({positioned("in_1", "in_1.2", 5), positioned("in_3", "in_3.1", 0)},
                      {positioned("out_2", "out_2.3", 100)});
  // The positions come from the database, for example 100 for the third set of out_2.
  EXPECT_EQ(with_positions, rule.describe(true));
  const NamedList with_names =
      ruleDescription({condition("in_1", "in_1.2"), condition("in_3", "in_3.1")}, {condition("out_2", "out_2.3")});
  EXPECT_EQ(with_names, rule.describe(false));

  // Twelve rules take the numbering past 9, which shows that names count from 1 and are not padded
  // with zeros.
  std::vector<FuzzyRule> rules(12, rule);
  const NamedList all = FuzzyRule::describeRules(rules, false);
  ASSERT_EQ(12, all.size());
  EXPECT_EQ("rule1", all.at(0).name());
  EXPECT_EQ("rule10", all.at(9).name());
  EXPECT_EQ("rule12", all.at(11).name());
  // The name given by describeRules is cleared on a copy, so that the rest can be compared with an
  // unnamed rule description.
  EXPECT_EQ(with_names, [&] { NamedList r = all.at(11); r.set_name(""); return r; }());
}

TEST_F(FuzzyRuleTest, Printing) {
  const FuzzyRule rule(db, {{0, 1}, {2, 0}}, {{0, 1}, {1, 2}}, false);
  std::ostringstream out;
  out << rule;
  // Conditions appear in stored order, and unlike a default rule the text has no newline at the
  // end.
  EXPECT_EQ("IF \"in_1\" IS in_1.2 AND \"in_3\" IS in_3.1 THEN \"out_1\" SHOULD BE out_1.2 AND \"out_2\" SHOULD BE out_2.3",
            out.str());

  std::ostringstream escaped;
  // Backslashes are escaped as well as quotes, and the positions are not printed.
  FuzzyRule::printDescription(escaped, ruleDescription({positioned("a\"b\\c", "s", 1)}, {positioned("y", "t", 2)}));
  EXPECT_EQ("IF \"a\\\"b\\\\c\" IS s THEN \"y\" SHOULD BE t", escaped.str());

  std::ostringstream names_only;
  // The printer takes the set name from the nested list, so the names-only form, which has none,
  // cannot be printed.
  EXPECT_THROW(FuzzyRule::printDescription(names_only, rule.describe(false)), std::out_of_range);
}

TEST_F(FuzzyRuleTest, ConvertToConditionsAcceptsBothForms) {
  NamedList as_string;
  as_string.add("in_1", "in_1.2");
  NamedList as_list;
  // The position 7 differs from the 5 in the database, yet the same condition results: loading
  // goes by the set's name and ignores the position.
  as_list.add("in_1", positioned("in_1", "in_1.2", 7));
  EXPECT_EQ(Conditions({{0, 1}}), FuzzyRule::convert_to_conditions(as_string, db.getInputVariables()));
  EXPECT_EQ(Conditions({{0, 1}}), FuzzyRule::convert_to_conditions(as_list, db.getInputVariables()));

  // Several conditions on one variable all stay.
  NamedList repeated;
  // Conversion does not apply the one-condition-per-variable filter, and a list may hold the same
  // key twice.
  repeated.add("in_3", "in_3.3");
  repeated.add("in_3", "in_3.1");
  EXPECT_EQ(Conditions({{2, 2}, {2, 0}}), FuzzyRule::convert_to_conditions(repeated, db.getInputVariables()));

  // The two forms may be mixed within one rule.
  const FuzzyRule loaded = FuzzyRule::load(
      ruleDescription({condition("in_2", "in_2.3")}, {positioned("out_2", "out_2.1", 0)}), db);
  EXPECT_EQ(Conditions({{1, 2}}), loaded.getInputConditions());
  EXPECT_EQ(Conditions({{1, 0}}), loaded.getOutputConditions());
}

TEST_F(FuzzyRuleTest, LoadErrors) {
  struct Case {
    std::string what;
    NamedList description;
    std::string message;
  };
  NamedList no_consequents;
  no_consequents.add("antecedents", NamedList());
  // Inputs and outputs are looked up separately, so in_2 is unknown as a consequent. As with
  // default rules, a set must belong to its own variable. An empty message means that only the
  // exception type is checked.
  const std::vector<Case> cases = {
      {"unknown input", ruleDescription({condition("zz", "in_1.1")}, {condition("out_1", "out_1.1")}),
       "in FuzzyRule::, unknown key: zz"},
      {"input used as output", ruleDescription({condition("in_1", "in_1.1")}, {condition("in_2", "in_2.1")}),
       "in FuzzyRule::, unknown key: in_2"},
      {"unknown set", ruleDescription({condition("in_1", "in_2.1")}, {condition("out_1", "out_1.1")}),
       "in FuzzyRule::, unknown key: in_2.1"},
      {"list without children", ruleDescription({NamedList("in_1")}, {condition("out_1", "out_1.1")}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      FuzzyRule::load(c.description, db);
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(c.message, e.what());
      }
    }
  }
  // A scalar condition must be a string; the integer fails on its type before any name lookup.
  EXPECT_THROW(FuzzyRule::load(ruleDescription({NamedList("in_1", Scalar(2))}, {}), db), std::bad_variant_access);
  try {
    // The antecedents are present but empty, so the failure can only come from the absent
    // consequents.
    FuzzyRule::load(no_consequents, db);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("name not found in list: consequents"));
  }

  // A failed update leaves the rule as it was.
  FuzzyRule rule(db, {{1, 1}}, {{1, 1}}, false);
  // The antecedent is valid and only the consequent fails. If the inputs were stored before the
  // outputs were converted, the rule would be left with the input (0, 0) beside its old output.
  EXPECT_THROW(rule.setConditions(ruleDescription({condition("in_1", "in_1.1")}, {condition("out_1", "nope")})),
               std::out_of_range);
  EXPECT_EQ(Conditions({{1, 1}}), rule.getInputConditions());
  EXPECT_EQ(Conditions({{1, 1}}), rule.getOutputConditions());
}

TEST_F(FuzzyRuleTest, LoadRulesKeepsTheOrderAndIgnoresNames) {
  NamedList rules;
  // The names are out of alphabetical order, so sorting by name would swap the two rules.
  rules.add("b", ruleDescription({condition("in_3", "in_3.2")}, {condition("out_1", "out_1.3")}));
  rules.add("a", ruleDescription({condition("in_1", "in_1.1")}, {condition("out_2", "out_2.2")}));
  const std::vector<FuzzyRule> loaded = FuzzyRule::loadRules(rules, db);
  ASSERT_EQ(2u, loaded.size());
  EXPECT_EQ(Conditions({{2, 1}}), loaded[0].getInputConditions());
  EXPECT_EQ(Conditions({{0, 0}}), loaded[1].getInputConditions());
  const NamedList described = FuzzyRule::describeRules(loaded, false);
  EXPECT_EQ("rule1", described.at(0).name());
  // Describing renumbers the rules and drops the names b and a, but the description still loads
  // back to the same outputs.
  EXPECT_EQ(FuzzyRule::loadRules(described, db)[1].getOutputConditions(), loaded[1].getOutputConditions());
}
