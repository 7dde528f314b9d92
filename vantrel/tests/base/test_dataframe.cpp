/*
 * Pins down how a DataFrame is built, reshaped, queried and printed, and which errors it raises.
 * Frames come from whole columns, tables of text cells, delimited text or a file, and the text
 * forms report the same errors as assign(). The fixture gives its tests a fresh frame of two rows
 * and three columns, so a test may change it freely. Error checks compare the message together
 * with the reported position and function, so a change in any of these breaks them. Missing cells
 * are compared with ==, which works because the missing marker equals itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "test_support.h"

using vantrel::DataFrame;
using vantrel::MISSING_DATA_DOUBLE;

namespace {

using vantrel::testing_support::expectRuntimeError;
using vantrel::testing_support::locatedIn;

// The position and the function are part of the expected text, so an error with the right wording
// raised from another place still fails.
std::string located(const std::string& message, int line, const std::string& function) {
  return locatedIn("vantrel/src/dataframe", message, line, function);
}

using Rows = std::vector<std::vector<std::string>>;

// Captures the complete output, including the final newlines, so that tests can compare it as one
// string.
std::string printed(const DataFrame& df) {
  std::ostringstream out;
  out << df;
  return out.str();
}

// Columns x, y, z with two rows and row names r1, r2.
class DataFrameFixture : public ::testing::Test {
 protected:
  DataFrameFixture() {
    // The flag turns the first field of each row into its name and drops the empty corner, so x
    // holds {1, 4} and the first data row is {1, 2, 3}.
    df.assign({{"", "x", "y", "z"}, {"r1", "1", "2", "3"}, {"r2", "4", "5", "6"}}, true);
  }
  DataFrame df;
};

}  // namespace

TEST(DataFrameTest, DefaultAndShapedConstruction) {
  const DataFrame empty;
  EXPECT_EQ(empty.nbrows(), 0);
  EXPECT_EQ(empty.nbcols(), 0);
  EXPECT_TRUE(empty.colnames().empty());
  EXPECT_EQ(printed(empty), "empty DataFrame (0 columns)\n");

  // The arguments are rows, then columns. Cells start at zero and each column gets an empty name,
  // while the list of row names stays empty.
  const DataFrame shaped(3, 2);
  EXPECT_EQ(shaped.nbrows(), 3);
  EXPECT_EQ(shaped.colnames(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(shaped.column(1), (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_TRUE(shaped.rownames().empty());
}

TEST(DataFrameTest, ConstructionFromColumnsTakesThemWhole) {
  std::vector<std::vector<double>> columns{{1, 2, 3}, {4, 5, MISSING_DATA_DOUBLE}};
  // Taken before the move. A moved vector hands over its buffer, so finding the same address in
  // the frame later proves that the values were not copied.
  const double* const first = columns[0].data();
  const DataFrame df({"a", "b"}, std::move(columns), {"r1", "r2", "r3"});
  EXPECT_EQ(df.nbrows(), 3);
  EXPECT_EQ(df.nbcols(), 2);
  EXPECT_EQ(df.column(0).data(), first);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(df.rownames(), (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(df.fetchRow(2), (std::vector<double>{3, MISSING_DATA_DOUBLE}));

  // Without columns, the row count can only come from the row names, here 2. The next frame is the
  // opposite case: one column without values gives 0 rows.
  const DataFrame names_only({}, {}, {"r1", "r2"});
  EXPECT_EQ(names_only.nbrows(), 2);
  EXPECT_EQ(names_only.nbcols(), 0);
  const DataFrame header_only({"a"}, {{}});
  EXPECT_EQ(header_only.nbrows(), 0);
  EXPECT_EQ(header_only.nbcols(), 1);

  // Wrong name counts given to the constructor are reported under the functions colnames and
  // rownames, with the same text as when the setters are called directly.
  expectRuntimeError([] { DataFrame({"a"}, {{1}, {2}}); }, located("bad colnames size!", 80, "colnames"));
  expectRuntimeError([] { DataFrame({"a", "b"}, {{1}, {2}}, {"r1", "r2"}); },
                     located("bad rownames size!", 86, "rownames"));
  // Looks for a fragment only, so the position and the rest of this message may change without
  // failing the test.
  EXPECT_NE(vantrel::testing_support::messageOf([] { DataFrame({"a", "b"}, {{1}, {2, 3}}); })
                .find("columns of different lengths"),
            std::string::npos);
}

TEST(DataFrameTest, AssignConvertsCellsLikeStod) {
  const double inf = std::numeric_limits<double>::infinity();
  // The longest numeric start of a cell counts, so "12abc" gives 12, and leading blanks are
  // skipped. A cell without a number becomes missing. So does "1e999", which overflows, although a
  // written "inf" is kept as infinity.
  const std::pair<const char*, double> cases[] = {
      {"1.5", 1.5},         {" -2", -2.0},         {"12abc", 12.0},       {"1e3", 1000.0},
      {"inf", inf},         {"NA", MISSING_DATA_DOUBLE}, {"", MISSING_DATA_DOUBLE},
      {"abc", MISSING_DATA_DOUBLE},               {"1e999", MISSING_DATA_DOUBLE},
  };
  for (const auto& c : cases) {
    DataFrame df;
    df.assign({{"v"}, {c.first}}, false);
    EXPECT_EQ(df.at(0, 0), c.second) << "cell '" << c.first << "'";
  }
  // NaN differs from itself, so it cannot go in the table above, which compares with ==. The case
  // also shows that "nan" is not turned into the missing marker.
  DataFrame df;
  df.assign({{"v"}, {"nan"}}, false);
  EXPECT_TRUE(std::isnan(df.at(0, 0)));
}

TEST(DataFrameTest, AssignWithoutRowNames) {
  DataFrame df;
  df.assign({{"a", "b"}, {"1", "2"}, {"3", "NA"}}, false);
  EXPECT_EQ(df.nbrows(), 2);
  EXPECT_EQ(df.nbcols(), 2);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(df.rownames().empty());
  EXPECT_EQ(df.column(0), (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(df.column(1), (std::vector<double>{2.0, MISSING_DATA_DOUBLE}));
}

TEST_F(DataFrameFixture, AssignWithRowNamesDropsTheCorner) {
  EXPECT_EQ(df.nbcols(), 3);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(df.rownames(), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(df.fetchRow(1), (std::vector<double>{4.0, 5.0, 6.0}));
}

TEST(DataFrameTest, AssignDegenerateTables) {
  DataFrame header_only;
  header_only.assign({{"a", "b"}}, false);
  EXPECT_EQ(header_only.nbrows(), 0);
  EXPECT_EQ(header_only.colnames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(printed(header_only), "empty DataFrame (0 columns)\n");

  // With only a row-name column, row lengths are never looked at.
  DataFrame names_only;
  // The header's only cell is the corner above the row names, so no data column remains and the
  // rows are counted by their names.
  names_only.assign({{"id"}, {"r1", "1"}, {"r2"}}, true);
  EXPECT_EQ(names_only.nbcols(), 0);
  EXPECT_EQ(names_only.nbrows(), 2);
  EXPECT_EQ(names_only.rownames(), (std::vector<std::string>{"r1", "r2"}));
}

TEST(DataFrameTest, AssignErrors) {
  DataFrame df;
  expectRuntimeError([&] { df.assign({}, false); }, located("Error in DataFrame::assign(): no rows", 37, "assign"));
  // The first row sets the width, so an empty one means no columns, even though the second row has
  // a cell.
  expectRuntimeError([&] { df.assign({{}, {"1"}}, false); },
                     located("Error in DataFrame::assign(): no columns", 42, "assign"));
  // Rows are counted with the header as row 0, so {"3", "4", "5"} is row 2, and its 3 fields are
  // set against the header's 2.
  expectRuntimeError([&] { df.assign({{"a", "b"}, {"1", "2"}, {"3", "4", "5"}}, false); },
                     located("Error in DataFrame::assign(): bad number of columns:3 at row 2", 66, "assign"));
  // Every row is checked while the first column is converted.
  expectRuntimeError([&] { df.assign({{"r", "a", "b"}, {"x", "1", "2"}, {"y", "3"}}, true); },
                     located("Error in DataFrame::assign(): bad number of columns:2 at row 2", 66, "assign"));
}

TEST_F(DataFrameFixture, NameSetters) {
  df.colnames({"p", "q", "r"});
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"p", "q", "r"}));
  expectRuntimeError([&] { df.colnames({"p"}); }, located("bad colnames size!", 80, "colnames"));

  // Three names for two rows are refused, but an empty list passes the size check and removes the
  // names, as the end of this test shows.
  expectRuntimeError([&] { df.rownames({"a", "b", "c"}); }, located("bad rownames size!", 86, "rownames"));
  df.rownames({"a", "b"});
  EXPECT_EQ(df.rownames(), (std::vector<std::string>{"a", "b"}));
  df.rownames({});
  EXPECT_TRUE(df.rownames().empty());
}

TEST_F(DataFrameFixture, ResetZeroesAndKeepsLeadingNames) {
  // Going from 2x3 to 3x2 drops the name z with its column. The row names are cleared and the old
  // values do not survive.
  df.reset(3, 2);
  EXPECT_EQ(df.nbrows(), 3);
  EXPECT_EQ(df.nbcols(), 2);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(df.rownames().empty());
  for (int j = 0; j < 2; ++j) EXPECT_EQ(df.column(j), (std::vector<double>{0.0, 0.0, 0.0}));

  // Growing from two to four columns keeps x and y and gives the new columns empty names. The
  // dropped z does not come back.
  df.reset(1, 4);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"x", "y", "", ""}));
}

TEST_F(DataFrameFixture, RowAndColumnAccess) {
  // The frame has three columns, so the fourth value, 99.0, is ignored instead of being refused.
  df.fillRow(0, {7.0, 8.0, 9.0, 99.0});
  EXPECT_EQ(df.fetchRow(0), (std::vector<double>{7.0, 8.0, 9.0}));
  df.fillCol(2, {-1.0, -2.0});
  EXPECT_EQ(df.column(2), (std::vector<double>{-1.0, -2.0}));
  // at() gives a reference, so the assignment changes the frame itself. The -2.0 in the expected
  // row comes from the fillCol call above.
  df.at(1, 0) = MISSING_DATA_DOUBLE;
  EXPECT_EQ(df.fetchRow(1), (std::vector<double>{MISSING_DATA_DOUBLE, 5.0, -2.0}));
}

TEST_F(DataFrameFixture, SubsetColumnsByIndex) {
  // Columns follow the order of the request, and an index may repeat: {2, 0, 2} gives z, x, z.
  const DataFrame picked = df.subsetColumns(std::vector<int>{2, 0, 2});
  EXPECT_EQ(picked.nbrows(), 2);
  EXPECT_EQ(picked.nbcols(), 3);
  EXPECT_EQ(picked.colnames(), (std::vector<std::string>{"z", "x", "z"}));
  EXPECT_EQ(picked.rownames(), df.rownames());
  EXPECT_EQ(picked.fetchRow(0), (std::vector<double>{3.0, 1.0, 3.0}));

  // The two-integer form takes a range with both ends included, in either order. Thus (2, 0) gives
  // x, y, z and not the reverse.
  const DataFrame backwards = df.subsetColumns(2, 0);
  EXPECT_EQ(backwards.colnames(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(df.subsetColumns(1, 2).colnames(), df.subsetColumns(2, 1).colnames());
  // The vector type is spelled out to choose the overload by index; bare braces would suit the
  // overload by name just as well.
  EXPECT_EQ(df.subsetColumns(std::vector<int>{}).nbcols(), 0);

  expectRuntimeError([&] { df.subsetColumns(std::vector<int>{-1}); },
                     located("bad column index -1", 134, "subsetColumns"));
  expectRuntimeError([&] { df.subsetColumns(std::vector<int>{0, 3}); },
                     located("bad column index 3", 134, "subsetColumns"));
  expectRuntimeError([&] { df.subsetColumns(1, 3); }, located("bad column index 3", 134, "subsetColumns"));
}

TEST_F(DataFrameFixture, SplitOffColumnsMovesTheLastOnes) {
  struct Case {
    int from;
    std::vector<std::string> kept;
    std::vector<std::string> split;
  };
  const std::vector<Case> cases = {
      {0, {}, {"x", "y", "z"}}, {1, {"x"}, {"y", "z"}}, {2, {"x", "y"}, {"z"}}, {3, {"x", "y", "z"}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // Works on a copy, because splitOffColumns takes columns away from the frame it is called on
    // and df must stay intact for the comparisons.
    DataFrame whole = df;
    const DataFrame right = whole.splitOffColumns(c.from);
    EXPECT_EQ(whole.colnames(), c.kept);
    EXPECT_EQ(right.colnames(), c.split);
    EXPECT_EQ(whole.nbcols() + right.nbcols(), df.nbcols());
    // Both parts keep the row count, even when one has no columns left, as with a split at 0 or at
    // 3.
    EXPECT_EQ(whole.nbrows(), df.nbrows());
    EXPECT_EQ(right.nbrows(), df.nbrows());
    EXPECT_EQ(right.rownames(), df.rownames());
    // Column j of the split part was column from + j before: after a split at 1, its column 0 is
    // y.
    for (int j = 0; j < right.nbcols(); ++j) EXPECT_EQ(right.column(j), df.column(c.from + j));
    for (int j = 0; j < whole.nbcols(); ++j) EXPECT_EQ(whole.column(j), df.column(j));
  }
  // Splits from 0 to 3 are valid here, so these are the nearest bad values on each side. A refused
  // split must leave the column names as they were.
  for (const int bad : {-1, 4}) {
    DataFrame whole = df;
    EXPECT_THROW(whole.splitOffColumns(bad), std::runtime_error);
    EXPECT_EQ(whole.colnames(), df.colnames());
  }
}

TEST_F(DataFrameFixture, SubsetColumnsByName) {
  const DataFrame twice = df.subsetColumns(std::vector<std::string>{"y", "y"});
  EXPECT_EQ(twice.colnames(), (std::vector<std::string>{"y", "y"}));
  EXPECT_EQ(twice.column(1), (std::vector<double>{2.0, 5.0}));

  expectRuntimeError([&] { df.subsetColumns(std::vector<std::string>{"x", "w"}); },
                     located("column name w can not be found in the data frame", 158, "subsetColumns"));

  // When a name occurs twice the later column wins: {2, 5} are the values of the second column,
  // while the first holds {1, 4}.
  df.colnames({"x", "x", "z"});
  EXPECT_EQ(df.subsetColumns(std::vector<std::string>{"x"}).column(0), (std::vector<double>{2.0, 5.0}));

  // A single empty name blocks every lookup by name, even for x, which is present.
  df.colnames({"x", "", "z"});
  expectRuntimeError(
      [&] { df.subsetColumns(std::vector<std::string>{"x"}); },
      located("in subsetColumns(col_names), the data frame must have defined colnames", 148, "subsetColumns"));
}

TEST(DataFrameTest, PrintsAnAlignedTable) {
  DataFrame df;
  df.assign({{"", "x", "long_name"}, {"a", "1", "NA"}, {"bb", "2.5", "3"}}, true);
  // Row names are padded to the longest, "bb", and the last column to its nine-character name. The
  // missing cell prints as NA.
  EXPECT_EQ(printed(df),
            "   |    x | long_name |\n"
            "-- |------|-----------|\n"
            " a |    1 |        NA |\n"
            "bb |  2.5 |         3 |\n"
            "\n");

  // Without row names the leading field shrinks to nothing. The large value prints with six
  // significant digits and overflows its column, and the header and the other rows are not widened
  // to match.
  df.rownames({});
  df.at(0, 0) = 123456789.0;
  EXPECT_EQ(printed(df),
            " |    x | long_name |\n"
            " |------|-----------|\n"
            " | 1.23457e+08 |        NA |\n"
            " |  2.5 |         3 |\n"
            "\n");
}

TEST(DataFrameTest, BuildsFromDelimitedText) {
  // Fields are split at ';' and the blank line adds no row. The cell "x" is not a number, so it
  // becomes missing.
  const DataFrame df(std::string("id;a;b\nr1;1;2\n\nr2;3;x\n"), true);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(df.rownames(), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(df.column(1), (std::vector<double>{2.0, MISSING_DATA_DOUBLE}));

  expectRuntimeError([] { DataFrame(std::string(""), false); },
                     located("Error in DataFrame::assign(): no rows", 37, "assign"));
}

TEST(DataFrameTest, LoadsFromAFile) {
  const std::filesystem::path dir = vantrel::testing_support::uniqueTempPath("vantrel_dataframe_test");
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "data.csv";
  {
    // The inner block closes the stream, which writes its buffer out before the file is loaded.
    std::ofstream out(file);
    // The last line has no newline on purpose; it must still count as a row.
    out << "a;b\n1;2\n3;4";
  }
  const DataFrame df = DataFrame::load(file.string(), false);
  EXPECT_EQ(df.nbrows(), 2);
  EXPECT_EQ(df.fetchRow(1), (std::vector<double>{3.0, 4.0}));

  // Runs while the directory still exists, so that the file itself is what cannot be found.
  EXPECT_THROW(DataFrame::load((dir / "absent.csv").string(), false), std::filesystem::filesystem_error);
  std::filesystem::remove_all(dir);
}
