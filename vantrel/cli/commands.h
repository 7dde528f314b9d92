#ifndef VANTREL_COMMANDS_H
#define VANTREL_COMMANDS_H

#include <string>

#include "export_command.h"
#include "row_sample.h"

namespace vantrel {
namespace cli {

// How a data file is read; DATA may be "-" for standard input.
struct DataOptions {
  std::string path;
  std::string separator = ";";
  bool row_names = false;
};

struct LearnOptions {
  DataOptions data;
  int nb_outputs = 0;
  std::string params_path;
  int seed = 0;
  int threads = 1;
  int sample_rows = kDefaultSampleRows;  // 0: search on every row
  std::string out_path = "-";
  bool verbose = false;
};

struct PredictOptions {
  std::string model_path;
  DataOptions data;
  std::string out_path = "-";
  bool verbose = false;
};

struct EvalOptions {
  std::string model_path;
  DataOptions data;
  bool verbose = false;
};

// Why a --sep value cannot be used, or an empty string. A double quote opens a quoted field and
// cannot separate fields.
std::string separatorProblem(const std::string& text);

// Searches the best fuzzy system and writes the whole result as a model file.
void runLearn(const LearnOptions& options);
// Writes the predictions of a model as delimited text.
void runPredict(const PredictOptions& options);
// Writes the fitness and metrics of a model on data (outputs in the last columns).
void runEval(const EvalOptions& options);
// Writes the default parameter file, which learn accepts as it is.
void runParams();
// Writes the model as FCL, FLL or SQL.
void runExport(const ExportOptions& options);

}  // namespace cli
}  // namespace vantrel

#endif
