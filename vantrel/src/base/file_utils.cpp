// GCC 12 reports false "maybe uninitialized" warnings from inside <regex> when sanitizers are on.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "base/file_utils.h"

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/string_utils.h"

namespace vantrel {
namespace FileUtils {

// Appends to rows without clearing it, and skips empty lines. Quotes have no special meaning here.
// "a;;b" gives three fields, the middle one empty, but "a;b;" gives only two.
void parseCSV(std::istream& in, Rows& rows, char delimiter) {
  const std::regex separator(std::string(1, delimiter), std::regex::ECMAScript);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The -1 submatch yields the pieces between delimiters; a final empty piece is not yielded.
    std::vector<std::string> fields(std::sregex_token_iterator(line.begin(), line.end(), separator, -1),
                                    std::sregex_token_iterator());
    rows.push_back(std::move(fields));
  }
}

void parseCSV(const std::filesystem::path& path, Rows& rows, char delimiter) {
  std::ifstream in(path);
  if (!in) {
    throw std::filesystem::filesystem_error("error opening file", path, std::error_code(0, std::system_category()));
  }
  parseCSV(in, rows, delimiter);
}

void parseCSV(const std::string& text, Rows& rows, char delimiter) {
  std::istringstream in(text);
  parseCSV(in, rows, delimiter);
}

// Reads one character at a time, collecting a field, then a row. A quote opens a quoted part only
// at the start of a field; further on it is ordinary text. With ';' as delimiter, the line
// a;"b;""c" gives the two fields a and b;"c. Unlike parseCSV, a line ending with a delimiter gets
// a final empty field. On an unclosed quote it throws, leaving the rows already completed in
// place.
void parseQuotedCSV(const std::string& text, Rows& rows, char delimiter) {
  std::vector<std::string> row;
  std::string field;
  bool in_field = false;  // the current field has begun, if only with a pair of quotes
  int line = 1;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '"' && !in_field) {
      // Text after the closing quote is kept as it is.
      in_field = true;
      const int opened_on = line;
      for (++i;; ++i) {
        if (i == n) {
          throw std::runtime_error("the double quote opened on line " + std::to_string(opened_on) +
                                   " is never closed");
        }
        if (text[i] == '"') {
          // A doubled quote stands for one quote character; this step and the loop's own step over
          // both.
          if (i + 1 < n && text[i + 1] == '"') {
            field.push_back('"');
            ++i;
            continue;
          }
          ++i;
          break;
        }
        // Line breaks inside quotes belong to the field but still count, so that a later error
        // names the right line.
        if (text[i] == '\n') ++line;
        field.push_back(text[i]);
      }
      continue;
    }
    // A carriage return ends the row only when a newline follows; alone, it is kept as text.
    const bool crlf = c == '\r' && i + 1 < n && text[i + 1] == '\n';
    if (c == delimiter || c == '\n' || crlf) {
      i += crlf ? 2 : 1;
      if (c == delimiter) {
        row.push_back(std::move(field));
      } else {
        ++line;
        // A line holding just a pair of quotes has set in_field, so it is kept as a row with one
        // empty field.
        if (row.empty() && !in_field) continue;  // an empty line
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
        // A moved-from vector has an unspecified content, so it is cleared before reuse, as is the
        // field below.
        row.clear();
      }
      field.clear();
      in_field = false;
      continue;
    }
    in_field = true;
    field.push_back(c);
    ++i;
  }
  // Stores the last row when the text does not end with a line break.
  if (!row.empty() || in_field) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
}

// Writes neither row names nor quotes, and numbers follow the precision set on the stream.
void writeCSV(std::ostream& out, const DataFrame& df, char delimiter) {
  const std::vector<std::string>& names = df.colnames();
  for (size_t j = 0; j < names.size(); ++j) {
    if (j > 0) out << delimiter;
    out << names[j];
  }
  out << std::endl;
  for (int i = 0; i < df.nbrows(); ++i) {
    for (int j = 0; j < df.nbcols(); ++j) {
      if (j > 0) out << delimiter;
      print_na(out, df.at(i, j));
    }
    out << std::endl;
  }
}

namespace {

// Quotes only text that holds a quote, a line break character or the delimiter, doubling inner
// quotes as parseQuotedCSV expects: a"b becomes "a""b".
void writeField(std::ostream& out, const std::string& text, char delimiter) {
  if (text.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) {
    out << text;
    return;
  }
  out << '"';
  for (const char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

}  // namespace

// The delimiter put before the header stands for the row name column, so the header has as many
// fields as the data rows.
void writeQuotedCSV(std::ostream& out, const DataFrame& df, char delimiter) {
  const bool with_rownames = !df.rownames().empty();
  if (with_rownames) out << delimiter;  // the empty corner
  const std::vector<std::string>& names = df.colnames();
  for (size_t j = 0; j < names.size(); ++j) {
    if (j > 0) out << delimiter;
    writeField(out, names[j], delimiter);
  }
  out << '\n';
  for (int i = 0; i < df.nbrows(); ++i) {
    if (with_rownames) {
      writeField(out, df.rownames()[static_cast<size_t>(i)], delimiter);
      out << delimiter;
    }
    for (int j = 0; j < df.nbcols(); ++j) {
      if (j > 0) out << delimiter;
      const double x = df.at(i, j);
      out << (is_na(x) ? "NA" : StringUtils::shortestDoubleToString(x));
    }
    out << '\n';
  }
  out.flush();
}

// Each line gets a newline, so a file ending without one gains it: "a\nb" is returned as "a\nb\n".
// For a file that does not exist, file_size throws before anything is read.
std::string slurp(const std::string& path) {
  std::string text;
  text.reserve(static_cast<size_t>(std::filesystem::file_size(path)));
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    text += line;
    text += '\n';
  }
  return text;
}

// Creates the directories above the path, not the path itself: "out/a/b.csv" creates out/a. A bare
// file name has no parent, and nothing is done.
void mkdir_if_needed(const std::string& path) {
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
}

// Only builds a name and creates no file. The counter keeps names distinct between calls made
// within the same second.
std::string poor_man_tmpnam(const std::string& prefix, const std::string& directory) {
  static long counter = 0;
  ++counter;
  const long long seconds = static_cast<long long>(std::time(nullptr));
  return directory + "/" + prefix + "_" + std::to_string(seconds) + "_" + std::to_string(counter);
}

// Only the missing marker becomes NA; a NaN is printed as the stream prints it.
void print_na(std::ostream& out, double x) {
  if (is_na(x)) {
    out << "NA";
  } else {
    out << x;
  }
}

}  // namespace FileUtils
}  // namespace vantrel
