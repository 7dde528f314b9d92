/*
 * Exercises a database of fuzzy variables: building it from counts, names or a description,
 * placing its sets by matrix or by name, then copying, describing and printing it. The helpers
 * build descriptions from the inside out, sets into a variable, variables into a group, two groups
 * into a full description, and positions() flattens a variable so that one expectation compares
 * all its sets. Variables and sets are read by 0-based index, while generated names count from 1.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/matrix.h"
#include "base/named_list.h"
#include "model/fuzzy_variables_db.h"

using namespace vantrel;

namespace {

// Marks a position that was not set. The marker has to equal itself, because whole vectors of it
// are compared with EXPECT_EQ.
const double NA = MISSING_DATA_DOUBLE;

// The order of the pairs becomes the order of the sets, so it decides the set indexes after a
// load.
NamedList variable(const std::string& name, const std::vector<std::pair<std::string, double>>& sets) {
  NamedList var(name);
  for (const auto& set : sets) var.add(set.first, set.second);
  return var;
}

NamedList group(const std::vector<NamedList>& vars) {
  NamedList list;
  for (const NamedList& var : vars) list.add(var.name(), var);
  return list;
}

// Adds both keys even when a group is empty, since load refuses a description that lacks either of
// them.
NamedList variables(const NamedList& input, const NamedList& output) {
  NamedList description;
  description.add("input", input);
  description.add("output", output);
  return description;
}

std::vector<double> positions(const FuzzyVariable& var) {
  std::vector<double> result;
  for (const FuzzySet& set : var.getSets()) result.push_back(set.position);
  return result;
}

// Each inner vector is the row of one variable, with one cell per set.
Matrix<double> matrix(const std::vector<std::vector<double>>& rows) {
  Matrix<double> m;
  m.rows() = rows;
  return m;
}

}  // namespace

TEST(FuzzyVariablesDBTest, DefaultNamesAndMissingPositions) {
  // The counts are inputs, sets per input, outputs, sets per output, so index 2 below is one past
  // the last input.
  const FuzzyVariablesDB db(2, 3, 1, 2);
  ASSERT_EQ(2, db.getNbInputVars());
  ASSERT_EQ(1, db.getNbOutputVars());
  EXPECT_EQ("in_1", db.getInputVariable(0).getName());
  EXPECT_EQ("in_2", db.getInputVariable(1).getName());
  EXPECT_EQ("out_1", db.getOutputVariable(0).getName());
  EXPECT_EQ("in_1.3", db.getInputVariable(0).getSet(2).name);
  EXPECT_EQ(2, db.getOutputVariable(0).getNbSets());
  EXPECT_EQ("out_1.2", db.getOutputVariable(0).getSet(1).name);
  EXPECT_EQ(std::vector<double>(3, NA), positions(db.getInputVariable(1)));
  EXPECT_THROW(db.getInputVariable(2), std::out_of_range);
  EXPECT_THROW(db.getOutputVariable(-1), std::out_of_range);

  const FuzzyVariablesDB named({"a", "b"}, 2, {"y"}, 4);
  EXPECT_EQ("b.2", named.getInputVariable(1).getSet(1).name);
  EXPECT_EQ(4, named.getOutputVariable(0).getNbSets());

  EXPECT_EQ((std::vector<std::string>{"out_1", "out_2"}), FuzzyVariablesDB::build_default_var_names(2, "out"));
  // A negative count is refused and not treated as an empty list.
  EXPECT_THROW(FuzzyVariablesDB::build_default_var_names(-1, "in"), std::length_error);
}

TEST(FuzzyVariablesDBTest, MatrixPositionsAreSortedPerRow) {
  FuzzyVariablesDB db(2, 3, 1, 2);
  const Matrix<double> in = matrix({{5, 1, 3}, {0, -1, 2}});
  const Matrix<double> out = matrix({{10, 0}});
  db.setPositions(in, out);
  EXPECT_EQ((std::vector<double>{1, 3, 5}), positions(db.getInputVariable(0)));
  EXPECT_EQ((std::vector<double>{-1, 0, 2}), positions(db.getInputVariable(1)));
  EXPECT_EQ((std::vector<double>{0, 10}), positions(db.getOutputVariable(0)));
  EXPECT_EQ((std::vector<double>{5, 1, 3}), in[0]);  // the matrix is left as it was
}

TEST(FuzzyVariablesDBTest, MatrixPositionsNeverWriteOutsideTheVariables) {
  FuzzyVariablesDB db(1, 2, 1, 2);
  // One row and one cell too many in each matrix.
  db.setPositions(matrix({{3, 2, 1}, {7, 8, 9}}), matrix({{4, 6, 5}, {0, 0, 0}}));
  // The row is sorted before the surplus is cut: {3, 2, 1} becomes 1, 2, 3 and the two sets take 1
  // and 2. Cutting first would have given 2 and 3.
  EXPECT_EQ((std::vector<double>{1, 2}), positions(db.getInputVariable(0)));
  EXPECT_EQ((std::vector<double>{4, 5}), positions(db.getOutputVariable(0)));
  // Too few rows: the other variables keep their positions.
  FuzzyVariablesDB db2(2, 2, 1, 2);
  db2.setPositions(matrix({{1, 0}}), Matrix<double>());
  EXPECT_EQ((std::vector<double>{0, 1}), positions(db2.getInputVariable(0)));
  EXPECT_EQ((std::vector<double>{NA, NA}), positions(db2.getInputVariable(1)));
  EXPECT_EQ((std::vector<double>{NA, NA}), positions(db2.getOutputVariable(0)));
}

TEST(FuzzyVariablesDBTest, LoadTakesNamesAndPositionsFromTheDescription) {
  // All inputs must have the same number of sets, here two, but the outputs may use another
  // number, here three.
  const NamedList description =
      variables(group({variable("a", {{"lo", 0}, {"hi", 1}}), variable("b", {{"x", 3}, {"y", 2}})}),
                group({variable("o", {{"s1", 0}, {"s2", 10}, {"s3", 20}})}));
  const FuzzyVariablesDB db = FuzzyVariablesDB::load(description);
  ASSERT_EQ(2, db.getNbInputVars());
  ASSERT_EQ(1, db.getNbOutputVars());
  EXPECT_EQ("b", db.getInputVariable(1).getName());
  EXPECT_EQ("hi", db.getInputVariable(0).getSet(1).name);
  EXPECT_EQ((std::vector<double>{3, 2}), positions(db.getInputVariable(1)));  // not sorted
  EXPECT_EQ("s3", db.getOutputVariable(0).getSet(2).name);
  EXPECT_EQ(description, db.describe());
  // The text form of a description must load to the same database as the list itself.
  EXPECT_EQ(description, FuzzyVariablesDB::load(description.to_string()).describe());

  // Built by hand because the variable helper only holds doubles; load has to turn the integer 1
  // into the position 1.0.
  NamedList with_ints = variables(NamedList(), NamedList());
  with_ints.fetch("input").add("a", NamedList());
  with_ints.fetch("input").fetch("a").add("p", 1);
  EXPECT_EQ(1.0, FuzzyVariablesDB::load(with_ints).getInputVariable(0).getSet(0).position);

  // An empty input list is valid and gives no inputs, unlike a description without the input key.
  const FuzzyVariablesDB no_inputs = FuzzyVariablesDB::load(variables(NamedList(), group({variable("o", {{"s", 1}})})));
  EXPECT_EQ(0, no_inputs.getNbInputVars());
  EXPECT_EQ(1, no_inputs.getNbOutputVars());
}

TEST(FuzzyVariablesDBTest, LoadErrors) {
  struct Case {
    std::string what;
    NamedList description;
    std::string message;  // contained in the error text
  };
  NamedList no_output;
  no_output.add("input", NamedList());
  // Holds both keys, so the refusal comes from the scalar and not from a missing name.
  NamedList scalar_input;
  scalar_input.add("input", 1.0);
  scalar_input.add("output", NamedList());
  const std::vector<Case> cases = {
      {"set counts differ",
       variables(group({variable("a", {{"p", 0}, {"q", 1}}), variable("b", {{"p", 0}, {"q", 1}, {"r", 2}})}),
                 NamedList()),
       "incompatible number of sets"},
      {"output missing", no_output, "name not found in list: output"},
      {"input missing", NamedList(), "name not found in list: input"},
      {"variable is a scalar", variables(group({NamedList("a", Scalar(1.0))}), NamedList()), "not a list"},
  };
  for (const Case& c : cases) {
    // The cases share their assertions, so the trace is what tells a failing one apart.
    SCOPED_TRACE(c.what);
    try {
      FuzzyVariablesDB::load(c.description);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
  // Kept out of the table because out_of_range is a logic_error, which the handler for
  // runtime_error would not catch.
  EXPECT_THROW(FuzzyVariablesDB::load(scalar_input), std::out_of_range);
  NamedList string_position = variables(group({variable("a", {{"p", 0}})}), NamedList());
  // Replaces the number in place with text, which the helper cannot express.
  string_position.fetch("input").fetch("a").at(0) = NamedList("p", Scalar("zero"));
  EXPECT_THROW(FuzzyVariablesDB::load(string_position), std::bad_variant_access);
}

TEST(FuzzyVariablesDBTest, SetPositionsByName) {
  FuzzyVariablesDB db({"a", "b"}, 2, {"y"}, 2);
  // Inputs and outputs may be mixed in one flat group, since each entry is matched by variable
  // name. A match replaces set names as well as positions, and an unlisted variable such as a
  // keeps its state.
  db.setPositions(group({variable("y", {{"lo", 1}, {"hi", 2}}), variable("b", {{"u", 3}, {"v", 4}})}));
  EXPECT_EQ((std::vector<double>{3, 4}), positions(db.getInputVariable(1)));
  EXPECT_EQ("u", db.getInputVariable(1).getSet(0).name);
  EXPECT_EQ((std::vector<double>{1, 2}), positions(db.getOutputVariable(0)));
  EXPECT_EQ((std::vector<double>{NA, NA}), positions(db.getInputVariable(0)));

  try {
    // z has two sets like the other variables, so its unknown name is the only ground for refusal.
    db.setPositions(group({variable("z", {{"p", 0}, {"q", 1}})}));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("error, variable name unknown: z", e.what());
  }
}

TEST(FuzzyVariablesDBTest, NameClashesResolveToTheInputAndTheLastIndex) {
  // y is both an input and an output: the output's description goes to the input.
  FuzzyVariablesDB clash({"y"}, 2, {"y"}, 2);
  clash.setPositions(group({variable("y", {{"p", 5}, {"q", 6}})}));
  EXPECT_EQ((std::vector<double>{5, 6}), positions(clash.getInputVariable(0)));
  EXPECT_EQ((std::vector<double>{NA, NA}), positions(clash.getOutputVariable(0)));
  // Three sets would fit the output y but not the input y. The lookup still settles on the input
  // and throws, without trying the output.
  FuzzyVariablesDB clash3({"y"}, 2, {"y"}, 3);
  try {
    clash3.setPositions(group({variable("y", {{"p", 5}, {"q", 6}, {"r", 7}})}));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("incompatible number of sets", e.what());
  }

  // With two inputs called x the later index wins, so index 0 keeps its missing positions.
  FuzzyVariablesDB twice({"x", "x"}, 2, {"o"}, 2);
  twice.setPositions(group({variable("x", {{"p", 1}, {"q", 2}})}));
  EXPECT_EQ((std::vector<double>{NA, NA}), positions(twice.getInputVariable(0)));
  EXPECT_EQ((std::vector<double>{1, 2}), positions(twice.getInputVariable(1)));

  const std::map<std::string, int> vars = FuzzyVariablesDB::build_var_names_to_index_mapper(twice.getInputVariables());
  EXPECT_EQ((std::map<std::string, int>{{"x", 1}}), vars);
  // The name a stands at indexes 0 and 2, and the map keeps 2.
  const FuzzyVariable repeated("v", std::vector<std::string>{"a", "b", "a"});
  EXPECT_EQ((std::map<std::string, int>{{"a", 2}, {"b", 1}}),
            FuzzyVariablesDB::build_set_names_to_index_mapper(repeated));
  // This mapper yields one entry per variable, so the two inputs called x are not merged.
  EXPECT_EQ(2u, FuzzyVariablesDB::build_vars_set_names_to_index_mapper(twice.getInputVariables()).size());
}

TEST(FuzzyVariablesDBTest, SubsetCopiesInTheGivenOrder) {
  const FuzzyVariablesDB db({"a", "b", "c"}, 2, {"y", "z"}, 3);
  // The arguments are indexes, not names: {2, 0} picks c and then a, which become inputs 0 and 1
  // of the copy.
  const FuzzyVariablesDB sub = db.subset({2, 0}, {1});
  ASSERT_EQ(2, sub.getNbInputVars());
  EXPECT_EQ("c", sub.getInputVariable(0).getName());
  EXPECT_EQ("a", sub.getInputVariable(1).getName());
  ASSERT_EQ(1, sub.getNbOutputVars());
  EXPECT_EQ("z", sub.getOutputVariable(0).getName());
}

TEST(FuzzyVariablesDBTest, Printing) {
  FuzzyVariablesDB db({"x"}, 1, {"y"}, 1);
  db.setPositions(matrix({{1}}), matrix({{2}}));
  std::ostringstream out;
  out << db;
  // Whole positions print with a decimal, 1.0 and not 1, and a blank line closes each section.
  EXPECT_EQ(
      "Fuzzy Variables Database:\n## input variables:\n\"x\":{\n  \"x.1\":1.0\n}\n\n"
      "## output variables:\n\"y\":{\n  \"y.1\":2.0\n}\n\n",
      out.str());
}
