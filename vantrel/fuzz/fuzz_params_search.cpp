// Learning parameters read from a text (the "params" child of a search result, or the whole
// text), completed and checked as the R routines do, then a one-generation search with small
// populations on a tiny frame, whose result must load, predict and evaluate to its own fitness.
#include <algorithm>
#include <cmath>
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
using vantrel::NamedList;
using vantrel::Vantrel;
using vantrel::VantrelParams;
using namespace vantrel_fuzz;

namespace {

constexpr int kNbColumns = 5;
constexpr int kSeed = 7;

// Three inputs and two outputs, or four inputs and one output; one missing input cell.
DataFrame tinyFrame() {
  DataFrame df(8, kNbColumns);
  df.colnames({"x1", "x2", "x3", "y1", "y2"});
  df.fillRow(0, {0.0, 0.0, 0.0, 0.0, 0.0});
  df.fillRow(1, {0.24, 0.38, 0.45, 0.0, 1.0});
  df.fillRow(2, {0.48, 0.76, 0.90, 1.0, 0.0});
  df.fillRow(3, {0.72, 0.10, vantrel::MISSING_DATA_DOUBLE, 0.0, 1.0});
  df.fillRow(4, {0.97, 0.48, 0.76, 1.0, 1.0});
  df.fillRow(5, {0.21, 0.86, 0.21, 0.0, 0.0});
  df.fillRow(6, {0.45, 0.24, 0.66, 1.0, 0.0});
  df.fillRow(7, {0.69, 0.62, 0.10, 1.0, 1.0});
  return df;
}

bool hasNaN(const NamedList& item) {
  const vantrel::Scalar& value = item.scalar();
  if (value.index() == vantrel::Scalar::DOUBLE && std::isnan(value.get<double>())) return true;
  for (const NamedList& child : item.children()) {
    if (hasNaN(child)) return true;
  }
  return false;
}

// Any NaN stands for any other: their sign bits depend on the order of operations.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Keeps each run to a fraction of a second whatever the text asked for.
void makeSmall(VantrelParams& params) {
  vantrel::GlobalParams& global = params.global_params;
  global.max_generations = std::min(global.max_generations, 1);
  global.nb_rules = std::min(global.nb_rules, 4);
  for (vantrel::EvolutionParams* population : {&params.rules_params, &params.mfs_params}) {
    population->pop_size = std::min(population->pop_size, 8);
    population->elite_size = std::min(population->elite_size, population->pop_size);
  }
  for (vantrel::VarsParams* vars : {&params.input_vars_params, &params.output_vars_params}) {
    vars->nb_sets = std::min(vars->nb_sets, 16);
  }
}

void checkResult(const NamedList& result, const DataFrame& frame) {
  const auto must = [&](const char* what, auto&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      fail(std::string(what) + " of a search result fails: " + e.what() + "\n" + result.to_string());
    }
  };
  must("predicting", [&] { Vantrel::loadAndPredict(frame, result); });
  NamedList report;
  must("evaluating", [&] {
    const FuzzySystem system = FuzzySystem::load(result.fetch("fuzzy_system"));
    report = Vantrel::eval(frame, system, VantrelParams(result.fetch("params")));
  });
  const double searched = result.fetch("fit").get_double("fitness", 0);
  if (!sameValue(report.get_double("fitness", 0), searched)) {
    fail("evaluating a search result gives another fitness:\n" + result.to_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const DataFrame frame = tinyFrame();
  const LoggingFor logging(size);
  NamedList tree;
  if (!parseText(data, size, tree)) return 0;
  const NamedList& list = tree.find_first_idx("params") >= 0 ? tree.fetch("params") : tree;

  VantrelParams params;
  if (!runCleanly([&] { params = VantrelParams(list); })) return 0;
  const int nb_out = params.fitness_params.output_vars_defuzz_thresholds.size() >= 2 ? 2 : 1;
  const int nb_in = kNbColumns - nb_out;
  params.input_vars_params.evaluate_missing(nb_in);
  params.output_vars_params.evaluate_missing(nb_out);

  discard() << params;
  const NamedList described = params.describe();
  if (!hasNaN(described) && VantrelParams(described) != params) {
    fail("parameters read back from their description differ:\n" + described.to_string());
  }
  std::vector<std::string> input_names(frame.colnames().begin(), frame.colnames().begin() + nb_in);
  const bool weights_ok =
      runCleanly([&] { vantrel::convertFeaturesWeights(input_names, params.fitness_params.features_weights); });

  if (params.has_missing()) return 0;
  if (!runCleanly([&] { params.check(); })) return 0;
  makeSmall(params);
  if (!runCleanly([&] { params.check(); })) fail("parameters made smaller are refused");

  const size_t nb_thresholds = params.fitness_params.output_vars_defuzz_thresholds.size();
  const bool thresholds_ok = nb_thresholds == 1 || nb_thresholds == static_cast<size_t>(nb_out);
  NamedList result;
  try {
    result = Vantrel::searchBestFuzzySystem(frame, nb_out, params, kSeed);
  } catch (const std::bad_alloc&) {
    fail("allocation failure in a search");
  } catch (const std::exception& e) {
    // Valid parameters that match the data must give a result, possibly empty.
    if (weights_ok && thresholds_ok) fail(std::string("search with valid parameters fails: ") + e.what());
    return 0;
  }
  if (!result.empty()) checkResult(result, frame);
  return 0;
}
