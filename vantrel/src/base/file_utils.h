#ifndef VANTREL_FILE_UTILS_H
#define VANTREL_FILE_UTILS_H

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

class DataFrame;

namespace FileUtils {

using Rows = std::vector<std::vector<std::string>>;

// Appends one row of fields per non-empty line; no quoting, no trimming.
void parseCSV(std::istream& in, Rows& rows, char delimiter);
// A file; throws std::filesystem::filesystem_error when it cannot be opened.
void parseCSV(const std::filesystem::path& path, Rows& rows, char delimiter);
// The text itself.
void parseCSV(const std::string& text, Rows& rows, char delimiter);

// Delimited text as spreadsheets and R's write.csv write it: a field in double quotes may hold the
// delimiter, line ends and doubled quotes ("" for "), and loses its quotes; an empty last field is
// a field (a;b; has three); lines end with LF or CRLF; empty lines are skipped. Throws
// std::runtime_error for a quote that is never closed.
void parseQuotedCSV(const std::string& text, Rows& rows, char delimiter);

void writeCSV(std::ostream& out, const DataFrame& df, char delimiter);

// The frame as parseQuotedCSV reads it back exactly: its row names (if any) as a first column under
// an empty corner name, values in their shortest exact form, NA for a missing value, and a name
// quoted when it holds the delimiter, a double quote or a line end.
void writeQuotedCSV(std::ostream& out, const DataFrame& df, char delimiter);
std::string slurp(const std::string& path);
void mkdir_if_needed(const std::string& path);
std::string poor_man_tmpnam(const std::string& prefix, const std::string& directory);
void print_na(std::ostream& out, double x);

}  // namespace FileUtils
}  // namespace vantrel

#endif
