#ifndef VANTREL_CLI_EXPORT_ENGINE_H
#define VANTREL_CLI_EXPORT_ENGINE_H

#include <string>

#include "export_model.h"

namespace vantrel {
namespace cli {

// The model in the fuzzy control language of IEC 61131-7, as fuzzylite reads it.
std::string writeFcl(const ExportModel& model);

// The model in the language of the fuzzylite library.
std::string writeFll(const ExportModel& model);

}  // namespace cli
}  // namespace vantrel

#endif
