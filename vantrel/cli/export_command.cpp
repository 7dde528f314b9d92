/*
 * Checks the export options, turns the model into an ExportModel and hands that to the FCL, FLL or
 * SQL writer, returning the text without writing it anywhere.
 */
#include "export_command.h"

#include "cli_io.h"
#include "export_engine.h"
#include "export_model.h"
#include "export_sql.h"

namespace vantrel {
namespace cli {

void checkExportOptions(const ExportOptions& options) {
  if (options.format != "sql") {
    if (!options.dialect.empty()) throw UsageError("--dialect applies to --format sql only");
    if (!options.table.empty()) throw UsageError("--table applies to --format sql only");
  }
}

std::string exportText(const NamedList& model, const ExportOptions& options) {
  // Runs before the model is converted, so a wrong option is reported first.
  checkExportOptions(options);
  const ExportModel m = exportModel(model);
  if (options.format == "fcl") return writeFcl(m);
  if (options.format == "fll") return writeFll(m);
  // SQL is what remains after the two returns above.
  const SqlDialect dialect = options.dialect == "standard" ? SqlDialect::Standard : SqlDialect::Sqlite;
  return writeSql(m, dialect, options.table.empty() ? "data" : options.table);
}

}  // namespace cli
}  // namespace vantrel
