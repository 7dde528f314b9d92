#ifndef VANTREL_CLI_IO_H
#define VANTREL_CLI_IO_H

#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>

#include "base/dataframe.h"
#include "csv_reader.h"

namespace vantrel {
namespace cli {

// A fault of the arguments that the parser cannot see (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names the path that stands for standard input or output.
inline bool isStdStream(const std::string& path) { return path == "-"; }

// Names an input in messages: "data file 'x.csv'", or "data file (standard input)" for "-".
std::string inputName(const std::string& path, const std::string& what);

// Delimited text with a header line, read as the usual CSV rules say (quotes, an empty last
// field), with a name for every column, once each; every cell a number or missing (see CsvReader).
// `check` sees the column names before any row is read; `text_notes`: what to say of a cell of text
// in the columns it names (see CsvReader::explainText).
DataFrame readDataFrame(const std::string& path, char delimiter, bool has_rownames, const HeaderCheck& check = {},
                        const std::map<std::string, std::string>& text_notes = {});

// Creates the missing parent directories of an output file, so that a path that cannot be written
// is reported before a long search rather than after it. Nothing to do for "-".
void prepareOutput(const std::string& path, const std::string& what);

// Writes through `write` to a file (parent directories created) or to standard output for "-".
void writeOutput(const std::string& path, const std::string& what,
                 const std::function<void(std::ostream&)>& write);

// Runs `job`; an exception escaping it is rethrown as a std::runtime_error whose message is
// prefixed with `context`.
void withContext(const std::string& context, const std::function<void()>& job);

// Exception messages may span several lines (located errors); the tool reports them on one,
// without the source location of a located error unless `with_locations` (--verbose).
std::string oneLine(const std::string& message, bool with_locations = false);

}  // namespace cli
}  // namespace vantrel

#endif
