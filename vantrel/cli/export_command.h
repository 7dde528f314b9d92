#ifndef VANTREL_CLI_EXPORT_COMMAND_H
#define VANTREL_CLI_EXPORT_COMMAND_H

#include <string>

#include "base/named_list.h"

namespace vantrel {
namespace cli {

struct ExportOptions {
  std::string model_path;
  std::string format;
  std::string dialect;  // empty: not given (sqlite)
  std::string table;    // empty: not given ("data")
  std::string out_path = "-";
};

// The text of the model file's tree in the options' format; the R package's vantrel_export() writes
// the same for the same file. Options that do not apply to the format are usage errors.
std::string exportText(const NamedList& model, const ExportOptions& options);

// Checks the options that do not depend on the model (usage errors).
void checkExportOptions(const ExportOptions& options);

}  // namespace cli
}  // namespace vantrel

#endif
