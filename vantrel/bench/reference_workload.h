#ifndef VANTREL_BENCH_REFERENCE_WORKLOAD_H
#define VANTREL_BENCH_REFERENCE_WORKLOAD_H

// The reference workload of the benchmarks: the Wisconsin breast-cancer data (683 complete rows, 9
// inputs in 1..10, 1 binary output) learnt with 5 rules of at most 3 conditions, 3 sets of 8-bit
// positions on both sides, populations of 100 with an elite of 5, 2 cooperators, 100 generations,
// an unreachable fitness of 1, threshold 0.5 and seed 1.

#include <string>
#include <vector>

#include "base/dataframe.h"
#include "params/vantrel_params.h"

#ifndef VANTREL_BENCH_DATA
#define VANTREL_BENCH_DATA "vantrel/bench/data/biopsy.csv"
#endif

namespace vantrel {
namespace bench {

constexpr int REFERENCE_SEED = 1;
constexpr int REFERENCE_NB_OUTPUTS = 1;

struct WorkloadShape {
  int nb_rules = 5;
  int pop_size = 100;
  int replicate = 1;  // the data stacked this many times
  int widen = 1;      // the input columns repeated this many times, side by side
};

// The rows of `data` stacked `times` times (the same distribution, more rows).
inline DataFrame replicateRows(const DataFrame& data, int times) {
  if (times <= 1) return data;
  DataFrame result(data.nbrows() * times, data.nbcols());
  result.colnames(data.colnames());
  for (int t = 0; t < times; ++t)
    for (int c = 0; c < data.nbcols(); ++c)
      for (int r = 0; r < data.nbrows(); ++r) result.at(t * data.nbrows() + r, c) = data.at(r, c);
  return result;
}

// The input columns (all but the last nb_outputs) repeated `times` times, then the outputs: more
// inputs of the same kind, named after their copy.
inline DataFrame widenInputs(const DataFrame& data, int times, int nb_outputs) {
  if (times <= 1) return data;
  const int nb_inputs = data.nbcols() - nb_outputs;
  DataFrame result(data.nbrows(), nb_inputs * times + nb_outputs);
  std::vector<std::string> names;
  for (int t = 0; t < times; ++t) {
    for (int c = 0; c < nb_inputs; ++c) {
      names.push_back(data.colnames()[static_cast<size_t>(c)] + "_" + std::to_string(t + 1));
      for (int r = 0; r < data.nbrows(); ++r) result.at(r, t * nb_inputs + c) = data.at(r, c);
    }
  }
  for (int o = 0; o < nb_outputs; ++o) {
    names.push_back(data.colnames()[static_cast<size_t>(nb_inputs + o)]);
    for (int r = 0; r < data.nbrows(); ++r) result.at(r, nb_inputs * times + o) = data.at(r, nb_inputs + o);
  }
  result.colnames(names);
  return result;
}

inline DataFrame loadData(const std::string& path, int replicate, int widen = 1) {
  return widenInputs(replicateRows(DataFrame::load(path, false), replicate), widen, REFERENCE_NB_OUTPUTS);
}

inline VantrelParams referenceParams(int nb_columns, const WorkloadShape& shape = WorkloadShape()) {
  VantrelParams params;
  GlobalParams& global = params.global_params;
  global.nb_rules = shape.nb_rules;
  global.nb_max_var_per_rule = 3;
  global.max_generations = 100;
  global.max_fitness = 1.0;
  global.nb_cooperators = 2;
  for (VarsParams* vars : {&params.input_vars_params, &params.output_vars_params}) {
    vars->nb_sets = 3;
    vars->nb_bits_pos = 8;
  }
  for (EvolutionParams* population : {&params.rules_params, &params.mfs_params}) {
    population->pop_size = shape.pop_size;
    population->elite_size = 5;
  }
  params.fitness_params.output_vars_defuzz_thresholds = {0.5};
  params.input_vars_params.evaluate_missing(nb_columns - REFERENCE_NB_OUTPUTS);
  params.output_vars_params.evaluate_missing(REFERENCE_NB_OUTPUTS);
  params.check();
  return params;
}

// Rule-condition slots of one prediction: rows x rules x conditions per rule, the unit of the cost
// figures (whether or not a decoded rule fills every slot).
inline double conditionSlots(int nb_rows, const VantrelParams& params) {
  return static_cast<double>(nb_rows) * params.global_params.nb_rules * params.global_params.nb_max_var_per_rule;
}

// Pair evaluations of a search that made `generations` steps after the first scoring.
inline double searchEvaluations(const VantrelParams& params, int generations) {
  const int coops = params.global_params.nb_cooperators;
  const auto pairings = [coops](const EvolutionParams& scored, const EvolutionParams& partners) {
    const int nb = coops < partners.elite_size ? coops : partners.elite_size;
    return static_cast<double>(scored.pop_size) * nb;
  };
  return (pairings(params.rules_params, params.mfs_params) + pairings(params.mfs_params, params.rules_params)) *
         (generations + 1);
}

}  // namespace bench
}  // namespace vantrel

#endif
