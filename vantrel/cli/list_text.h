#ifndef VANTREL_CLI_LIST_TEXT_H
#define VANTREL_CLI_LIST_TEXT_H

#include <stdexcept>
#include <string>

#include "base/named_list.h"
#include "model_file_limits.h"

namespace vantrel {
namespace cli {

// The text of a model file or a parameter file is read by this strict grammar, the one the R
// package's reader implements too (README, "Model files"), within the limits of
// inst/limits/model_file.txt. The library's own list reader is lenient by design: it takes what
// its writer never writes, so a damaged file could read as another model.
class ListTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text without a list: its reader says what file to give instead.
class EmptyListText : public ListTextError {
 public:
  using ListTextError::ListTextError;
};

// What the reader takes at most; the defaults are the documented limits of a model file.
struct ListTextLimits {
  long long max_bytes = model_file_limits::max_bytes;
  long long max_depth = model_file_limits::max_depth;
  long long max_string_bytes = model_file_limits::max_string_bytes;
  long long max_items = model_file_limits::max_items;
};

// One list, the whole text. `comments`: '#' starts a comment that runs to the end of the line,
// wherever white space may stand (parameter files). A refusal names the line and the column.
NamedList parseListText(const std::string& text, bool comments = false, const ListTextLimits& limits = {});

// Whether a name or a string can be written into a model file: UTF-8 without control characters.
bool isListText(const std::string& text);

// The whole text of a file, or of standard input for "-"; refused as soon as it grows past the
// size limit, so a device or an endless stream is never held in memory. `what` names the file in
// messages ("model file").
std::string readListFile(const std::string& path, const std::string& what);

}  // namespace cli
}  // namespace vantrel

#endif
