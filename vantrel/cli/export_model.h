#ifndef VANTREL_CLI_EXPORT_MODEL_H
#define VANTREL_CLI_EXPORT_MODEL_H

#include <map>
#include <string>
#include <vector>

#include "base/named_list.h"

namespace vantrel {
namespace cli {

// What the writers of FCL, FLL and SQL need of a model file, read as the R package's
// vantrel_export() reads the same model (R/export.R): the two must write the same text.

// An input of the library and the data column it is computed from.
struct ExportInput {
  std::string column;  // the library's column, such as "sex=m"
  std::string source;  // the data's column, such as "sex"
  std::string type;    // "numeric", "logical", "factor" or "ordered"
  std::vector<std::string> levels;
  std::string level;  // the level a factor's 0/1 column stands for
};

struct ExportCondition {
  std::string column;
  int set = 0;
};

struct ExportConclusion {
  int output = 0;  // index into ExportModel::outputs
  int set = 0;
};

struct ExportRule {
  std::vector<ExportCondition> conditions;
  std::vector<ExportConclusion> conclusions;
};

// The rules of one fuzzy system and the sets of its inputs.
struct ExportBlock {
  std::vector<ExportRule> rules;  // rules without conditions never fire and are left out
  std::vector<int> outputs;       // the outputs it concludes on
  std::vector<int> defaults;      // the default set of each of them
  std::vector<std::string> used;  // the input columns its rules name, rules without conditions included
  std::map<std::string, std::vector<double>> sets;
};

struct ExportOutput {
  std::string name;
  std::vector<double> values;  // the positions of its sets, in the units of the prediction
  double empty = 0;            // its value when none of its rules has a level
  int block = -1;              // -1: no system, the output is `empty`
};

enum class ExportKind { Regression, TwoClasses, Classes };

struct ExportModel {
  std::vector<std::string> title;
  std::string name;
  ExportKind kind = ExportKind::Regression;
  std::vector<std::string> levels;
  double threshold = 0;
  std::vector<int> order;  // the classes by training rows, most first, ties in level order
  std::vector<double> shares;
  std::vector<ExportInput> inputs;
  std::vector<ExportOutput> outputs;
  std::vector<ExportBlock> blocks;
};

// Reads a model file's tree (its system already loaded once). Throws std::runtime_error for what
// cannot be exported, in the words of the R package.
ExportModel exportModel(const NamedList& model);

}  // namespace cli
}  // namespace vantrel

#endif
