// The command-line tool's reader of data files. The first byte chooses the delimiter, whether the
// first column holds row names, the size of the blocks read and the limits; the rest is the text.
// Every text is refused with an exception or read into a frame that matches its header, the same
// whatever the blocks, and that reads back the same once written.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/file_utils.h"
#include "csv_reader.h"
#include "fuzz_common.h"

using vantrel::DataFrame;
using vantrel::cli::CsvLimits;
using vantrel::cli::CsvReader;
using namespace vantrel_fuzz;
namespace cli = vantrel::cli;
namespace FileUtils = vantrel::FileUtils;

namespace {

// '.' splits numbers; the tool takes any delimiter but a double quote and line ends.
const char kDelimiters[] = {';', ',', '\t', ' ', '|', ':', 'x', '.'};
// Blocks larger than any input, and small ones whose boundaries fall anywhere.
const size_t kBlocks[] = {8192, 4, 5, 7};

struct Outcome {
  bool read = false;
  std::string message;
  DataFrame frame;
};

Outcome readText(const std::string& text, char delimiter, bool has_rownames, const CsvLimits& limits,
                 size_t block, const cli::SizeHint& hint = {}) {
  Outcome outcome;
  std::istringstream in(text);
  try {
    outcome.frame = CsvReader(delimiter, has_rownames, limits, block).read(in, hint);
    outcome.read = true;
  } catch (const std::runtime_error& e) {
    outcome.message = e.what();
  } catch (const std::exception& e) {
    fail(std::string("a failure instead of a refusal: ") + e.what());
  }
  return outcome;
}

bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameFrame(const DataFrame& a, const DataFrame& b) {
  if (a.colnames() != b.colnames() || a.rownames() != b.rownames() || a.nbrows() != b.nbrows()) return false;
  for (int j = 0; j < a.nbcols(); ++j) {
    for (int i = 0; i < a.nbrows(); ++i) {
      if (!sameValue(a.at(i, j), b.at(i, j))) return false;
    }
  }
  return true;
}

void checkShape(const DataFrame& df, bool has_rownames, const CsvLimits& limits) {
  if (df.colnames().size() != static_cast<size_t>(df.nbcols())) fail("column names and columns differ in number");
  if (static_cast<size_t>(df.nbcols()) > limits.max_columns) fail("more columns than the limit");
  if (static_cast<size_t>(df.nbrows()) > limits.max_rows) fail("more rows than the limit");
  if (df.rownames().size() != (has_rownames ? static_cast<size_t>(df.nbrows()) : 0)) fail("row names count");
  for (const std::string& name : df.rownames()) {
    if (name.size() > limits.max_field_bytes) fail("a row name longer than the limit");
  }
  for (int j = 0; j < df.nbcols(); ++j) {
    const std::string& name = df.colnames()[static_cast<size_t>(j)];
    if (name.empty() || name.size() > limits.max_field_bytes) fail("an empty or too long column name");
    for (int k = 0; k < j; ++k) {
      if (df.colnames()[static_cast<size_t>(k)] == name) fail("a column name twice");
    }
    if (df.column(j).size() != static_cast<size_t>(df.nbrows())) fail("a column of another length");
    for (const double x : df.column(j)) {
      if (!std::isfinite(x)) fail("a cell that is neither a number nor missing");
    }
  }
}

// The library's quoted reader splits text without CRs the same way: the frame follows its rows.
void checkAgainstSplitRows(const std::string& text, const DataFrame& df, char delimiter, bool has_rownames) {
  if (text.find('\r') != std::string::npos || text.compare(0, 3, "\xEF\xBB\xBF") == 0) return;
  FileUtils::Rows rows;
  FileUtils::parseQuotedCSV(text, rows, delimiter);
  if (rows.empty() || rows.size() - 1 != static_cast<size_t>(df.nbrows())) fail("rows other than the text's lines");
  std::vector<std::string> names = rows[0];
  if (has_rownames) {
    if (rows.size() > 1 && rows[1].size() == names.size() + 1) names.insert(names.begin(), std::string());
    names.erase(names.begin());
  }
  if (names != df.colnames()) fail("column names other than the header's");
  const size_t first = has_rownames ? 1 : 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() != static_cast<size_t>(df.nbcols()) + first) fail("a row of another length was read");
    if (has_rownames && rows[i][0] != df.rownames()[i - 1]) fail("a row name other than its field");
    for (size_t j = first; j < rows[i].size(); ++j) {
      const cli::Cell cell = cli::readCell(rows[i][j]);
      if (!sameValue(cell.value, df.at(static_cast<int>(i - 1), static_cast<int>(j - first)))) {
        fail("a cell read otherwise than its text");
      }
    }
  }
}

// Written as the tool writes predictions, the frame reads back the same, unless a byte-order mark
// starts the text (it is dropped), there is no column (a header of one empty corner), no row to
// show that there are row names, or the delimiter splits numbers.
void checkWrittenFrameReadsBack(const DataFrame& df, char delimiter, bool has_rownames) {
  if (df.nbcols() == 0 || (has_rownames && df.nbrows() == 0) || delimiter == '.') return;
  if (!has_rownames && df.colnames()[0].compare(0, 3, "\xEF\xBB\xBF") == 0) return;
  std::ostringstream out;
  FileUtils::writeQuotedCSV(out, df, delimiter);
  const Outcome back = readText(out.str(), delimiter, has_rownames, CsvLimits(), kBlocks[0]);
  if (!back.read) fail("a written frame is refused: " + back.message + "\n" + out.str());
  if (!sameFrame(back.frame, df)) fail("a written frame reads back otherwise:\n" + out.str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const char delimiter = kDelimiters[choice & 7];
  const bool has_rownames = (choice & 8) != 0;
  const size_t block = kBlocks[(choice >> 4) & 3];
  CsvLimits limits;
  if ((choice & 64) != 0) {
    limits.max_field_bytes = 8;
    limits.max_columns = 4;
    limits.max_rows = 16;
  }
  const bool with_hint = (choice & 128) != 0;
  const std::string text = asText(data + 1, size - 1);

  cli::SizeHint hint;
  if (with_hint) {
    std::istringstream in(text);
    hint.lines = cli::countLines(in, block);
    hint.bytes = text.size();
  }
  const Outcome outcome = readText(text, delimiter, has_rownames, limits, block, hint);
  // The blocks change nothing: the same frame or the same refusal.
  const Outcome other = readText(text, delimiter, has_rownames, limits, block == 4 ? 7 : 4);
  if (other.read != outcome.read || other.message != outcome.message) {
    fail("another block size gives another outcome: '" + outcome.message + "' and '" + other.message + "'");
  }
  if (!outcome.read) return 0;
  if (!sameFrame(other.frame, outcome.frame)) fail("another block size gives another frame");

  const DataFrame& df = outcome.frame;
  checkShape(df, has_rownames, limits);
  std::istringstream in(text);
  if (cli::countLines(in, block) < static_cast<std::uint64_t>(df.nbrows()) + 1) {
    fail("fewer lines counted than rows read");
  }
  checkAgainstSplitRows(text, df, delimiter, has_rownames);
  checkWrittenFrameReadsBack(df, delimiter, has_rownames);
  return 0;
}
