#ifndef VANTREL_VANTREL_PARAMS_H
#define VANTREL_VANTREL_PARAMS_H

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/named_list.h"
#include "evolution/evolution_params.h"
#include "metrics/fuzzy_system_metrics.h"

namespace vantrel {

// Size of the rule base and the stop rule of a run.
struct GlobalParams {
  int nb_rules = MISSING_DATA_INT;
  int nb_max_var_per_rule = MISSING_DATA_INT;
  int max_generations = 100;
  double max_fitness = 1.0;
  int nb_cooperators = 2;
  bool influence_rules_initial_population = false;
  double influence_evolving_ratio = 0.8;

  GlobalParams() = default;
  explicit GlobalParams(const NamedList& list);
  NamedList describe() const;
  // influence_evolving_ratio is not compared.
  bool operator==(const GlobalParams& o) const;
  bool operator!=(const GlobalParams& o) const { return !(*this == o); }
};

// Fuzzy sets and bit widths of one side (input or output variables).
struct VarsParams {
  int nb_sets = 3;
  int nb_bits_vars = MISSING_DATA_INT;
  int nb_bits_sets = MISSING_DATA_INT;
  int nb_bits_pos = MISSING_DATA_INT;

  VarsParams() = default;
  explicit VarsParams(const NamedList& list);
  // Derives the missing index widths from the number of variables and of sets. The variable
  // index gets one bit more than needed, so genomes can hold unused conditions.
  void evaluate_missing(int nb_vars);
  NamedList describe() const;
  bool operator==(const VarsParams& o) const;
  bool operator!=(const VarsParams& o) const { return !(*this == o); }
};

struct FitnessParams {
  std::vector<double> output_vars_defuzz_thresholds;
  FuzzySystemMetrics metrics_weights = defaultMetricsWeights();
  std::map<std::string, double> features_weights;

  FitnessParams() = default;
  explicit FitnessParams(const NamedList& list);
  static FuzzySystemMetrics defaultMetricsWeights();
  // True when no threshold is given.
  bool has_missing() const;
  // A single threshold serves every output variable.
  void fix_output_thresholds(int nb_out_vars);
  NamedList describe() const;
  bool operator==(const FitnessParams& o) const;
  bool operator!=(const FitnessParams& o) const { return !(*this == o); }
};

// The complete parameter set of one learning run.
struct VantrelParams {
  GlobalParams global_params;
  VarsParams input_vars_params;
  VarsParams output_vars_params;
  EvolutionParams rules_params;
  EvolutionParams mfs_params;
  FitnessParams fitness_params;

  VantrelParams() = default;
  // Each record is read from the sub-list of its name; absent keys keep their defaults.
  explicit VantrelParams(const NamedList& params);

  bool has_missing() const;
  // For a complete set: throws std::invalid_argument, naming the parameter by its path and the
  // allowed range, for a value that would make learning crash or misbehave, or that asks for an
  // absurd amount of memory (caps on nb_rules, nb_sets and pop_size). The genome lengths, which
  // also depend on the data, are checked by checkSizes where the codec is built.
  void check() const;
  // Refuses (std::invalid_argument) a genome or a population that would be too large to hold on
  // data of that shape. Counted in doubles, so it holds for any parameter values.
  void checkSizes(int nb_input_vars, int nb_output_vars) const;
  NamedList describe() const;
  bool operator==(const VantrelParams& o) const;
  bool operator!=(const VantrelParams& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& out, const GlobalParams& params);
std::ostream& operator<<(std::ostream& out, const VarsParams& params);
std::ostream& operator<<(std::ostream& out, const FitnessParams& params);
std::ostream& operator<<(std::ostream& out, const VantrelParams& params);

// One weight per input variable, by position; variables without a weight get 0. Throws
// std::runtime_error for a name that is not an input variable or a weight outside [0, 1].
std::vector<double> convertFeaturesWeights(const std::vector<std::string>& var_names,
                                           const std::map<std::string, double>& weights);

}  // namespace vantrel

#endif
