// The tool's reader of delimited text: which cells are numbers, how lines and fields are split
// whatever the block boundaries, where each refusal points, and that no input makes it read on
// past a limit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "cli_io.h"
#include "csv_reader.h"
#include "test_support.h"

using vantrel::DataFrame;
using vantrel::MISSING_DATA_DOUBLE;
using vantrel::cli::CellKind;
using vantrel::cli::CsvLimits;
using vantrel::cli::CsvReader;
namespace cli = vantrel::cli;
namespace fs = std::filesystem;

namespace {

// Expected missing cells are written with this value and compared with EXPECT_EQ, so the tests
// depend on the marker comparing equal to itself, which a NaN would not do.
constexpr double NA = MISSING_DATA_DOUBLE;

// Small blocks put block boundaries inside byte-order marks, CRLF pairs, doubled quotes and fields.
const size_t kBlockSizes[] = {cli::kCsvBlockBytes, 4, 5, 7};

// Builds a new reader and stream per call, so nothing carries over between block sizes. A refusal
// leaves as the reader's exception; refusal() turns it into text, while the tests that expect a
// frame let it fail them.
DataFrame readText(const std::string& text, char sep = ';', bool rownames = false, const CsvLimits& limits = {},
                   size_t block = cli::kCsvBlockBytes) {
  std::istringstream in(text);
  return CsvReader(sep, rownames, limits, block).read(in);
}

// The message of reading the text, or "" when it reads; the same for every block size.
std::string refusal(const std::string& text, char sep = ';', bool rownames = false, const CsvLimits& limits = {}) {
  std::string first;
  for (const size_t block : kBlockSizes) {
    std::string message;
    try {
      readText(text, sep, rownames, limits, block);
    } catch (const std::runtime_error& e) {
      // Other exception types are not caught here and fail the calling test, so this also holds
      // the reader to std::runtime_error for what it refuses.
      message = e.what();
    }
    // The first size, the reader's own default, sets the message that the smaller sizes must
    // repeat. It has to stay first in kBlockSizes, or the comparison would start from an unset
    // baseline.
    if (block == kBlockSizes[0]) {
      first = message;
    } else {
      EXPECT_EQ(message, first) << "block of " << block << " bytes";
    }
  }
  return first;
}

// The expected result, stored by column as DataFrame is: the rows 1;2 and 3;4 become columns {{1,
// 3}, {2, 4}}. An empty rownames means the frame must have none.
struct Frame {
  std::vector<std::string> colnames;
  std::vector<std::string> rownames;
  std::vector<std::vector<double>> columns;
};

void expectFrame(const DataFrame& df, const Frame& expected) {
  EXPECT_EQ(df.colnames(), expected.colnames);
  EXPECT_EQ(df.rownames(), expected.rownames);
  // An ASSERT, because the loop indexes expected.columns by the frame's own column count; a frame
  // with too many columns would otherwise read past the end. It returns from this helper alone,
  // and the caller goes on to its next case.
  ASSERT_EQ(df.nbcols(), static_cast<int>(expected.columns.size()));
  for (int j = 0; j < df.nbcols(); ++j) EXPECT_EQ(df.column(j), expected.columns[static_cast<size_t>(j)]) << j;
}

// Serves `head`, then `filler` bytes without end, counting what is taken.
class EndlessBuffer : public std::streambuf {
 public:
  // Spreads the one byte over a chunk of 4096, so that xsgetn copies long runs instead of looping
  // once per byte.
  EndlessBuffer(std::string head, char filler) : EndlessBuffer(std::move(head), std::string(4096, filler)) {}
  // The chunk must not be empty: xsgetn takes a position modulo its size.
  EndlessBuffer(std::string head, std::string chunk) : head_(std::move(head)), chunk_(std::move(chunk)) {}
  size_t served() const { return served_; }

 protected:
  // Serves bulk reads such as istream::read. The base class's underflow is left as it is, so
  // extraction one character at a time would meet end of file at once instead of endless data.
  std::streamsize xsgetn(char* out, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const std::string& from = offset_ < head_.size() ? head_ : chunk_;
      // offset_ counts from the start of the whole stream and does not wrap; the place in the
      // chunk is derived from it. With a head of 4 bytes and a chunk of 4096, offset 4 is chunk
      // byte 0, and so is offset 4100.
      const size_t at = offset_ < head_.size() ? offset_ : (offset_ - head_.size()) % chunk_.size();
      // Stops at the end of the current piece, so the next pass can switch from head to chunk or
      // start the chunk again. A request for 10 bytes with a 4-byte head copies 4, then 6.
      const size_t take = std::min(from.size() - at, static_cast<size_t>(n - done));
      std::memcpy(out + done, from.data() + at, take);
      done += static_cast<std::streamsize>(take);
      offset_ += take;
    }
    // The request is met in full each time, so the stream never reports its end, and served_ is
    // the number of bytes the reader asked for, whether or not it used them.
    served_ += static_cast<size_t>(n);
    return n;
  }

 private:
  std::string head_;
  std::string chunk_;
  size_t offset_ = 0;
  size_t served_ = 0;
};

}  // namespace

TEST(CsvCells, ANumberOnlyWhenTheWholeCellIsOne) {
  const double kMax = std::numeric_limits<double>::max();
  const double kTiny = std::numeric_limits<double>::denorm_min();
  // Enough digits to overflow a double on their own. "1" with these zeros and e-800 is 1e-400,
  // which reads as 0, whereas "0." with these zeros and 1e999 is about 1e598 and too large. The
  // exponent and the digits must therefore be weighed together, not one after the other.
  const std::string zeros400(400, '0');
  const std::pair<std::string, double> numbers[] = {
      {"1.5", 1.5},       {"-2", -2},           {"+3", 3},           {" 4 ", 4},
      {"\t5\t", 5},       {"1e3", 1000},        {"1E+3", 1000},      {"-2e-3", -2e-3},
      {".5", 0.5},        {"5.", 5},            {"-.5e1", -5},       {"007", 7},
      {"0", 0},           {"0.1", 0.1},         {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1.7976931348623157e308", kMax},         {"4.9e-324", kTiny}, {"1e-310", 1e-310},
      {"1e-400", 0},      {"1" + zeros400 + "e-800", 0},             {"0." + zeros400 + "1", 0},
      {"0e999999999999", 0}, {"1e-99999999999999999999", 0},        {"123456789e-330", 1.23456789e-322},
      {"", NA},           {"   ", NA},          {"NA", NA},          {"NaN", NA},
      {" NA\t", NA},
  };
  for (const auto& [text, value] : numbers) {
    const cli::Cell cell = cli::readCell(text);
    // The table has no column for the kind: a row whose expected value is NA must come back as
    // kMissing, the others as kNumber.
    EXPECT_EQ(cell.kind, vantrel::is_na(value) ? CellKind::kMissing : CellKind::kNumber) << "'" << text << "'";
    // Exact equality with no tolerance: the cell must give the same double as the compiler gives
    // for the literal, down to denormals such as 1e-310.
    EXPECT_EQ(cell.value, value) << "'" << text << "'";
  }
  // Zero and minus zero compare equal, so the table cannot show a lost sign. The second case
  // reaches minus zero by underflow.
  EXPECT_TRUE(std::signbit(cli::readCell("-0").value));
  EXPECT_TRUE(std::signbit(cli::readCell("-1e-400").value));

  // Near misses of what is accepted. NA and NaN are missing values in exactly that case, so "na"
  // and "nan" are refused as text, while the spellings of infinity have a kind of their own. The
  // text with a NUL is built with its length, since a plain literal would end at the NUL and leave
  // a valid "1".
  const std::pair<std::string, CellKind> refused[] = {
      {"hello", CellKind::kNotANumber},   {"0.95abc", CellKind::kNotANumber}, {"0.1junk", CellKind::kNotANumber},
      {"0x0.F3", CellKind::kNotANumber},  {"nan", CellKind::kNotANumber},     {"na", CellKind::kNotANumber},
      {"N/A", CellKind::kNotANumber},     {"1,5", CellKind::kNotANumber},     {"1 2", CellKind::kNotANumber},
      {"+", CellKind::kNotANumber},       {"-", CellKind::kNotANumber},       {".", CellKind::kNotANumber},
      {"e5", CellKind::kNotANumber},      {"1e", CellKind::kNotANumber},      {"1e+", CellKind::kNotANumber},
      {"--1", CellKind::kNotANumber},     {"+-1", CellKind::kNotANumber},     {"1.2.3", CellKind::kNotANumber},
      {"1e5.5", CellKind::kNotANumber},   {"1d5", CellKind::kNotANumber},     {"1_000", CellKind::kNotANumber},
      {"\"1\"", CellKind::kNotANumber},   {"1\n", CellKind::kNotANumber},     {"1;2", CellKind::kNotANumber},
      {std::string("1\0", 2), CellKind::kNotANumber},
      {"\xEF\xBC\x91", CellKind::kNotANumber},  // a full-width digit one
      {"Inf", CellKind::kInfinite},       {"-inf", CellKind::kInfinite},      {"+Infinity", CellKind::kInfinite},
      {"1e999", CellKind::kTooLarge},     {"-1e999", CellKind::kTooLarge},    {"1.8e308", CellKind::kTooLarge},
      {"1" + zeros400, CellKind::kTooLarge}, {"0." + zeros400 + "1e999", CellKind::kTooLarge},
  };
  // The kind alone is compared; these cases make no promise about the value that comes with a
  // refused cell.
  for (const auto& [text, kind] : refused) {
    const cli::Cell cell = cli::readCell(text);
    EXPECT_EQ(cell.kind, kind) << "'" << text << "'";
  }
}

TEST(CsvReader, LinesAndFieldsSplitTheSameAcrossBlocks) {
  const Frame ab{{"a", "b"}, {}, {{1, 3}, {2, 4}}};
  // Empty lines are skipped, but a line holding just a separator is a row of missing cells. A
  // quote has meaning at the start of a field only: a"b keeps it, and text after the closing quote
  // is appended, so "a"x gives ax. Quoted cells are still read as numbers, spaces around them
  // included. The byte-order mark is a separate literal before a;b because \xBF followed by an a
  // would be one longer hex escape.
  const std::pair<std::string, Frame> cases[] = {
      {"a;b\n1;2\n3;4\n", ab},
      {"a;b\r\n1;2\r\n3;4\r\n", ab},
      {"a;b\r1;2\r3;4\r", ab},
      {"a;b\r\n1;2\r3;4\n", ab},
      {"a;b\n1;2\n3;4", ab},
      {"a;b\r1;2\r3;4", ab},
      {"\n\na;b\n\n1;2\r\n\r\n\r\r3;4\n\n", ab},
      {"\xEF\xBB\xBF" "a;b\r\n1;2\r\n3;4", ab},
      {"\xEF\xBB\xBF\"a\";b\n1;2\n3;4\n", ab},
      {"\"a\";\"b\"\n\"1\";\" 2 \"\n3 ;\t4\n", ab},
      {"a;b\n\"\";\" NA \"\n", {{"a", "b"}, {}, {{NA}, {NA}}}},
      {"a;b;c\n1;2;3\n8;8;\n", {{"a", "b", "c"}, {}, {{1, 8}, {2, 8}, {3, NA}}}},
      {"a;b\n;\nNA;NaN\n", {{"a", "b"}, {}, {{NA, NA}, {NA, NA}}}},
      {"\"two\nlines\";\"c\r\nr\";\"x\ry\"\n1;2;3\n", {{"two\nlines", "c\r\nr", "x\ry"}, {}, {{1}, {2}, {3}}}},
      {"\"say \"\"x\"\"\";\"a;b\"\n1;2\n", {{"say \"x\"", "a;b"}, {}, {{1}, {2}}}},
      {"\"a\"x;b\n1;2\n", {{"ax", "b"}, {}, {{1}, {2}}}},
      {"a\"b;c\n1;2\n", {{"a\"b", "c"}, {}, {{1}, {2}}}},
      {"a;b\n", {{"a", "b"}, {}, {{}, {}}}},
      {"x\n1e-400\n-0.5e-2\n", {{"x"}, {}, {{0, -0.005}}}},
      {"\xEF\xBB\xBFx", {{"x"}, {}, {{}}}},
  };
  for (const auto& [text, expected] : cases) {
    // Cut into pieces of 4, the text a;b CR LF 1;2 has its CR at the end of the first piece and
    // its LF at the start of the second. Taking the two for separate line ends would still skip
    // the empty line here, but it would shift the line numbers in refusals.
    for (const size_t block : kBlockSizes) {
      // Failures are reported at lines inside expectFrame, so the trace is what tells which text
      // and block size they belong to.
      SCOPED_TRACE("'" + text + "', block of " + std::to_string(block));
      expectFrame(readText(text, ';', false, {}, block), expected);
    }
  }
}

TEST(CsvReader, RowNamesWithOrWithoutTheCorner) {
  // The corner is settled by counting. A header of 3 fields over rows of 3 has a corner, whose
  // name ("id" or empty) is dropped; a header of 2 over rows of 3 is column names throughout. With
  // no row to compare, as in the last case, an empty first name is taken as the corner.
  const Frame xy{{"x", "y"}, {"r1", "r2"}, {{1, 3}, {2, 4}}};
  const std::pair<std::string, Frame> cases[] = {
      {";x;y\nr1;1;2\nr2;3;4\n", xy},
      {"id;x;y\nr1;1;2\nr2;3;4\n", xy},
      {"x;y\nr1;1;2\nr2;3;4\n", xy},  // as R's write.table writes it
      {"\"\",\"x\",\"y\"\n\"r1\",1,2\n\"r2\",3,4\n", xy},
      {"id\nr1\n\"r 2\"\n", {{}, {"r1", "r 2"}, {}}},
      {"x\nr1;1\n", {{"x"}, {"r1"}, {{1}}}},
      {";x;y\n", {{"x", "y"}, {}, {{}, {}}}},
  };
  for (const auto& [text, expected] : cases) {
    // The case that contains a comma is the comma-separated one; a comma inside a field of another
    // case would pick the wrong separator.
    const char sep = text.find(',') != std::string::npos ? ',' : ';';
    for (const size_t block : kBlockSizes) {
      SCOPED_TRACE("'" + text + "', block of " + std::to_string(block));
      expectFrame(readText(text, sep, true, {}, block), expected);
    }
  }
}

TEST(CsvReader, RefusalsNameTheLineTheColumnAndWhatToChange) {
  const std::string not_a_number =
      " is not a number (write numbers as 1.5 or -2e-3, and NA or an empty cell for a missing value)";
  const std::string one_per_column =
      ": every line needs one field per column (check --sep and the quotes on that line)";
  // An empty message means that the text must read without a refusal.
  struct Case {
    std::string text;
    bool rownames;
    std::string message;
  };
  const Case cases[] = {
      {"a;x2\n1;2\n3;0.95abc\n", false, "line 3, column 2 (\"x2\"): '0.95abc'" + not_a_number},
      {"a;b\r\r1;2\r3;hello\r", false, "line 4, column 2 (\"b\"): 'hello'" + not_a_number},
      {"a;b\r\n1;2\r\n\r\n3;0x0.F3", false, "line 4, column 2 (\"b\"): '0x0.F3'" + not_a_number},
      {"\"a\nb\";c\n1;x\n", false, "line 3, column 2 (\"c\"): 'x'" + not_a_number},
      {"a;b\n\"1\n\n\";2\n", false, "line 2, column 1 (\"a\"): '1\\n\\n'" + not_a_number},
      {"a\n" + std::string(50, 'z') + "\n", false, "line 2, column 1 (\"a\"): '" + std::string(40, 'z') + "...'" +
                                                      not_a_number},
      {"a\n\x01\x7f\n", false, "line 2, column 1 (\"a\"): '\\x01\\x7f'" + not_a_number},
      {"a;b\n1;Inf\n", false,
       "line 2, column 2 (\"b\"): 'Inf' is an infinite value, which is not read (write a finite number, or NA for a "
       "missing value)"},
      {"a;b\n1;-1e999\n", false,
       "line 2, column 2 (\"b\"): '-1e999' is too large for a number (at most about 1.8e308; write NA for a missing "
       "value)"},
      {"a,b\n1,2\n", false,
       "line 2, column 1 (\"a,b\"): '1,2' is not a number (the header is one column: check --sep, such as --sep ,)"},
      {"a;b;c\n1;2;3\n4;5\n", false, "line 3 has 2 fields, the header has 3" + one_per_column},
      {"a;b\n1;2;3\n", false, "line 2 has 3 fields, the header has 2" + one_per_column},
      {"a\n1;2;3;4\n", false, "line 2 has 4 fields, the header has 1" + one_per_column},
      {"a;b\n1;2\n3", false, "line 3 has 1 field, the header has 2" + one_per_column},
      {"", false, "no header line: the file is empty (its first line must name the columns)"},
      {"\n\r\n\r", true, "no header line: the file is empty (its first line must name the columns)"},
      {"a;b\n1;2\n\"3;4\n", false, "the double quote opened on line 3 is never closed"},
      {"a;a;y\n1;2;3\n", false, "the column name 'a' is used twice (columns 1 and 2); rename one of them"},
      {"a;;y\n1;2;3\n", false, "column 2 has no name in the header; every column needs a name"},
      {"a;b;\n1;2;3\n", false, "column 3 has no name in the header; every column needs a name"},
      {std::string("a;b\n1;\0\n", 8), false,
       "line 2, column 2 (\"b\"): a NUL byte, so this is not a text file (the data must be delimited text)"},
      {std::string("\0", 1), false,
       "line 1, column 1: a NUL byte, so this is not a text file (the data must be delimited text)"},
      {std::string("a\n\"x\ny\0\"", 8), false,
       "line 3, column 1 (\"a\"): a NUL byte, so this is not a text file (the data must be delimited text)"},
      // With row names, the first row says whether the header has a corner.
      {"x;y\nr1;1;abc\n", true, "line 2, column 3 (\"y\"): 'abc'" + not_a_number},
      {";x;y\nr1;1;abc\n", true, "line 2, column 3 (\"y\"): 'abc'" + not_a_number},
      {";x;y\nr1;abc;1\nr2;2;abc\n", true, "line 2, column 2 (\"x\"): 'abc'" + not_a_number},
      {"x;y\nr1;1;2\nr2;1\n", true,
       "line 3 has 2 fields, the lines above have 3 (a row name and 2 values)" + one_per_column},
      {";x;y\nr1;1;2\nr2;1;2;3\n", true, "line 3 has 4 fields, the header has 3" + one_per_column},
      {"x;y\nr1;1;2;3\n", true,
       "line 2 has 4 fields, the header has 2: with --row-names, a line has as many fields as the header, or one "
       "more when the header has no name above the row names"},
      {"x;x\nr1;1;2\n", true, "the column name 'x' is used twice (columns 2 and 3); rename one of them"},
      {";x;x\nr1;1;2;3;4\n", true, "the column name 'x' is used twice (columns 2 and 3); rename one of them"},
      {";x;x\nr1\n", true, "the column name 'x' is used twice (columns 2 and 3); rename one of them"},
      {";x\nr1;1\n", true, ""},
  };
  // With row names, column numbers count the row-name column even when the header leaves it out:
  // in x;x over r1;1;2 the repeated names are columns 2 and 3. A repeated name is also reported
  // ahead of a wrong field count in the first row.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text, ';', c.rownames), c.message) << "'" << c.text << "'";
  // The same text is refused above with ';' as separator, where 1,2 is a single cell; here it
  // shows that changing --sep as that message suggests is enough.
  EXPECT_EQ(refusal("a,b\n1,2\n", ','), "");
  EXPECT_EQ(refusal("a\tb\n1\t2\n", '\t'), "");
}

TEST(CsvReader, LimitsAreRefusedAsSoonAsTheyArePassed) {
  // Limits low enough to be passed by a few bytes; each is inclusive, so the value itself must
  // still read.
  CsvLimits small;
  small.max_field_bytes = 8;
  small.max_columns = 3;
  small.max_rows = 2;
  const std::string long_field = "a field longer than 8 bytes, the limit of a name, a cell or a row name (check --sep)";
  const std::string long_quoted =
      "a quoted field longer than 8 bytes, the limit of a name, a cell or a row name (is its closing double quote "
      "missing?)";
  const std::string many_columns = "line 1: more than 3 columns, the most a data file may have (check --sep)";
  // Names and cells of exactly 8 bytes, 3 columns and 2 rows pass. Field length is counted after
  // unquoting: the quoted name here is 9 bytes as written but 5 as read. The row-name column does
  // not count towards max_columns, so 4 fields are accepted with row names.
  const std::pair<std::string, bool> good[] = {
      {"abcdefgh;b\n1.234567;2\n", false}, {"\"a;\"\"b\"\"\";b\n1;2\n", false}, {"a;b;c\n1;2;3\n4;5;6\n", false},
      {";a;b;c\nabcdefgh;1;2;3\n", true},   {"a;b;c\nr;1;2;3\n", true},
  };
  for (const auto& [text, rownames] : good) EXPECT_EQ(refusal(text, ';', rownames, small), "") << text;
  const std::pair<std::string, std::string> refused[] = {
      {"abcdefghi;b\n", "line 1, column 1: " + long_field},
      {"a;b\n1;123456789\n", "line 2, column 2 (\"b\"): " + long_field},
      {"a;b\n1;2\n3;4\n5;6\n", "line 4: more than 2 rows, the most a data file may hold (split the file)"},
      {"a;b\n1;\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\n", "line 2, column 2 (\"b\"): " + long_quoted},
      {"a;\"b\n\n\n\n\n\n\n\n\n\"\n", "line 1, column 2: " + long_quoted},
      {"a;b;c;d\n", many_columns},
      {"a;b;c\n1;2;3;4;5\n", "line 2 has 5 fields, the header has 3" +
                                 std::string(": every line needs one field per column (check --sep and the "
                                             "quotes on that line)")},
      {"a;b;c\n1;2;3;4;5;6;7;8\n", "line 2 has more than 4 fields, the header has 3" +
                                       std::string(": every line needs one field per column (check --sep and "
                                                   "the quotes on that line)")},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(refusal(text, ';', false, small), message) << text;
  EXPECT_EQ(refusal(";a;b;c;d\n", ';', true, small), "line 1: more than 3 columns, the most a data file may have "
                                                        "(check --sep)");
  // Four header fields could be a corner and 3 columns, which is allowed. The row of 5 fields
  // shows that there is no corner, and so 4 columns, one too many.
  EXPECT_EQ(refusal("a;b;c;d\nr;1;2;3;4\n", ';', true, small), many_columns);
  EXPECT_EQ(refusal(";a\nabcdefghi;1\n", ';', true, small), "line 2, column 1 (the row names): " + long_field);

  // The documented limits themselves.
  const std::string name(65536, 'n');
  EXPECT_EQ(refusal(name + "\n1\n"), "");
  // 38 is the length of the expected text, which stops just before the byte count.
  EXPECT_EQ(refusal(name + "n\n1\n").substr(0, 38), "line 1, column 1: a field longer than ");
  std::string wide;
  // The loop runs to 100000 inclusive and so writes 100001 names, one over the limit. They are all
  // different, so a repeated name cannot be the reason for the refusal.
  for (int j = 0; j <= 100000; ++j) wide += "c" + std::to_string(j) + (j < 100000 ? ";" : "\n");
  EXPECT_EQ(refusal(wide), "line 1: more than 100000 columns, the most a data file may have (check --sep)");
}

TEST(CsvReader, AnEndlessInputIsRefusedWithinABlockOrTwo) {
  struct Case {
    std::string head;
    char filler;
    std::string message;
  };
  // Each filler runs into a different stop: a NUL, a field or quoted field that never ends, or a
  // line that never ends. The 100001 fields of the data line are the 100000 columns allowed plus
  // one for row names.
  const Case cases[] = {
      {"", '\0', "line 1, column 1: a NUL byte"},
      {"x\n1", '\0', "line 2, column 1 (\"x\"): a NUL byte"},
      {"", 'y', "line 1, column 1: a field longer than 65536 bytes"},
      {"\"", '\n', "line 1, column 1: a quoted field longer than 65536 bytes"},
      {"x\n", ';', "line 2 has more than 100001 fields, the header has 1"},
      {"", ';', "line 1: more than 100000 columns"},
  };
  for (const Case& c : cases) {
    // The stream keeps a pointer to the buffer and does not own it, so the buffer is declared
    // first and outlives it.
    EndlessBuffer endless(c.head, c.filler);
    std::istream in(&endless);
    std::string message;
    try {
      // The default limits and block size are used, as the bound on served() is stated in
      // kCsvBlockBytes. The input has no end, so a limit that failed to act would show as a test
      // that keeps running rather than as a wrong message.
      CsvReader(';', false).read(in);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    // Compares the start only, because the cases leave out the advice that ends each message.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    EXPECT_LE(endless.served(), 2 * cli::kCsvBlockBytes) << c.message;
  }
}

// A check of the column names refuses endless rows at once: it sees the names before any row is
// kept (with row names, once the first row has said whether the header names their column).
TEST(CsvReader, TheHeaderIsCheckedBeforeTheRowsAreRead) {
  for (const bool rownames : {false, true}) {
    // Whole rows only, so the chunk can repeat without a broken line at the seam; with row names
    // it grows to 4098 bytes, 683 rows of 6.
    std::string rows;
    while (rows.size() < 4096) rows += rownames ? "r;1;2\n" : "1;2\n";
    EndlessBuffer endless("x;y\n", rows);
    std::istream in(&endless);
    std::vector<std::string> seen;
    std::string message;
    try {
      // The second argument supplies the size hint, left at its defaults here as nothing was
      // counted; the third receives the column names. Its exception must end the read and arrive
      // with its message unchanged.
      CsvReader(';', rownames).read(in, [] { return cli::SizeHint(); }, [&](const std::vector<std::string>& names) {
        seen = names;
        throw std::runtime_error("no column 'z'");
      });
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "no column 'z'") << rownames;
    // The names must be the same in both passes: with row names, the first row of 3 fields shows
    // that x is a column and not the corner.
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"})) << rownames;
    EXPECT_LE(endless.served(), 2 * cli::kCsvBlockBytes) << rownames;
  }
}

TEST(CsvReader, CountsTheLinesThatAreNotEmpty) {
  // The count is of lines, not rows: quotes are not interpreted, so a quoted field with a line
  // break counts as 2. It also ends at a NUL: the 7-byte text gives 2, as the c after the NUL is
  // not reached. A last line without a line break still counts.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"", 0},          {"a", 1},           {"a\nb\n", 2},      {"a\r\nb\r\n", 2},
      {"a\rb\rc", 3},   {"\n\n\na\n\n", 1}, {"a\n\r\n\rb", 2},  {std::string("a\nb\0\nc\n", 7), 2},
      {"\"x\ny\"\n", 2},     {"a\r\r\nb", 2},      {"ab\n\ncd\r\n", 2}, {"\r\n", 0},
  };
  for (const auto& [text, lines] : cases) {
    // A block of 1 parts every CR from its LF and every byte of a line from the next, so whether a
    // line has content must be remembered between blocks.
    for (const size_t block : {cli::kCsvBlockBytes, size_t{1}, size_t{2}, size_t{3}}) {
      std::istringstream in(text);
      EXPECT_EQ(cli::countLines(in, block), lines) << "'" << text << "', block of " << block;
    }
  }
}

// A file is counted first: its columns are reserved once, to the rows they get.
TEST(CsvReader, AFileIsReadIntoColumnsOfTheRightCapacity) {
  const fs::path dir = vantrel::testing_support::uniqueTempPath("vantrel_csv_reader");
  fs::create_directories(dir);
  const std::string path = (dir / "data.csv").string();
  {
    // Binary mode keeps the CR LF pairs as written; in text mode Windows would add a further CR.
    // The enclosing braces close the file, which flushes it before it is read.
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF" "id;x;y\r\n";
    // An empty line follows each row, so a reserve based on line breaks would come out at about
    // twice the rows. Without them there are 1001 lines, the header and 1000 rows.
    for (int i = 0; i < 1000; ++i) out << "r" << i << ";" << i << ";" << (i % 7 == 0 ? "NA" : "0.5") << "\r\n\r\n";
  }
  const DataFrame df = cli::readDataFrame(path, ';', true);
  // The frame is already in memory, so the files can go before the checks, and a failed check
  // leaves nothing behind.
  fs::remove_all(dir);
  EXPECT_EQ(df.nbrows(), 1000);
  EXPECT_EQ(df.colnames(), (std::vector<std::string>{"x", "y"}));
  // An exact match shows one reserve of the right size: a vector that doubles as it grows would
  // end at 1024, and counting the header as a row would give 1001.
  EXPECT_EQ(df.column(0).capacity(), 1000U);
  EXPECT_EQ(df.rownames().capacity(), 1000U);
  EXPECT_EQ(df.at(999, 0), 999);
  EXPECT_EQ(df.at(7, 1), NA);
  EXPECT_EQ(df.rownames()[999], "r999");
}
