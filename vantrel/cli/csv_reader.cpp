#include "csv_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/common.h"
#include "data_checks.h"

namespace vantrel {
namespace cli {

namespace {

// The first block holds the whole byte-order mark, if there is one.
constexpr size_t kMinBlockBytes = 4;
// Texts quoted in messages are cut to about this many bytes.
constexpr size_t kShownBytes = 40;
// Beyond any place of a digit in a field, so that a saturated exponent keeps its sign's meaning.
constexpr long long kExponentCap = 1000000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
unsigned char byte(char c) { return static_cast<unsigned char>(c); }

std::string_view trimmed(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && isBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool sameLetters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

Cell refused(std::string_view text) {
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  const bool infinite = sameLetters(rest, "inf") || sameLetters(rest, "infinity");
  return {infinite ? CellKind::kInfinite : CellKind::kNotANumber, MISSING_DATA_DOUBLE};
}

// A text as a message shows it, on one line: cut at a character boundary, control bytes escaped.
std::string shown(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  size_t cut = text.size();
  if (cut > kShownBytes) {
    cut = kShownBytes;
    while (cut > 0 && (byte(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string out;
  for (size_t i = 0; i < cut; ++i) {
    const unsigned char c = byte(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (cut < text.size()) out += "...";
  return out;
}

std::string count(size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A fault of the text met while splitting it, located by the field it was found in; the reader
// adds the column's name when it knows it.
class FieldFault : public std::runtime_error {
 public:
  FieldFault(std::uint64_t line, size_t column, const std::string& what)
      : std::runtime_error(what), line_(line), column_(column) {}
  std::uint64_t line() const { return line_; }
  size_t column() const { return column_; }

 private:
  std::uint64_t line_;
  size_t column_;
};

struct Field {
  std::string_view text;  // valid until the next field is read
  std::uint64_t line;     // where the field starts
  size_t column;          // its place in its record, from 1
  bool last;              // it ends its record
};

// Splits delimited text into fields, reading its stream a block at a time. A field that lies in one
// block is seen there; only one that spans blocks, or was quoted, is copied.
class FieldReader {
  enum class State { kStart, kUnquoted, kQuoted, kAfterQuote };

 public:
  FieldReader(std::istream& in, char delimiter, size_t max_field_bytes, size_t block_bytes)
      : in_(*in.rdbuf()),
        delimiter_(delimiter),
        max_field_bytes_(max_field_bytes),
        block_(std::max(block_bytes, kMinBlockBytes)) {
    for (const char c : {delimiter, '\n', '\r', '\0'}) ends_unquoted_[byte(c)] = true;
    for (const char c : {'"', '\n', '\r', '\0'}) ends_quoted_[byte(c)] = true;
  }

  // The next field, or false at the end of the text.
  bool next(Field& field) {
    State state = State::kStart;
    field_.clear();
    bool copied = false;  // the field's text is in field_, not in the block
    bool cr_before = false;  // inside quotes, the byte just read was a CR
    std::uint64_t start_line = line_;
    for (;;) {
      if (pos_ == end_ && !refill()) return endOfText(state, start_line, field);
      if (skip_lf_) {
        skip_lf_ = false;
        if (*pos_ == '\n') {
          ++pos_;
          continue;
        }
      }
      switch (state) {
        case State::kStart: {
          const char c = *pos_;
          if (record_start_ && (c == '\n' || c == '\r')) {  // an empty line
            ++pos_;
            endLine(c);
            continue;
          }
          start_line = line_;
          if (c == '"') {
            ++pos_;
            state = State::kQuoted;
            copied = true;
            continue;
          }
          state = State::kUnquoted;
          continue;
        }
        case State::kUnquoted: {
          const size_t span = scanSpan();
          const char* const stop = pos_ + span;
          const char* p = pos_;
          while (p != stop && !ends_unquoted_[byte(*p)]) ++p;
          if (p == stop) {
            if (span > room()) throw tooLong(start_line, false);
            field_.append(pos_, p);
            copied = true;
            pos_ = p;
            continue;
          }
          if (*p == '\0') throw nulByte();
          if (copied) {
            field_.append(pos_, p);
            field.text = field_;
          } else {
            field.text = std::string_view(pos_, static_cast<size_t>(p - pos_));
          }
          pos_ = p;
          endField(start_line, field);
          return true;
        }
        case State::kQuoted: {
          const size_t span = scanSpan();
          const char* const stop = pos_ + span;
          const char* p = pos_;
          while (p != stop && !ends_quoted_[byte(*p)]) ++p;
          if (p == stop && span > room()) throw tooLong(start_line, true);
          if (p != pos_) cr_before = false;
          field_.append(pos_, p);
          pos_ = p;
          if (p == stop) continue;
          const char c = *p;
          if (c == '\0') throw nulByte();
          ++pos_;
          if (c == '"') {
            state = State::kAfterQuote;
            continue;
          }
          // A line end inside quotes is text, but still a line for the messages.
          if (c == '\r' || !cr_before) ++line_;
          cr_before = c == '\r';
          appendByte(c, start_line);
          continue;
        }
        case State::kAfterQuote: {
          if (*pos_ == '"') {  // a doubled quote stands for one
            ++pos_;
            appendByte('"', start_line);
            cr_before = false;
            state = State::kQuoted;
            continue;
          }
          state = State::kUnquoted;
          continue;
        }
      }
    }
  }

 private:
  // Reads the next block; false at the end of the text. The stream buffer fills a block unless
  // the text ends, so the first block holds the byte-order mark whole.
  bool refill() {
    while (!at_end_) {
      const std::streamsize got = in_.sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
      if (got <= 0) {
        at_end_ = true;
        break;
      }
      pos_ = block_.data();
      end_ = pos_ + got;
      if (first_block_) {
        first_block_ = false;
        if (got >= 3 && byte(pos_[0]) == 0xEF && byte(pos_[1]) == 0xBB && byte(pos_[2]) == 0xBF) pos_ += 3;
      }
      if (pos_ != end_) return true;
    }
    pos_ = end_;
    return false;
  }

  size_t room() const { return max_field_bytes_ - field_.size(); }

  // How far a scan of the current field may go in the block: to its end, or one byte past the room
  // left in the field, which proves the field too long when the scan meets no end before it.
  size_t scanSpan() const { return std::min(static_cast<size_t>(end_ - pos_), room() + 1); }

  void appendByte(char c, std::uint64_t start_line) {
    if (room() == 0) throw tooLong(start_line, true);
    field_.push_back(c);
  }

  void endLine(char c) {
    ++line_;
    skip_lf_ = c == '\r';
  }

  // Consumes the delimiter or line end at pos_ and completes `field`.
  void endField(std::uint64_t start_line, Field& field) {
    const char c = *pos_++;
    field.line = start_line;
    field.column = column_;
    field.last = c != delimiter_;
    if (field.last) {
      endLine(c);
      column_ = 1;
      record_start_ = true;
    } else {
      ++column_;
      record_start_ = false;
    }
  }

  bool endOfText(State state, std::uint64_t start_line, Field& field) {
    if (state == State::kQuoted) {
      throw std::runtime_error("the double quote opened on line " + std::to_string(start_line) +
                               " is never closed");
    }
    // Nothing begun at the start of a record; after a delimiter, an empty last field.
    if (state == State::kStart && record_start_) return false;
    field.text = field_;
    field.line = start_line;
    field.column = column_;
    field.last = true;
    column_ = 1;
    record_start_ = true;
    return true;
  }

  FieldFault nulByte() const {
    return FieldFault(line_, column_, "a NUL byte, so this is not a text file (the data must be delimited text)");
  }

  FieldFault tooLong(std::uint64_t start_line, bool quoted) const {
    const std::string limit = std::to_string(max_field_bytes_);
    return FieldFault(start_line, column_,
                      quoted ? "a quoted field longer than " + limit +
                                   " bytes, the limit of a name, a cell or a row name (is its closing "
                                   "double quote missing?)"
                             : "a field longer than " + limit +
                                   " bytes, the limit of a name, a cell or a row name (check --sep)");
  }

  std::streambuf& in_;
  const char delimiter_;
  const size_t max_field_bytes_;
  std::vector<char> block_;
  std::array<bool, 256> ends_unquoted_{};
  std::array<bool, 256> ends_quoted_{};
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool at_end_ = false;
  bool first_block_ = true;
  std::string field_;
  std::uint64_t line_ = 1;
  size_t column_ = 1;
  bool record_start_ = true;
  bool skip_lf_ = false;  // a CR ended the last line: an LF right after it belongs to it
};

}  // namespace

Cell readCell(std::string_view text) {
  const std::string_view s = trimmed(text);
  if (s.empty() || s == "NA" || s == "NaN") return {CellKind::kMissing, MISSING_DATA_DOUBLE};
  const size_t n = s.size();
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  const size_t int_begin = i;
  while (i < n && isDigit(s[i])) ++i;
  const size_t int_end = i;
  size_t frac_begin = i;
  size_t frac_end = i;
  if (i < n && s[i] == '.') {
    frac_begin = ++i;
    while (i < n && isDigit(s[i])) ++i;
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return refused(s);
  long long exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool negative = i < n && s[i] == '-';
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t digits = i;
    for (; i < n && isDigit(s[i]); ++i) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (s[i] - '0');
    }
    if (i == digits) return refused(s);
    if (negative) exponent = -exponent;
  }
  if (i != n) return refused(s);

  double value = 0.0;
  const char* const first = s.data() + (s[0] == '+' ? 1 : 0);
  const std::from_chars_result read = std::from_chars(first, s.data() + n, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Too large or too small: the place of the first significant digit, plus the exponent, says
    // which (a range error happens only hundreds of places away from zero).
    long long place = 0;
    const size_t lead_int = s.find_first_not_of('0', int_begin);
    if (lead_int < int_end) {
      place = static_cast<long long>(int_end - lead_int) - 1;
    } else {
      const size_t lead_frac = s.find_first_not_of('0', frac_begin);
      place = -static_cast<long long>(lead_frac - frac_begin) - 1;
    }
    if (place + exponent >= 0) return {CellKind::kTooLarge, MISSING_DATA_DOUBLE};
    value = s[0] == '-' ? -0.0 : 0.0;
  } else if (read.ec != std::errc() || read.ptr != s.data() + n) {
    return refused(s);
  }
  return {CellKind::kNumber, value};
}

std::uint64_t countLines(std::istream& in, size_t block_bytes) {
  std::vector<char> block(std::max<size_t>(block_bytes, 1));
  std::streambuf& buffer = *in.rdbuf();
  std::uint64_t lines = 0;
  char before = '\n';  // the byte before the block; a line end, so that leading empty lines count nothing
  bool nul = false;
  while (!nul) {
    const std::streamsize got = buffer.sgetn(block.data(), static_cast<std::streamsize>(block.size()));
    if (got <= 0) break;
    const char* const first = block.data();
    const char* end = first + got;
    if (const void* at = std::memchr(first, '\0', static_cast<size_t>(got))) {
      end = static_cast<const char*>(at);
      nul = true;
    }
    // A line end that follows another byte than a line end ends a line that is not empty. Without
    // a CR in the block, only its LFs need be found, which memchr does many bytes at a time.
    if (std::memchr(first, '\r', static_cast<size_t>(end - first)) == nullptr) {
      const char* p = first;
      while (const void* at = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        const char* const lf = static_cast<const char*>(at);
        lines += isLineEnd(lf == first ? before : lf[-1]) ? 0 : 1;
        p = lf + 1;
      }
    } else {
      for (const char* p = first; p != end; ++p) {
        if (isLineEnd(*p) && !isLineEnd(p == first ? before : p[-1])) ++lines;
      }
    }
    if (end != first) before = end[-1];
  }
  return lines + (isLineEnd(before) ? 0 : 1);
}

namespace {

// One reading of a text into a frame: the header, then each row into the columns.
class FrameReading {
 public:
  FrameReading(FieldReader& fields, char delimiter, bool has_rownames, const CsvLimits& limits,
               const std::function<SizeHint()>& hint, const HeaderCheck& check,
               const std::map<std::string, std::string>& text_notes)
      : fields_(fields),
        delimiter_(delimiter),
        has_rownames_(has_rownames),
        limits_(limits),
        hint_(hint),
        check_(check),
        text_notes_(text_notes) {}

  DataFrame run() {
    try {
      Field field;
      if (!fields_.next(field)) {
        throw std::runtime_error("no header line: the file is empty (its first line must name the columns)");
      }
      readHeader(field);
      while (fields_.next(field)) readRow(field);
      if (!resolved_) settleColumns();
    } catch (const FieldFault& fault) {
      throw std::runtime_error(where(fault.line(), fault.column()) + fault.what());
    }
    return DataFrame(std::move(names_), std::move(columns_), std::move(rownames_));
  }

 private:
  // A refused cell of the first row under a header that may lack its corner: its column's name is
  // known at the end of the row.
  struct PendingCell {
    std::uint64_t line;
    size_t column;
    std::string text;
    CellKind kind;
  };

  size_t firstCell() const { return has_rownames_ ? 1 : 0; }

  void readHeader(Field& field) {
    header_line_ = field.line;
    const size_t max_fields = limits_.max_columns + firstCell();
    for (;;) {
      if (names_.size() == max_fields) throw tooManyColumns();
      names_.emplace_back(field.text);
      if (field.last) break;
      fields_.next(field);
    }
    // With row names, as many columns as the header may need until the first row says.
    columns_.resize(names_.size());
    if (!has_rownames_) {
      checkHeader(names_, false);
      width_ = names_.size();
      resolved_ = true;
      if (check_) check_(names_);
      reserve();
    }
  }

  void readRow(Field& field) {
    if (rows_ == limits_.max_rows) {
      throw std::runtime_error("line " + std::to_string(field.line) + ": more than " +
                               std::to_string(limits_.max_rows) +
                               " rows, the most a data file may hold (split the file)");
    }
    const std::uint64_t line = field.line;
    const size_t first_cell = firstCell();
    size_t fields = 0;
    for (;;) {
      if (fields < first_cell) {
        rownames_.emplace_back(field.text);
      } else {
        const size_t col = fields - first_cell;
        if (col >= columns_.size()) {
          if (!resolved_) checkHeader(names_, true);
          throw badFieldCount(line, countRest(fields, field));
        }
        columns_[col].push_back(cellValue(field, col));
      }
      ++fields;
      if (field.last) break;
      fields_.next(field);
    }
    if (!resolved_) {
      resolve(line, fields);
    } else if (fields != width_) {
      throw badFieldCount(line, fields);
    }
    ++rows_;
  }

  double cellValue(const Field& field, size_t col) {
    const Cell cell = readCell(field.text);
    if (cell.kind == CellKind::kNumber || cell.kind == CellKind::kMissing) return cell.value;
    if (resolved_) throw badCell(field.line, field.column, names_[col], shown(field.text), cell.kind);
    if (!pending_) pending_ = PendingCell{field.line, field.column, shown(field.text), cell.kind};
    return MISSING_DATA_DOUBLE;
  }

  // With row names, the first data row says whether the header names the row-name column: it has
  // as many fields as the header, or one more when the header lacks that name (the corner).
  void resolve(std::uint64_t line, size_t fields) {
    if (fields != names_.size() && fields != names_.size() + 1) {
      checkHeader(names_, true);
      throw badFieldCount(line, fields);
    }
    corner_missing_ = addMissingCorner(names_, fields);
    settleColumns();
    if (pending_) {
      const PendingCell& cell = *pending_;
      throw badCell(cell.line, cell.column, names_[cell.column - 2], cell.text, cell.kind);
    }
  }

  // With row names, drops the corner from the names and the columns that it leaves without a name.
  void settleColumns() {
    checkHeader(names_, true);
    names_.erase(names_.begin());
    if (names_.size() > limits_.max_columns) throw tooManyColumns();
    columns_.resize(names_.size());
    width_ = names_.size() + 1;
    resolved_ = true;
    if (check_) check_(names_);
    reserve();
  }

  // Room for every row at once when the file's lines are known. A row takes at least as many bytes
  // as it has fields, so quoted line ends cannot make the room larger than the file's bytes allow.
  void reserve() {
    const SizeHint hint = hint_ ? hint_() : SizeHint();
    if (hint.lines == 0) return;
    std::uint64_t rows = std::min<std::uint64_t>(hint.lines - 1, hint.bytes / width_ + 1);
    rows = std::min<std::uint64_t>(rows, limits_.max_rows);
    for (std::vector<double>& column : columns_) column.reserve(static_cast<size_t>(rows));
    if (has_rownames_) rownames_.reserve(static_cast<size_t>(rows));
  }

  // The fields of a record that has too many, counted to its end, or 0 when there are more than any
  // row may have.
  size_t countRest(size_t fields, Field& field) {
    const size_t most = limits_.max_columns + firstCell() + 1;
    size_t seen = fields + 1;
    while (!field.last && seen <= most) {
      fields_.next(field);
      ++seen;
    }
    return field.last ? seen : 0;
  }

  // "line 4, column 2 ("x"): ", with the column's name once it is known.
  std::string where(std::uint64_t line, size_t column) const {
    std::string text = "line " + std::to_string(line) + ", column " + std::to_string(column);
    if (column <= firstCell()) {
      text += " (the row names)";
    } else if (resolved_ && column - 1 - firstCell() < names_.size()) {
      text += " (\"" + shown(names_[column - 1 - firstCell()]) + "\")";
    }
    return text + ": ";
  }

  std::runtime_error badCell(std::uint64_t line, size_t column, const std::string& name, const std::string& text,
                             CellKind kind) const {
    std::string problem = "'" + text + "' ";
    if (kind == CellKind::kInfinite) {
      problem += "is an infinite value, which is not read (write a finite number, or NA for a missing value)";
    } else if (kind == CellKind::kTooLarge) {
      problem += "is too large for a number (at most about 1.8e308; write NA for a missing value)";
    } else if (const auto note = text_notes_.find(name); note != text_notes_.end()) {
      problem += "is not a number: " + note->second;
    } else if (names_.size() == 1 && !otherSeparatorIn(names_[0], delimiter_).empty()) {
      // The usual cause: the file is separated otherwise, and each line is one field.
      problem += "is not a number (the header is one column: check --sep, such as --sep " +
                 otherSeparatorIn(names_[0], delimiter_) + ")";
    } else {
      problem += "is not a number (write numbers as 1.5 or -2e-3, and NA or an empty cell for a missing value)";
    }
    return std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + " (\"" +
                              shown(name) + "\"): " + problem);
  }

  std::runtime_error badFieldCount(std::uint64_t line, size_t fields) const {
    const std::string has =
        fields == 0 ? "more than " + std::to_string(limits_.max_columns + firstCell() + 1) + " fields"
                    : count(fields, "field");
    const std::string start = "line " + std::to_string(line) + " has " + has + ", ";
    if (!resolved_) {
      return std::runtime_error(start + "the header has " + std::to_string(names_.size()) +
                                ": with --row-names, a line has as many fields as the header, or one more "
                                "when the header has no name above the row names");
    }
    const std::string expected =
        corner_missing_ ? "the lines above have " + std::to_string(width_) + " (a row name and " +
                              count(names_.size(), "value") + ")"
                        : "the header has " + std::to_string(width_);
    return std::runtime_error(start + expected +
                              ": every line needs one field per column (check --sep and the quotes on "
                              "that line)");
  }

  std::runtime_error tooManyColumns() const {
    return std::runtime_error("line " + std::to_string(header_line_) + ": more than " +
                              std::to_string(limits_.max_columns) +
                              " columns, the most a data file may have (check --sep)");
  }

  FieldReader& fields_;
  const char delimiter_;
  const bool has_rownames_;
  const CsvLimits& limits_;
  const std::function<SizeHint()> hint_;
  const HeaderCheck check_;
  const std::map<std::string, std::string>& text_notes_;
  std::vector<std::string> names_;
  std::vector<std::vector<double>> columns_;
  std::vector<std::string> rownames_;
  std::uint64_t header_line_ = 1;
  size_t width_ = 1;  // fields of every data row
  bool resolved_ = false;  // the names sit above known columns
  bool corner_missing_ = false;
  size_t rows_ = 0;
  std::optional<PendingCell> pending_;
};

}  // namespace

CsvReader::CsvReader(char delimiter, bool has_rownames, const CsvLimits& limits, size_t block_bytes)
    : delimiter_(delimiter), has_rownames_(has_rownames), limits_(limits), block_bytes_(block_bytes) {}

void CsvReader::explainText(const std::string& column, const std::string& why) { text_notes_[column] = why; }

DataFrame CsvReader::read(std::istream& in, const SizeHint& hint) const {
  return read(in, [&hint] { return hint; }, {});
}

DataFrame CsvReader::read(std::istream& in, const std::function<SizeHint()>& hint, const HeaderCheck& check) const {
  FieldReader fields(in, delimiter_, limits_.max_field_bytes, block_bytes_);
  return FrameReading(fields, delimiter_, has_rownames_, limits_, hint, check, text_notes_).run();
}

}  // namespace cli
}  // namespace vantrel
