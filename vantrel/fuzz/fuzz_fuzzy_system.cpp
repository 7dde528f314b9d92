// Loading a fuzzy system from a description read as text, then predicting, describing and printing
// it. A text holding a search result ("fuzzy_system" child) is loaded from that child.
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "fuzz_common.h"
#include "learning/vantrel.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

using vantrel::DataFrame;
using vantrel::FuzzySystem;
using vantrel::FuzzyVariable;
using vantrel::NamedList;
using vantrel::Vantrel;
using vantrel::VantrelParams;
using namespace vantrel_fuzz;

namespace {

// Named after the variables of the seed descriptions, with missing, infinite and NaN cells.
DataFrame smallFrame() {
  const double na = vantrel::MISSING_DATA_DOUBLE;
  const double inf = INFINITY;
  DataFrame df(6, 6);
  df.colnames({"x", "x1", "x2", "x3", "y", "in_1"});
  df.fillRow(0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  df.fillRow(1, {7.5, 0.25, 0.5, 0.75, 1.0, -3.0});
  df.fillRow(2, {10.0, 1.0, 1.0, 1.0, 0.0, 1e300});
  df.fillRow(3, {na, 0.5, na, 0.3, 1.0, na});
  df.fillRow(4, {-inf, inf, NAN, -1.0, na, 5.0});
  df.fillRow(5, {5.0, 0.6, 0.1, 0.9, 1.0, -1e-300});
  return df;
}

// Complete parameters, to evaluate a loaded system on the frame.
VantrelParams evaluationParams() {
  VantrelParams params(NamedList::parse(std::string(R"({
    "global_params":{"nb_rules":3, "nb_max_var_per_rule":2},
    "input_vars_params":{"nb_bits_pos":3},
    "output_vars_params":{"nb_bits_pos":3},
    "rules_params":{"pop_size":4, "elite_size":1},
    "mfs_params":{"pop_size":4, "elite_size":1},
    "fitness_params":{"output_vars_defuzz_thresholds":0.5, "metrics_weights":{"rmse":0.5, "nb_vars":0.1}}
  })")));
  params.input_vars_params.evaluate_missing(5);
  params.output_vars_params.evaluate_missing(1);
  return params;
}

// Any NaN stands for any other: their sign bits depend on the order of operations.
bool sameCell(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameFrame(const DataFrame& a, const DataFrame& b) {
  if (a.nbrows() != b.nbrows() || a.nbcols() != b.nbcols() || a.colnames() != b.colnames()) return false;
  for (int j = 0; j < a.nbcols(); ++j) {
    for (int i = 0; i < a.nbrows(); ++i) {
      if (!sameCell(a.at(i, j), b.at(i, j))) return false;
    }
  }
  return true;
}

// describe() then load() gives the same system when names resolve one way only (unique variable
// names, unique set names per variable) and no position is NaN (NaN never compares equal).
bool reloadable(const FuzzySystem& system) {
  std::set<std::string> var_names;
  const auto group_ok = [&](const std::vector<FuzzyVariable>& vars) {
    for (const FuzzyVariable& var : vars) {
      if (!var_names.insert(var.getName()).second) return false;
      std::set<std::string> set_names;
      for (const vantrel::FuzzySet& set : var.getSets()) {
        if (!set_names.insert(set.name).second || std::isnan(set.position)) return false;
      }
    }
    return true;
  };
  return group_ok(system.getDB().getInputVariables()) && group_ok(system.getDB().getOutputVariables());
}

void useSystem(FuzzySystem& system, const DataFrame& frame) {
  DataFrame predicted;
  const bool predicts = runCleanly([&] { predicted = system.predict(frame); });
  runCleanly([&] { system.smartPredict(frame); });
  std::vector<double> values;
  runCleanly([&] { system.predictSample(1, frame, values); });
  system.getUsedInputVariables();
  system.getUsedOutputVariables();

  const NamedList description = system.describe();
  FuzzySystem::printDescription(discard(), description);
  discard() << system;

  if (!reloadable(system)) return;
  FuzzySystem reloaded = [&] {
    try {
      return FuzzySystem::load(description);
    } catch (const std::exception& e) {
      fail(std::string("the description of a loaded system does not load: ") + e.what() + "\n" +
           description.to_string());
    }
  }();
  if (reloaded.describe() != description) fail("reloaded system differs:\n" + description.to_string());
  if (predicts && !sameFrame(reloaded.predict(frame), predicted)) {
    fail("reloaded system predicts otherwise:\n" + description.to_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const DataFrame frame = smallFrame();
  static const VantrelParams params = evaluationParams();
  const LoggingFor logging(size);
  NamedList tree;
  if (!parseText(data, size, tree)) return 0;
  const NamedList& description = tree.find_first_idx("fuzzy_system") >= 0 ? tree.fetch("fuzzy_system") : tree;

  runCleanly([&] { FuzzySystem::printDescription(discard(), description); });
  runCleanly([&] { discard() << FuzzyVariable::load(description); });
  std::optional<FuzzySystem> loaded;
  if (!runCleanly([&] { loaded.emplace(FuzzySystem::load(description)); })) return 0;
  useSystem(*loaded, frame);
  // As the R evaluation routine does with a description it is given: the last columns of the
  // frame are the outputs.
  runCleanly([&] { Vantrel::eval(frame, *loaded, params); });
  return 0;
}
