#include "commands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/file_utils.h"
#include "base/logging.h"
#include "cli_io.h"
#include "data_checks.h"
#include "default_params.h"
#include "learning/vantrel.h"
#include "list_text.h"
#include "model_checks.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"
#include "params_check.h"
#include "row_sample.h"
#include "rules_text.h"

namespace vantrel {
namespace cli {

namespace {

// Expects a text that separatorProblem accepts: a tab may come as the two characters backslash and
// t, and of any other text only the first character counts.
char separatorChar(const std::string& text) { return text == "\\t" ? '\t' : text[0]; }

DataFrame readData(const DataOptions& options, const HeaderCheck& check = {},
                   const std::map<std::string, std::string>& text_notes = {}) {
  return readDataFrame(options.path, separatorChar(options.separator), options.row_names, check, text_notes);
}

// Called once the input files are read: the list reader logs every token it reads.
void setVerbosity(bool verbose) {
  logging::Logger& log = logging::logger();
  if (verbose) {
    // Only the `silent` bit changes; the other flags of the shared logger stay as they are.
    log.flags &= ~logging::silent;
  } else {
    log.flags |= logging::silent;
  }
}

// Completed and tested as the R routine of a search does it, so that both accept the same sets.
VantrelParams readLearningParams(const std::string& path, int nb_inputs, int nb_outputs) {
  const std::string text = readListFile(path, "parameter file");
  VantrelParams params;
  withContext(inputName(path, "parameter file"), [&] {
    NamedList list;
    try {
      list = parseListText(text, true);
    } catch (const EmptyListText& e) {
      throw std::runtime_error(std::string(e.what()) + "; write one with 'vantrel params'");
    }
    checkParamsList(list, true);
    checkParamRanges(list);
    params = VantrelParams(list);
    params.input_vars_params.evaluate_missing(nb_inputs);
    params.output_vars_params.evaluate_missing(nb_outputs);
    if (params.has_missing()) {
      std::string names;
      for (const std::string& name : missingParams(params)) names += (names.empty() ? ": " : ", ") + name;
      throw std::invalid_argument("some parameters are missing" + names);
    }
    params.check();
  });
  return params;
}

// The model as a list; for an evaluation its parameters are loaded once here, so that a faulty
// set is reported with the file's name.
NamedList readModel(const std::string& path, bool with_params) {
  NamedList model = readModelFile(path);
  if (with_params) {
    withContext(inputName(path, "model file"), [&] { static_cast<void>(VantrelParams(model.fetch("params"))); });
  }
  return model;
}

// The names come in the order of the model's list; `side` is "input" or "output".
std::vector<std::string> variableNames(const NamedList& model, const std::string& side) {
  return model.fetch("fuzzy_system").fetch("variables").fetch(side).names();
}

// The columns the rules' conditions read, each once.
std::vector<int> usedColumns(const DataFrame& data, const NamedList& system) {
  std::vector<int> used;
  const std::vector<std::string>& names = data.colnames();
  for (const NamedList& rule : system.fetch("rules").children()) {
    for (const NamedList& condition : rule.fetch("antecedents").children()) {
      const auto at = std::find(names.begin(), names.end(), condition.name());
      if (at == names.end()) continue;
      const int col = static_cast<int>(at - names.begin());
      if (std::find(used.begin(), used.end(), col) == used.end()) used.push_back(col);
    }
  }
  return used;
}

// A row whose inputs used by the rules are all missing gets no prediction, as in R: the library
// answers such a row with its empty value, which would read as a real one.
void blankBlindRows(const DataFrame& data, const NamedList& system, DataFrame& predictions) {
  const std::vector<int> used = usedColumns(data, system);
  if (used.empty()) return;
  for (int i = 0; i < data.nbrows(); ++i) {
    const bool blind = std::all_of(used.begin(), used.end(), [&](int col) { return is_na(data.at(i, col)); });
    if (!blind) continue;
    for (int j = 0; j < predictions.nbcols(); ++j) predictions.at(i, j) = MISSING_DATA_DOUBLE;
  }
}

}  // namespace

std::string separatorProblem(const std::string& text) {
  // Accepted before the length test, which would refuse these two characters.
  if (text == "\\t") return "";
  if (text.size() != 1) return "must be one character (or \\t for a tab)";
  if (text == "\"" || text == "\n" || text == "\r") return "cannot be a double quote or a line end";
  return "";
}

void runLearn(const LearnOptions& options) {
  if (isStdStream(options.data.path) && isStdStream(options.params_path)) {
    throw UsageError("DATA and --params cannot both be read from standard input");
  }
  prepareOutput(options.out_path, "model file");
  const DataFrame data = readData(options.data);
  if (options.nb_outputs >= data.nbcols()) {
    throw std::runtime_error("--outputs " + std::to_string(options.nb_outputs) +
                             " leaves no input column: " + inputName(options.data.path, "data file") +
                             " has " + std::to_string(data.nbcols()) + " column(s)" +
                             separatorHint(data, separatorChar(options.data.separator)));
  }
  withContext(inputName(options.data.path, "data file"), [&] {
    // The names become names of the model file, which holds no control character.
    for (const std::string& name : data.colnames()) {
      if (!isListText(name)) {
        throw std::runtime_error("the column name '" + name + "' holds a control character (a tab, a line end, ...) " +
                                 "or bytes that are not UTF-8, which a model file cannot hold; rename it");
      }
    }
    checkTrainingData(data, options.nb_outputs);
  });
  const VantrelParams params =
      readLearningParams(options.params_path, data.nbcols() - options.nb_outputs, options.nb_outputs);

  setVerbosity(options.verbose);
  // Above the sample size the search runs on a sample of the rows, and the model's figures are
  // then scored on all of them.
  const bool sampled = options.sample_rows > 0 && data.nbrows() > options.sample_rows;
  int search_rows = data.nbrows();
  NamedList result;
  if (sampled) {
    const DataFrame sample =
        selectRows(data, sampleRows(data, options.nb_outputs, options.sample_rows, options.seed));
    search_rows = sample.nbrows();
    result = Vantrel::searchBestFuzzySystem(sample, options.nb_outputs, params, options.seed, options.threads);
  } else {
    result = Vantrel::searchBestFuzzySystem(data, options.nb_outputs, params, options.seed, options.threads);
  }
  if (result.empty()) {
    throw std::runtime_error("no fuzzy system with a positive fitness was found; no model written");
  }
  if (sampled) {
    const FuzzySystem system = FuzzySystem::load(result.fetch("fuzzy_system"));
    const NamedList all_rows = Vantrel::eval(data, system, VantrelParams(result.fetch("params")));
    const NamedList& searched = result.fetch("fit");
    NamedList fit("fit");
    fit.add("fitness", all_rows.fetch("fitness"));
    fit.add("metrics", all_rows.fetch("metrics"));
    const int generations = searched.find_first_idx("generations");
    if (generations >= 0) fit.add("generations", searched.at(generations));
    result.fetch("fit") = fit;
  }
  // What R shows of a model learnt here: the rows and the seed it was learnt from, and the rows of
  // a sampled search.
  NamedList& fit = result.fetch("fit");
  fit.add("rows", data.nbrows());
  fit.add("seed", options.seed);
  if (sampled) fit.add("search_rows", search_rows);
  // The readers pass over this item; the rule labels of the tool and of R are read from it.
  result.add("quantiles", dataQuantiles(data, options.nb_outputs));
  checkFiniteNumbers(result);
  writeOutput(options.out_path, "model file", [&](std::ostream& out) { result.print(out, 0, true); });
}

void runPredict(const PredictOptions& options) {
  const NamedList model = readModel(options.model_path, false);
  prepareOutput(options.out_path, "predictions");
  const char delimiter = separatorChar(options.data.separator);
  // On the header: data without an input is refused before its rows are read.
  const DataFrame data = readData(options.data, [&](const std::vector<std::string>& colnames) {
    requireColumns(colnames, variableNames(model, "input"), "an input of the model", delimiter);
  });

  setVerbosity(options.verbose);
  DataFrame predictions;
  withContext(inputName(options.data.path, "data file"), [&] {
    // The inputs that no rule uses change no output, as in R, and would cost the library's load a
    // lookup by name each.
    NamedList used;
    used.add("fuzzy_system", usedSystem(model.fetch("fuzzy_system")));
    predictions = Vantrel::loadAndPredict(data, used);
    blankBlindRows(data, model.fetch("fuzzy_system"), predictions);
    predictions.rownames(data.rownames());
  });
  writeOutput(options.out_path, "predictions",
              [&](std::ostream& out) { FileUtils::writeQuotedCSV(out, predictions, delimiter); });
}

void runEval(const EvalOptions& options) {
  const NamedList model = readModel(options.model_path, true);
  const char delimiter = separatorChar(options.data.separator);
  // Columns are taken by name, so a file laid out otherwise than the training data is evaluated as
  // it should be, and one without the outputs is refused as such, on its header.
  std::vector<std::string> inputs = variableNames(model, "input");
  const std::vector<std::string> outputs = variableNames(model, "output");
  // Class labels are the usual text in an output column: say how the tool takes classes.
  std::map<std::string, std::string> text_notes;
  for (const std::string& output : outputs) {
    text_notes[output] =
        "the outputs of a model are numbers (classes coded 0/1, one column per class, as 'vantrel learn' takes them)";
  }
  const DataFrame data = readData(
      options.data,
      [&](const std::vector<std::string>& colnames) {
        requireColumns(colnames, inputs, "an input of the model", delimiter);
        requireColumns(colnames, outputs, "an output of the model; eval compares the predictions with it", delimiter);
      },
      text_notes);

  setVerbosity(options.verbose);
  NamedList report;
  withContext(inputName(options.data.path, "data file"), [&] {
    checkEvalData(data, inputs, outputs);
    inputs.insert(inputs.end(), outputs.begin(), outputs.end());
    report = Vantrel::eval(data.subsetColumns(inputs), FuzzySystem::load(model.fetch("fuzzy_system")),
                           VantrelParams(model.fetch("params")));
  });
  report.print(std::cout, 0, true);
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write the evaluation to standard output");
}

void runExport(const ExportOptions& options) {
  checkExportOptions(options);
  const NamedList model = readModel(options.model_path, false);
  prepareOutput(options.out_path, "export file");
  std::string text;
  withContext(inputName(options.model_path, "model file"), [&] { text = exportText(model, options); });
  writeOutput(options.out_path, "export file", [&](std::ostream& out) { out << text; });
}

void runParams() {
  // Going through writeOutput gives the same flush and failure test as the other outputs.
  writeOutput("-", "parameter file", [](std::ostream& out) { out << kDefaultParams; });
}

}  // namespace cli
}  // namespace vantrel
