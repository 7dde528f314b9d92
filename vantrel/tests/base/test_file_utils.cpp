/*
 * Checks the helpers that turn delimited text into rows of strings, write a DataFrame back as
 * text, and handle files, directories and temporary names. There are two CSV dialects: a plain one
 * that splits at the delimiter and prints six significant digits, and a quoted one that honours
 * double quotes and keeps doubles exact. The round-trip tests feed written text back through a
 * parser into a new frame, so writer and reader must change together. Tests that touch the disk
 * mostly work inside a scratch directory owned by the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/file_utils.h"
#include "test_support.h"

using vantrel::DataFrame;
using vantrel::MISSING_DATA_DOUBLE;
namespace FileUtils = vantrel::FileUtils;
namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::string>;

// A scratch directory removed after each test.
class FileUtilsFixture : public ::testing::Test {
 protected:
  // Anything left at that path is removed first, so a test starts with an empty directory.
  FileUtilsFixture() : dir(vantrel::testing_support::uniqueTempPath("vantrel_file_utils_test")) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~FileUtilsFixture() override { fs::remove_all(dir); }

  // Binary mode keeps the bytes as given, with no newline translation on Windows. The stream
  // closes when the function returns, so the file is complete before the caller opens it.
  fs::path write(const std::string& name, const std::string& text) const {
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
  }

  const fs::path dir;
};

}  // namespace

TEST(FileUtilsTest, SplitsLinesAtTheDelimiter) {
  // Quotes and carriage returns are ordinary characters here. A trailing delimiter adds no empty
  // field, so "a;b;" gives two fields and ";" gives a single empty one, whereas empty fields at
  // the start or in the middle are kept.
  const std::pair<const char*, Fields> cases[] = {
      {"a;b", {"a", "b"}},    {";a", {"", "a"}},       {"a;;b", {"a", "", "b"}}, {"a;b;", {"a", "b"}},
      {";", {""}},            {"a,b", {"a,b"}},        {"1;;3", {"1", "", "3"}}, {"1;2;", {"1", "2"}},
      {" a ; b", {" a ", " b"}}, {"\"x;y\"", {"\"x", "y\""}}, {"a;b\r", {"a", "b\r"}}, {"  ", {"  "}},
  };
  for (const auto& c : cases) {
    FileUtils::Rows rows;
    // Wrapping the text in std::string makes the argument content to parse; an fs::path in the
    // same position names a file to open.
    FileUtils::parseCSV(std::string(c.first), rows, ';');
    ASSERT_EQ(rows.size(), 1u) << c.first;
    EXPECT_EQ(rows[0], c.second) << c.first;
  }
}

TEST(FileUtilsTest, QuotedReaderFollowsTheUsualCsvRules) {
  using Rows = FileUtils::Rows;
  // Unlike the plain splitter, a trailing delimiter yields a last empty field, so "a;b;" has
  // three. A quote is special only at the start of a field: a"b stays as it is, while "a"b becomes
  // ab. A carriage return is dropped only before a newline. Blank lines give no row, but a quoted
  // empty field does.
  const std::pair<const char*, Rows> cases[] = {
      {"a;b", {{"a", "b"}}},
      {"a;b;", {{"a", "b", ""}}},
      {"8;8;\n", {{"8", "8", ""}}},
      {";", {{"", ""}}},
      {";a", {{"", "a"}}},
      {"\"a\";\"b\"", {{"a", "b"}}},
      {"\"x;y\";z", {{"x;y", "z"}}},
      {"\"say \"\"hi\"\"\";1", {{"say \"hi\"", "1"}}},
      {"\"\";\"\"", {{"", ""}}},
      {"\"\"", {{""}}},
      {"\"two\nlines\";1\n2;3", {{"two\nlines", "1"}, {"2", "3"}}},
      {"a\"b;c", {{"a\"b", "c"}}},
      {"\"a\"b;c", {{"ab", "c"}}},
      {"a;b\r\n1;2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a;b\r", {{"a", "b\r"}}},
      {"x\n\n\r\ny\n", {{"x"}, {"y"}}},
      {" a ; b", {{" a ", " b"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Rows rows;
    FileUtils::parseQuotedCSV(c.first, rows, ';');
    EXPECT_EQ(rows, c.second) << c.first;
  }
  Rows rows;
  FileUtils::parseQuotedCSV("\"a\",\"b\"\n1,2", rows, ',');
  EXPECT_EQ(rows, (Rows{{"a", "b"}, {"1", "2"}}));

  try {
    FileUtils::parseQuotedCSV("a;b\n\"open;1\n2;3\n", rows, ';');
    ADD_FAILURE() << "an unclosed quote was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the double quote opened on line 2 is never closed");
  }
}

TEST(FileUtilsTest, SkipsEmptyLinesAndAppends) {
  // The parser appends to rows and does not clear them, so a caller that reuses the vector keeps
  // its earlier content.
  FileUtils::Rows rows{{"kept"}};
  FileUtils::parseCSV(std::string("x;y\n1;2\n\n3;4"), rows, ';');
  EXPECT_EQ(rows, (FileUtils::Rows{{"kept"}, {"x", "y"}, {"1", "2"}, {"3", "4"}}));

  FileUtils::Rows commas;
  // The second line, ",c,", keeps its leading empty field but loses the trailing one, giving two
  // fields.
  std::istringstream in("a,b\n,c,\n");
  FileUtils::parseCSV(in, commas, ',');
  EXPECT_EQ(commas, (FileUtils::Rows{{"a", "b"}, {"", "c"}}));
}

TEST_F(FileUtilsFixture, ParsesFilesAndReportsUnopenableOnes) {
  FileUtils::Rows rows;
  FileUtils::parseCSV(write("in.csv", "h1;h2\n5;6\n"), rows, ';');
  EXPECT_EQ(rows, (FileUtils::Rows{{"h1", "h2"}, {"5", "6"}}));

  try {
    // The exception carries the path but a zero error code, so callers have to rely on its type
    // and text. The two rows read before must survive the failed open.
    FileUtils::parseCSV(dir / "absent.csv", rows, ';');
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("error opening file"), std::string::npos) << e.what();
    EXPECT_EQ(e.path1(), dir / "absent.csv");
    EXPECT_EQ(e.code().value(), 0);
  }
  EXPECT_EQ(rows.size(), 2u);
}

TEST(FileUtilsTest, WritesDelimitedText) {
  DataFrame df;
  df.assign({{"", "a", "b"}, {"r1", "1", "NA"}, {"r2", "2.5", "3"}}, true);
  std::ostringstream out;
  FileUtils::writeCSV(out, df, ';');
  // The plain writer leaves out the row names r1 and r2, and the header has no corner cell.
  EXPECT_EQ(out.str(), "a;b\n1;NA\n2.5;3\n");

  DataFrame header_only;
  header_only.assign({{"a", "b"}}, false);
  std::ostringstream header;
  FileUtils::writeCSV(header, header_only, ',');
  EXPECT_EQ(header.str(), "a,b\n");
}

TEST(FileUtilsTest, WrittenTextReadsBackIntoTheSameFrame) {
  DataFrame df(3, 2);
  df.colnames({"u", "v"});
  df.fillRow(0, {0.125, MISSING_DATA_DOUBLE});
  df.fillRow(1, {-4.0, 1e-3});
  df.fillRow(2, {1.0 / 3.0, 1e10});
  std::ostringstream out;
  FileUtils::writeCSV(out, df, ';');

  // The missing cell travels as "NA" and comes back as the marker. Column 1 survives exactly
  // because its values, such as 0.001, need few digits, while 1/3 in column 0 does not.
  const DataFrame back(out.str(), false);
  EXPECT_EQ(back.colnames(), df.colnames());
  EXPECT_EQ(back.nbrows(), 3);
  EXPECT_EQ(back.column(1), df.column(1));
  EXPECT_EQ(back.at(0, 0), 0.125);
  EXPECT_EQ(back.at(2, 0), 0.333333);  // six significant digits survive
}

TEST_F(FileUtilsFixture, SlurpEndsEveryLineWithANewline) {
  // A newline is added when the last line lacks one, so the result can be a byte longer than the
  // file. An empty file stays empty.
  EXPECT_EQ(FileUtils::slurp(write("a.txt", "one\ntwo").string()), "one\ntwo\n");
  EXPECT_EQ(FileUtils::slurp(write("b.txt", "one\n\n").string()), "one\n\n");
  EXPECT_EQ(FileUtils::slurp(write("c.txt", "").string()), "");
  try {
    FileUtils::slurp((dir / "absent.txt").string());
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error& e) {
    // A missing file already fails at the size query, so the text differs from the parser's "error
    // opening file".
    EXPECT_NE(std::string(e.what()).find("cannot get file size"), std::string::npos) << e.what();
  }
}

TEST_F(FileUtilsFixture, MkdirIfNeededCreatesParents) {
  // The last path component is taken as a file name: x and y are created, but out.txt is not.
  const fs::path file = dir / "x" / "y" / "out.txt";
  FileUtils::mkdir_if_needed(file.string());
  EXPECT_TRUE(fs::is_directory(dir / "x" / "y"));
  EXPECT_FALSE(fs::exists(file));
  FileUtils::mkdir_if_needed(file.string());  // already there: no error

  // A bare file name has no directory to create, so the call does nothing and raises no error.
  FileUtils::mkdir_if_needed("no_parent_part.txt");
  EXPECT_FALSE(fs::exists("no_parent_part.txt"));

  // A regular file stands where a directory is needed, so "sub" cannot be created below it.
  write("plain", "");
  EXPECT_THROW(FileUtils::mkdir_if_needed((dir / "plain" / "sub" / "f").string()), fs::filesystem_error);
}

TEST(FileUtilsTest, TmpnamCountsCalls) {
  // The two clock readings bracket both calls, so the test holds even if the second changes in
  // between.
  const long long before = static_cast<long long>(std::time(nullptr));
  const std::string first = FileUtils::poor_man_tmpnam("run", "tmp");
  const std::string second = FileUtils::poor_man_tmpnam("run", "tmp");
  const long long after = static_cast<long long>(std::time(nullptr));

  for (const std::string& name : {first, second}) {
    ASSERT_EQ(name.rfind("tmp/run_", 0), 0u) << name;
    const size_t sep = name.rfind('_');
    // Names look like "tmp/run_<seconds>_<count>". The prefix "tmp/run_" is 8 characters long, so
    // the seconds run from index 8 up to the last underscore.
    const long long seconds = std::stoll(name.substr(8, sep - 8));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
  }
  const long first_count = std::stol(first.substr(first.rfind('_') + 1));
  const long second_count = std::stol(second.substr(second.rfind('_') + 1));
  // Only the step from one call to the next is fixed, since earlier calls in the same process may
  // have advanced the counter.
  EXPECT_GE(first_count, 1);
  EXPECT_EQ(second_count, first_count + 1);
}

TEST(FileUtilsTest, PrintNa) {
  // NaN is a value of its own and prints as "nan"; only the missing marker becomes "NA". Other
  // numbers are rounded to six significant digits.
  const std::pair<double, const char*> cases[] = {
      {MISSING_DATA_DOUBLE, "NA"}, {2.5, "2.5"}, {std::nan(""), "nan"}, {-0.0001234567, "-0.000123457"}};
  for (const auto& c : cases) {
    std::ostringstream out;
    FileUtils::print_na(out, c.first);
    EXPECT_EQ(out.str(), c.second);
  }
}

TEST(FileUtilsTest, QuotedWriterReadsBackExactly) {
  DataFrame df(3, 2);
  df.colnames({"a;b", "say \"x\""});
  df.rownames({"r1", "r;2", "r\"3\""});
  // The sum 0.1 + 0.2 needs 17 significant digits to read back as the same double, so a writer
  // limited to six would fail here.
  const double values[3][2] = {{0.1 + 0.2, MISSING_DATA_DOUBLE},
                               {-std::numeric_limits<double>::infinity(), 1e-300},
                               {123456789.125, -0.5}};
  for (int i = 0; i < 3; ++i) df.fillRow(i, {values[i][0], values[i][1]});

  std::ostringstream out;
  FileUtils::writeQuotedCSV(out, df, ';');
  // Fields are quoted only when they contain the delimiter or a quote, and inner quotes are
  // doubled, so r"3" is written as "r""3""". Row names are written too, under an empty corner cell
  // that assign drops again on reading.
  EXPECT_EQ(out.str(),
            ";\"a;b\";\"say \"\"x\"\"\"\n"
            "r1;0.30000000000000004;NA\n"
            "\"r;2\";-inf;1e-300\n"
            "\"r\"\"3\"\"\";123456789.125;-0.5\n");

  FileUtils::Rows rows;
  FileUtils::parseQuotedCSV(out.str(), rows, ';');
  DataFrame back;
  back.assign(rows, true);
  EXPECT_EQ(back.colnames(), df.colnames());
  EXPECT_EQ(back.rownames(), df.rownames());
  for (int j = 0; j < 2; ++j) EXPECT_EQ(back.column(j), df.column(j)) << j;

  // Without row names neither a corner nor a leading column is written.
  DataFrame plain(1, 1);
  plain.colnames({"y"});
  std::ostringstream plain_out;
  FileUtils::writeQuotedCSV(plain_out, plain, ',');
  EXPECT_EQ(plain_out.str(), "y\n0\n");
}
