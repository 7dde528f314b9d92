/*
 * Checks default rules, each of which ties one output variable to one of its sets as a pair of
 * zero-based indices into a variables database. Rules are loaded from named lists through the
 * database's names, described back to such lists, printed, and converted to one set index per
 * output variable. Construction accepts any indices; bad ones are skipped by the conversion and
 * refused by the description. A rule refers to the database it was given, so the database must
 * outlive it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/common.h"
#include "base/named_list.h"
#include "model/fuzzy_default_rule.h"
#include "model/fuzzy_variables_db.h"

using namespace vantrel;

namespace {

const int NA = MISSING_DATA_INT;

// Input in_1, outputs out_1 and out_2 with three sets each.
class FuzzyDefaultRuleTest : public ::testing::Test {
 protected:
  // The arguments are the number of inputs, sets per input, outputs and sets per output.
  FuzzyDefaultRuleTest() : db(1, 2, 2, 3) {}
  // Does not check its indices, which lets the tests below build rules that point at no variable
  // or set.
  FuzzyDefaultRule rule(int var, int set) const { return FuzzyDefaultRule(db, ConditionIndex(var, set)); }
  FuzzyVariablesDB db;
};

}  // namespace

TEST_F(FuzzyDefaultRuleTest, Load) {
  NamedList description;
  // The outputs are listed in reverse to show that rules follow the list and not the database.
  // Names count from 1 and indices from 0, so out_2.1 becomes (1, 0).
  description.add("out_2", "out_2.1");
  description.add("out_1", "out_1.3");
  const std::vector<FuzzyDefaultRule> rules = FuzzyDefaultRule::loadDefaultRules(description, db);
  ASSERT_EQ(2u, rules.size());
  EXPECT_EQ(ConditionIndex(1, 0), rules[0].getCondition());
  EXPECT_EQ(ConditionIndex(0, 2), rules[1].getCondition());
  // Comparing addresses shows that the rule holds a reference and not a copy of the database.
  EXPECT_EQ(&db, &rules[0].getDB());
  EXPECT_TRUE(FuzzyDefaultRule::loadDefaultRules(NamedList(), db).empty());
}

TEST_F(FuzzyDefaultRuleTest, LoadErrors) {
  struct Case {
    std::string what;
    NamedList item;
    std::string message;
  };
  // Variables are looked up among the outputs only, and a set only within its own variable, so
  // out_2.1 is unknown under out_1. The messages of the lookup and variant errors are those of the
  // standard library in use, so another library may word them differently.
  const std::vector<Case> cases = {
      {"input variable", NamedList("in_1", Scalar("in_1.1")), "map::at"},
      {"unknown variable", NamedList("zz", Scalar("out_1.1")), "map::at"},
      {"unknown set", NamedList("out_1", Scalar("out_2.1")), "map::at"},
      {"list", NamedList("out_1"), "not a scalar!"},
      {"integer", NamedList("out_1", Scalar(1)), "std::get: wrong index for variant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      FuzzyDefaultRule::load(c.item, db);
      // Without this a load that succeeds would pass unnoticed, since the checks sit in the
      // handlers.
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(c.message, e.what());
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(c.message, e.what());
    } catch (const std::bad_variant_access& e) {
      EXPECT_EQ(c.message, e.what());
    }
  }
}

TEST_F(FuzzyDefaultRuleTest, ConversionToSetIndices) {
  struct Case {
    std::vector<ConditionIndex> rules;
    std::vector<int> expected;
  };
  // The result has one slot per output variable, and a slot that no valid rule fills keeps the
  // missing marker. For example, a single rule (1, 0) gives {NA, 0}.
  const std::vector<Case> cases = {
      {{{1, 0}}, {NA, 0}},
      {{{0, 1}, {0, 2}}, {2, NA}},  // the later rule wins
      {{{0, 1}, {1, 2}}, {1, 2}},
      {{{0, 3}, {1, -1}}, {NA, NA}},  // sets that do not exist are skipped
      {{{2, 0}, {-1, 0}, {1, NA}}, {NA, NA}},
  };
  for (const Case& c : cases) {
    std::vector<FuzzyDefaultRule> rules;
    for (const ConditionIndex& ci : c.rules) rules.push_back(rule(ci.var_idx, ci.set_idx));
    EXPECT_EQ(c.expected, FuzzyDefaultRule::convert_default_rules_to_set_idx(rules));
  }
  // The number of outputs comes from the rules' database, so without a rule the result has no
  // slots at all.
  EXPECT_TRUE(FuzzyDefaultRule::convert_default_rules_to_set_idx({}).empty());
}

TEST_F(FuzzyDefaultRuleTest, Describe) {
  const NamedList description = FuzzyDefaultRule::describeDefaultRules({rule(0, 1), rule(1, 0)});
  NamedList expected;
  expected.add("out_1", "out_1.2");
  expected.add("out_2", "out_2.1");
  EXPECT_EQ(expected, description);
  EXPECT_TRUE(FuzzyDefaultRule::describeDefaultRules({}).empty());

  // No set is read for an index that is not one.
  for (int set : {NA, -1, 3}) EXPECT_THROW(rule(0, set).describe(), std::out_of_range) << set;
  // The same holds for the variable index: the database has outputs 0 and 1 only.
  EXPECT_THROW(rule(2, 0).describe(), std::out_of_range);
}

TEST_F(FuzzyDefaultRuleTest, Printing) {
  std::ostringstream out;
  // The variable is quoted and the set is not, and the line ends with a newline.
  out << rule(0, 1);
  EXPECT_EQ("\"out_1\" SHOULD BE out_1.2\n", out.str());

  std::ostringstream escaped;
  // Printing from a description needs no database, so names that no database here contains can
  // test the escaping of quotes.
  FuzzyDefaultRule::printDescription(escaped, NamedList("a\"b", Scalar("s")));
  EXPECT_EQ("\"a\\\"b\" SHOULD BE s\n", escaped.str());

  std::ostringstream bad;
  try {
    FuzzyDefaultRule::printDescription(bad, NamedList("out_1"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("not a scalar!", e.what());
  }
  // A scalar of the wrong type is told apart from a list: the set name must be a string.
  EXPECT_THROW(FuzzyDefaultRule::printDescription(bad, NamedList("out_1", Scalar(2.0))), std::bad_variant_access);
}
