/*
 * Checks a single fuzzy variable, a list of named sets that each have a position. Tables cover
 * both directions of the computation: from a value to its membership in a set, and from one weight
 * per set back to a value. The rest covers set names, loading, sorting of positions, errors and
 * the text form. One helper sorts the positions and the other keeps them as given, and the choice
 * matters for tests with missing or unordered positions.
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
#include "base/named_list.h"
#include "model/fuzzy_variable.h"

using namespace vantrel;

namespace {

// Unlike NaN, the missing marker equals itself, so it can be checked with EXPECT_EQ.
const double NA = MISSING_DATA_DOUBLE;
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Goes through the sorting setter, so the order of the argument does not matter.
FuzzyVariable withPositions(const std::vector<double>& positions) {
  FuzzyVariable var("v", static_cast<int>(positions.size()));
  var.setSortedPositions(positions);
  return var;
}

// Positions given as is, in the order given (no sorting), through a description.
FuzzyVariable withRawPositions(const std::vector<double>& positions) {
  // An empty list is allowed and gives a variable without sets, which the defuzzification table
  // uses.
  NamedList description("v");
  for (size_t i = 0; i < positions.size(); ++i) description.add("v." + std::to_string(i + 1), positions[i]);
  return FuzzyVariable::load(description);
}

void expectSameValue(double expected, double actual) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << actual;
  else
    EXPECT_EQ(expected, actual);
}

// Compares the whole message, not a part of it. An exception of a type other than E is not caught
// here and fails the test by itself.
template <class E, class F>
void expectThrowWithMessage(F f, const std::string& message) {
  try {
    f();
    // Records a failure and returns; it does not throw, so the handler below is not entered.
    FAIL() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(message, e.what());
  }
}

}  // namespace

TEST(FuzzyVariableTest, MembershipShapesAndBoundaries) {
  struct Case {
    std::vector<double> positions;
    int set;
    double x;
    double expected;
  };
  // Between two positions the membership is linear: with sets at 0, 5 and 10, x = 2.5 gives (5 -
  // 2.5) / 5 = 0.5 for the first set and the same for the second. Where two positions are equal,
  // the slope formula would be 0 / 0 at the shared point, so the peak has to be recognised before
  // any division. NaN fails all comparisons, and must come out as NaN unless the set has no
  // position.
  const std::vector<Case> cases = {
      // left shoulder
      {{0, 5, 10}, 0, -3, 1},
      {{0, 5, 10}, 0, 0, 1},
      {{0, 5, 10}, 0, 2.5, 0.5},
      {{0, 5, 10}, 0, 5, 0},
      {{0, 5, 10}, 0, 7, 0},
      // triangle
      {{0, 5, 10}, 1, 0, 0},
      {{0, 5, 10}, 1, 2.5, 0.5},
      {{0, 5, 10}, 1, 5, 1},
      {{0, 5, 10}, 1, 7.5, 0.5},
      {{0, 5, 10}, 1, 10, 0},
      {{0, 5, 10}, 1, -1, 0},
      // right shoulder
      {{0, 5, 10}, 2, 12, 1},
      {{0, 5, 10}, 2, 10, 1},
      {{0, 5, 10}, 2, 7.5, 0.5},
      {{0, 5, 10}, 2, 5, 0},
      // two sets: both shoulders, no triangle
      {{2, 4}, 0, 3, 0.5},
      {{2, 4}, 1, 3, 0.5},
      {{2, 4}, 1, 1, 0},
      // equal neighbouring positions: vertical edge, 1 at the shared point for both sets
      {{0, 5, 5, 10}, 1, 5, 1},
      {{0, 5, 5, 10}, 2, 5, 1},
      {{0, 5, 5, 10}, 2, 4, 0},
      {{0, 5, 5, 10}, 1, 6, 0},
      // infinities
      {{0, 5, 10}, 0, -INF, 1},
      {{0, 5, 10}, 1, -INF, 0},
      {{0, 5, 10}, 2, -INF, 0},
      {{0, 5, 10}, 0, INF, 0},
      {{0, 5, 10}, 1, INF, 0},
      {{0, 5, 10}, 2, INF, 1},
      // NaN reaches a slope formula for every set
      {{0, 5, 10}, 0, NaN, NaN},
      {{0, 5, 10}, 1, NaN, NaN},
      {{0, 5, 10}, 2, NaN, NaN},
      // a set without position has no membership, whatever x
      {{0, NA, 10}, 1, 5, NA},
      {{0, NA, 10}, 1, NaN, NA},
      {{NA, NA}, 0, -3, NA},
      // a lone set is both shoulders
      {{3}, 0, -100, 1},
      {{3}, 0, 3, 1},
      {{3}, 0, 2.999, 1},
      {{3}, 0, 1e9, 1},
      {{3}, 0, -INF, 1},
      {{3}, 0, INF, 1},
      {{3}, 0, NaN, NaN},
      {{NA}, 0, 3, NA},
      {{NA}, 0, NaN, NA},
  };
  for (const Case& c : cases) {
    // Loaded unsorted, because sorting could move a missing position out of the middle slot that
    // the table asks about.
    const FuzzyVariable var = withRawPositions(c.positions);
    SCOPED_TRACE("set " + std::to_string(c.set) + " x=" + std::to_string(c.x));
    expectSameValue(c.expected, var.fuzzify(c.set, c.x));
  }
}

// Between two neighbours one edge falls as fast as the other rises: x = 2.5 lies between 1 and 7
// and gives 4.5 / 6 + 1.5 / 6 = 0.75 + 0.25. The step of 0.25 is exact in binary, so the loop
// lands on each position and on the end at 8. The sixths and thirds are not exact, hence the
// tolerance.
TEST(FuzzyVariableTest, NeighbouringMembershipsAddUpToOne) {
  const FuzzyVariable var = withPositions({-2, 1, 7, 8});
  for (double x = -2; x <= 8; x += 0.25) {
    double sum = 0;
    for (int s = 0; s < var.getNbSets(); ++s) sum += var.fuzzify(s, x);
    EXPECT_NEAR(1.0, sum, 1e-12) << "x=" << x;
  }
}

TEST(FuzzyVariableTest, Defuzzification) {
  struct Case {
    std::vector<double> positions;
    std::vector<double> levels;
    double expected;
  };
  // The result is the mean of the positions weighted by level: (0.5 * 5 + 0.5 * 10) / 1 = 7.5.
  // Sets with a missing level or position are left out, so positions 0, missing and 10 with equal
  // levels give 5. If no set remains the result is missing, but if the levels are all 0 it is 0
  // and not 0 / 0.
  const std::vector<Case> cases = {
      {{0, 5, 10}, {0, 0.5, 0.5}, 7.5},
      {{0, 5, 10}, {1, 0, 0}, 0},
      {{0, 5, 10}, {0, 0, 0}, 0},
      {{0, 5, 10}, {NA, NA, NA}, NA},
      {{0, 5, 10}, {NA, 2, NA}, 5},
      {{0, NA, 10}, {1, 1, 1}, 5},
      {{NA, NA, NA}, {1, 1, 1}, NA},
      {{0, 5, 10}, {0, NaN, 1}, NaN},
      // summed activations above 1 are not clipped, the mean is still weighted
      {{0, 5, 10}, {0, 1.3, 0.3}, (1.3 * 5 + 0.3 * 10) / 1.6},
      {{}, {}, NA},
  };
  for (const Case& c : cases) {
    const FuzzyVariable var = withRawPositions(c.positions);
    expectSameValue(c.expected, var.defuzz(c.levels));
  }
}

TEST(FuzzyVariableTest, DefaultSetNames) {
  // Twelve sets reach two digits and show that the numbers are not padded.
  const std::vector<std::string> names = FuzzyVariable::build_default_set_names(12, "v");
  ASSERT_EQ(12u, names.size());
  EXPECT_EQ("v.1", names[0]);
  EXPECT_EQ("v.10", names[9]);
  EXPECT_EQ("v.12", names[11]);
  EXPECT_TRUE(FuzzyVariable::build_default_set_names(0, "v").empty());
  // A negative count becomes a huge unsigned size, which the vector refuses to reserve; the
  // message is the standard library's.
  expectThrowWithMessage<std::length_error>([] { FuzzyVariable::build_default_set_names(-1, "v"); },
                                            "vector::reserve");

  const FuzzyVariable var("in_1", 3);
  ASSERT_EQ(3, var.getNbSets());
  EXPECT_EQ("in_1.3", var.getSet(2).name);
  for (const FuzzySet& set : var.getSets()) EXPECT_EQ(NA, set.position);
}

TEST(FuzzyVariableTest, SetIndexByNameFindsTheFirst) {
  // Duplicate names are accepted. The first match wins, so the third set can only be reached by
  // its index.
  const FuzzyVariable var("v", std::vector<std::string>{"lo", "mid", "lo"});
  EXPECT_EQ(0, var.getSetIndexByName("lo"));
  EXPECT_EQ(1, var.getSetIndexByName("mid"));
  expectThrowWithMessage<std::out_of_range>([&] { var.getSetIndexByName("hi"); }, "set name not found");
}

TEST(FuzzyVariableTest, LoadTakesNamesAndPositionsInTheGivenOrder) {
  NamedList description("x");
  // A whole number is accepted as a position and stored as a double.
  description.add("a", 1);
  description.add("b", 2.5);
  description.add("c", -1.0);
  const FuzzyVariable var = FuzzyVariable::load(description);
  EXPECT_EQ("x", var.getName());
  ASSERT_EQ(3, var.getNbSets());
  EXPECT_EQ("a", var.getSet(0).name);
  EXPECT_EQ(1.0, var.getSet(0).position);
  EXPECT_EQ("b", var.getSet(1).name);
  EXPECT_EQ(2.5, var.getSet(1).position);
  EXPECT_EQ(-1.0, var.getSet(2).position);  // not sorted
}

TEST(FuzzyVariableTest, SetSetsPositionsErrors) {
  FuzzyVariable var("x", 2);
  NamedList ok("x");
  ok.add("a", 1.0);
  ok.add("b", 2.0);

  NamedList with_string = ok;
  // Three items for two sets: the count is checked before any value is read, so the text value
  // plays no part in the error.
  with_string.add("c", "text");
  NamedList bad_kind("x");
  bad_kind.add("a", 1.0);
  bad_kind.add("b", std::string("text"));
  NamedList nested("x");
  nested.add("a", 1.0);
  nested.add("b", NamedList());
  NamedList boolean("x");
  // A boolean is rejected, although an integer would be converted.
  boolean.add("a", true);
  boolean.add("b", 1.0);

  expectThrowWithMessage<std::runtime_error>([&] { var.setSetsPositions(NamedList("x", Scalar(1.0))); },
                                             "not a list");
  expectThrowWithMessage<std::runtime_error>([&] { var.setSetsPositions(with_string); },
                                             "incompatible number of sets");
  for (const NamedList* d : {&bad_kind, &nested, &boolean})
    EXPECT_THROW(var.setSetsPositions(*d), std::bad_variant_access);


  // The items before the failing one, and the failing one's name, are already applied.
  FuzzyVariable partial("x", 2);
  EXPECT_THROW(partial.setSetsPositions(bad_kind), std::bad_variant_access);
  EXPECT_EQ("a", partial.getSet(0).name);
  EXPECT_EQ(1.0, partial.getSet(0).position);
  EXPECT_EQ("b", partial.getSet(1).name);
  // Still the value that a new variable starts with. Nothing is rolled back, so after a caught
  // error the variable holds a mix of new and old data.
  EXPECT_EQ(NA, partial.getSet(1).position);
}

TEST(FuzzyVariableTest, SortedPositions) {
  struct Case {
    std::vector<double> row;
    std::vector<double> expected;  // positions of the three sets afterwards
  };
  // The whole row is sorted before it is cut to the number of sets: 9, 4, 0, -3, 7 becomes -3, 0,
  // 4, 7, 9 and the first three are kept. Equal values are all kept.
  const std::vector<Case> cases = {
      {{5, 1, 3}, {1, 3, 5}},
      {{2, 2, 1}, {1, 2, 2}},
      {{-1, -7, 0.5}, {-7, -1, 0.5}},
      {{9, 4}, {4, 9, NA}},              // a shorter row leaves the last set as it was
      {{9, 4, 0, -3, 7}, {-3, 0, 4}},    // a longer row gives the smallest values, nothing written beyond
      {{}, {NA, NA, NA}},
  };
  for (const Case& c : cases) {
    FuzzyVariable var("v", 3);
    var.setSortedPositions(c.row);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c.expected[static_cast<size_t>(j)], var.getSet(j).position) << j;
  }
}

TEST(FuzzyVariableTest, DescriptionRoundTrip) {
  FuzzyVariable var("in_1", 3);
  var.setSortedPositions({0.5, 2.25, 4});
  const NamedList description = var.describe();

  NamedList expected("in_1");
  expected.add("in_1.1", 0.5);
  expected.add("in_1.2", 2.25);
  expected.add("in_1.3", 4.0);
  EXPECT_EQ(expected, description);

  EXPECT_EQ(description, FuzzyVariable::load(description).describe());
  // load() also takes the text form. These positions have few decimals, so writing them out loses
  // nothing.
  EXPECT_EQ(description, FuzzyVariable::load(description.to_string()).describe());

  // Missing positions survive the text form.
  const FuzzyVariable fresh("y", 2);
  EXPECT_EQ(fresh.describe(), FuzzyVariable::load(fresh.describe().to_string()).describe());
}

TEST(FuzzyVariableTest, PrintingWritesTheTextForm) {
  FuzzyVariable var("in_1", 2);
  var.setSortedPositions({1, 3});
  std::ostringstream printed;
  printed << var;
  // Whole positions are written with a decimal, 1 as 1.0, and a line break follows the closing
  // brace.
  EXPECT_EQ("\"in_1\":{\n  \"in_1.1\":1.0,\n  \"in_1.2\":3.0\n}\n", printed.str());
}
