#ifndef VANTREL_CLI_CSV_READER_H
#define VANTREL_CLI_CSV_READER_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/dataframe.h"

namespace vantrel {
namespace cli {

// The bytes read at a time.
constexpr size_t kCsvBlockBytes = size_t{1} << 20;

// What a data file may hold at most; more is refused as soon as it is seen, so that no input can
// make the reader hold more than its cells.
struct CsvLimits {
  size_t max_field_bytes = 65536;  // a column name, a cell or a row name
  size_t max_columns = 100000;
  size_t max_rows = INT_MAX;  // the frame counts its rows with an int
};

// What the text of one cell holds.
enum class CellKind { kNumber, kMissing, kNotANumber, kInfinite, kTooLarge };

struct Cell {
  CellKind kind;
  double value;  // the number, or MISSING_DATA_DOUBLE for a missing value
};

// A cell is a number only when all of it is one: an optional sign, digits with an optional decimal
// point and fraction (or a point and digits), an optional exponent; spaces and tabs around it are
// allowed. Empty, NA and NaN are missing. A number too small for a double reads as the nearest one
// (0 or a subnormal); one too large is refused, like an infinity.
Cell readCell(std::string_view text);

// What is known of a regular file before it is read, to reserve its columns once: the lines that
// are not empty (see countLines) and the bytes. Zero when unknown (standard input, a pipe).
struct SizeHint {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
};

// The lines of the rest of `in` that are not empty, up to its end or its first NUL byte (where
// reading it stops anyway). Quoted line ends count too, so the rows are at most as many.
std::uint64_t countLines(std::istream& in, size_t block_bytes = kCsvBlockBytes);

// Called with the column names as soon as they are known, before the rows are read (with row names,
// once the first row says whether the header names their column); it refuses the data by throwing.
using HeaderCheck = std::function<void(const std::vector<std::string>& names)>;

// Reads delimited text with a header line into a frame, in blocks, converting each cell as soon as
// it is complete: it holds 8 bytes per cell, the names and a block, never the text.
//
// Fields are separated by the delimiter; a field that starts with a double quote may hold the
// delimiter and line ends, with "" for a quote; text after its closing quote is kept. Lines end with
// LF, CRLF or CR; empty lines are skipped; a UTF-8 byte-order mark at the start is dropped. With row
// names, the first field of every row is its name and the header may lack the name above them.
// Refusals are std::runtime_error whose message names the line, the column and what to change.
class CsvReader {
 public:
  CsvReader(char delimiter, bool has_rownames, const CsvLimits& limits = CsvLimits(),
            size_t block_bytes = kCsvBlockBytes);

  DataFrame read(std::istream& in, const SizeHint& hint = SizeHint()) const;
  // The size hint asked for once the header has passed `check`: counting a file reads all of it.
  DataFrame read(std::istream& in, const std::function<SizeHint()>& hint, const HeaderCheck& check) const;

  // A cell of text in `column` is refused with `why` after "'yes' is not a number: " instead of
  // the usual advice, for a column whose role calls for other words (the output of a model).
  void explainText(const std::string& column, const std::string& why);

 private:
  char delimiter_;
  bool has_rownames_;
  CsvLimits limits_;
  size_t block_bytes_;
  std::map<std::string, std::string> text_notes_;
};

}  // namespace cli
}  // namespace vantrel

#endif
