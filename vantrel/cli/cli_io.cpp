/*
 * Connects the commands to their files and to the standard streams, where "-" selects standard
 * input or output. Reading hands an open stream to CsvReader, and writing hands one to the
 * caller's callback. Both put the file's role and path in front of an error, mostly through
 * withContext, so the code that parses or prints need not know where its stream comes from.
 */
#include "cli_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "base/common.h"
#include "base/file_utils.h"
#include "csv_reader.h"

namespace vantrel {
namespace cli {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

std::string inputName(const std::string& path, const std::string& what) {
  return what + (isStdStream(path) ? " (standard input)" : " " + quoted(path));
}

DataFrame readDataFrame(const std::string& path, char delimiter, bool has_rownames, const HeaderCheck& check,
                        const std::map<std::string, std::string>& text_notes) {
  CsvReader reader(delimiter, has_rownames);
  for (const auto& [column, why] : text_notes) reader.explainText(column, why);
  const std::string name = inputName(path, "data file");
  DataFrame df;
  if (isStdStream(path)) {
    // Standard input can be consumed only once, so no line count is offered here and the columns
    // grow as rows arrive.
    withContext(name, [&] { df = reader.read(std::cin, {}, check); });
    return df;
  }
  // With an error code these queries return false instead of throwing, so a missing path goes on
  // to the open below, which reports the reason.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::runtime_error("cannot read data file " + quoted(path) + ": it is a directory");
  }
  // Cleared so that a value left by an earlier call is not reported as the reason this open
  // failed.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    throw std::runtime_error("cannot open data file " + quoted(path) + ": " + reason);
  }
  const bool regular = std::filesystem::is_regular_file(path, ignored);
  // A read error escapes the stream buffer as an exception, reported with the file's name too.
  withContext(name, [&] {
    // A regular file is counted, once its header has passed the check, through a stream of its own,
    // so that its columns are reserved once instead of growing.
    const auto hint = [&] {
      SizeHint counted;
      std::ifstream again(path, std::ios::binary);
      // Anything but a regular file, such as a pipe, is not counted, since counting would use up
      // the data.
      if (!regular || !again) return counted;
      counted.lines = countLines(again);
      counted.bytes = std::filesystem::file_size(path, ignored);
      return counted;
    };
    df = reader.read(in, hint, check);
  });
  return df;
}

void prepareOutput(const std::string& path, const std::string& what) {
  if (isStdStream(path)) return;
  withContext("cannot write " + what + " " + quoted(path), [&] { FileUtils::mkdir_if_needed(path); });
}

void writeOutput(const std::string& path, const std::string& what,
                 const std::function<void(std::ostream&)>& write) {
  if (isStdStream(path)) {
    write(std::cout);
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write " + what + " to standard output");
    return;
  }
  prepareOutput(path, what);
  errno = 0;
  std::ofstream out(path);
  if (!out) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    throw std::runtime_error("cannot write " + what + " " + quoted(path) + ": " + reason);
  }
  write(out);
  // Closing flushes what is still buffered, so a full disk may show only here; the stream must be
  // tested after it.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + what + " " + quoted(path));
}

// Nested calls stack their prefixes, outermost first. The original type is lost, so a handler for
// a specific exception must sit inside `job`. Anything not derived from std::exception passes
// through unchanged.
void withContext(const std::string& context, const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    throw std::runtime_error(context + ": " + e.what());
  }
}

// Trims each line, drops blank ones and joins the rest with "; ". For example, "Exception: bad
// value", "File: a.cpp" and "Function: f" on three lines give "bad value" by default.
std::string oneLine(const std::string& message, bool with_locations) {
  static const std::string kExceptionMark = "Exception: ";
  std::string result;
  std::istringstream lines(message);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    if (!with_locations) {
      if (line.compare(first, 6, "File: ") == 0 || line.compare(first, 10, "Function: ") == 0) continue;
      const size_t mark = line.find(kExceptionMark);
      if (mark != std::string::npos) line.erase(mark, kExceptionMark.size());
    }
    // Searched only now because the erase above may have shortened the line.
    const size_t last = line.find_last_not_of(" \t\r");
    if (!result.empty()) result += "; ";
    result.append(line, first, last - first + 1);
  }
  return result;
}

}  // namespace cli
}  // namespace vantrel
