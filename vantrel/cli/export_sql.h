#ifndef VANTREL_CLI_EXPORT_SQL_H
#define VANTREL_CLI_EXPORT_SQL_H

#include <string>

#include "export_model.h"

namespace vantrel {
namespace cli {

enum class SqlDialect { Sqlite, Standard };

// One query that adds the model's predictions (and for classes the class and the probabilities)
// to the rows of `table`, a NULL treated as the model treats a missing input.
std::string writeSql(const ExportModel& model, SqlDialect dialect, const std::string& table);

}  // namespace cli
}  // namespace vantrel

#endif
