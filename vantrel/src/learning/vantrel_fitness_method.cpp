#include "learning/vantrel_fitness_method.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vantrel {

void requireCompleteParams(const VantrelParams& params) {
  if (params.has_missing()) throw std::runtime_error("ERROR: some parameters in params are missing!");
  params.check();
}

void checkThresholdsCount(const std::vector<double>& thresholds, int nb_out_vars) {
  if (static_cast<int>(thresholds.size()) != nb_out_vars) {
    throw std::invalid_argument("output_vars_defuzz_thresholds holds " +
                                std::to_string(thresholds.size()) + " thresholds for " +
                                std::to_string(nb_out_vars) +
                                " output variables: give one per output variable, or a single "
                                "one for all");
  }
}

void matchThresholdsToOutputs(FitnessParams& params, int nb_out_vars) {
  params.fix_output_thresholds(nb_out_vars);
  checkThresholdsCount(params.output_vars_defuzz_thresholds, nb_out_vars);
}

VantrelParams checkedParamsCopy(const VantrelParams& params, int nb_out_vars) {
  VantrelParams copy(params);
  requireCompleteParams(copy);
  matchThresholdsToOutputs(copy.fitness_params, nb_out_vars);
  return copy;
}

namespace {

// The codec is a member built in the initializer list: the checks must run inside it.
const VantrelParams& checkedBeforeCodec(const VantrelParams& params, const FuzzySystem& system,
                                        const DataFrame& dfout) {
  requireCompleteParams(params);
  const int nb_out_vars = dfout.nbcols();
  if (system.getDB().getNbOutputVars() != nb_out_vars) {
    throw std::invalid_argument("the fuzzy system has " +
                                std::to_string(system.getDB().getNbOutputVars()) +
                                " output variables but the data has " +
                                std::to_string(nb_out_vars) + " output columns");
  }
  checkThresholdsCount(params.fitness_params.output_vars_defuzz_thresholds, nb_out_vars);
  return params;
}

// Membership columns kept per (input variable, set). While one population is scored, each genome
// meets its nb_cooperators partners in turn, so that many keep every partner's memberships; a few
// more keep those of other genomes that share the variable's genes (with 8, the reference search
// finds 92% of its columns cached, with 1 about 75%). A way costs a column of every (input, set), so
// the cache grows with the rows and inputs up to MEMBERSHIP_CACHE_CAP_BYTES, and keeps a single way
// beyond: the cap then gives way, by one way, rather than the cache.
int membershipCacheWays(const DataFrame& dfin, const VantrelParams& params) {
  const int most_ways = std::max(8, params.global_params.nb_cooperators);
  const double column_bytes = static_cast<double>(dfin.nbrows() + 1) * sizeof(double);
  const double way_bytes =
      column_bytes * dfin.nbcols() * std::max(1, params.input_vars_params.nb_sets);
  const int affordable =
      static_cast<int>(std::min<double>(most_ways, MEMBERSHIP_CACHE_CAP_BYTES / way_bytes));
  return std::max(1, affordable);
}

}  // namespace

VantrelFitnessMethod::VantrelFitnessMethod(FuzzySystem& system, FuzzySystemFitness& fitness,
                                           const DataFrame& dfin, const DataFrame& dfout,
                                           const VantrelParams& params)
    : dfin_(dfin),
      dfout_(dfout),
      system_(system),
      codec_(dfin, dfout, checkedBeforeCodec(params, system, dfout)),
      fitness_(fitness),
      thresholds_(params.fitness_params.output_vars_defuzz_thresholds),
      predictions_(dfin.nbrows(), dfout.nbcols()),
      predictor_(dfin, membershipCacheWays(dfin, params)),
      column_metrics_(dfout),
      needs_(fitness.neededMetrics()) {
  predictions_.colnames(dfout.colnames());
  values_.reserve(static_cast<size_t>(dfout.nbcols()));
  predicted_columns_.reserve(static_cast<size_t>(dfout.nbcols()));
}

std::string VantrelFitnessMethod::description() const { return "VantrelFitnessMethod"; }

bool VantrelFitnessMethod::isScorable(const FuzzySystem& system) {
  return !system.getRules().empty() &&
         static_cast<int>(system.getDefaultRulesConditions().size()) ==
             system.getDB().getNbOutputVars();
}

bool VantrelFitnessMethod::resetFuzzySystem(const Genome& rules_genome, const Genome& mfs_genome) {
  codec_.setRulesGenome(system_, rules_genome);
  codec_.setMFsGenome(system_, mfs_genome);
  return isScorable(system_);
}

double VantrelFitnessMethod::fitnessImpl(const Genome& rules_genome, const Genome& mfs_genome) {
  // Only what inference reads: inputs that no rule uses keep the positions they had.
  codec_.setRulesGenome(system_, rules_genome);
  codec_.setUsedMFsGenome(system_, mfs_genome);
  if (!isScorable(system_)) return 0.0;
  return fitnessImpl();
}

double VantrelFitnessMethod::fitnessImpl() {
  // The test is repeated by computeFuzzySystemFitness; doing it first spares the prediction.
  if (!isScorable(system_)) return 0.0;
  return computeFuzzySystemFitness(system_, fitness_, searchMetrics(), 0.0, 0.0);
}

FuzzySystemMetrics VantrelFitnessMethod::fitMetrics() {
  const MetricsNeeds all;
  return metricsOfSystem(all);
}

FuzzySystemMetrics VantrelFitnessMethod::searchMetrics() { return metricsOfSystem(needs_); }

FuzzySystemMetrics VantrelFitnessMethod::metricsOfSystem(const MetricsNeeds& needs) {
  if (column_inference_) {
    predictor_.predict(system_);
    checkThresholdsCount(thresholds_, dfout_.nbcols());
    predicted_columns_.clear();
    for (int o = 0; o < dfout_.nbcols(); ++o) predicted_columns_.push_back(predictor_.output(o));
    FuzzySystemMetrics metrics = column_metrics_.compute(predicted_columns_, thresholds_, needs);
    metrics.nb_vars = system_.computeTotalInputVarsUsedInRules();
    return metrics;
  }
  const int nb_rows = dfin_.nbrows();
  const int nb_out = predictions_.nbcols();
  for (int row = 0; row < nb_rows; ++row) {
    system_.predictSample(row, dfin_, values_);
    for (int o = 0; o < nb_out; ++o) predictions_.at(row, o) = values_[static_cast<size_t>(o)];
  }
  return computeMetrics(predictions_, dfout_);
}

FuzzySystemMetrics VantrelFitnessMethod::computeMetrics(const DataFrame& predicted,
                                                        const DataFrame& actual) const {
  // The computer reads one threshold and one predicted column per actual column.
  checkThresholdsCount(thresholds_, actual.nbcols());
  if (predicted.nbcols() < actual.nbcols() || predicted.nbrows() < actual.nbrows()) {
    throw std::invalid_argument("predictions have fewer columns or rows than the actual values");
  }
  FuzzySystemMetrics metrics = metrics_computer_.compute(predicted, actual, thresholds_);
  metrics.nb_vars = system_.computeTotalInputVarsUsedInRules();
  return metrics;
}

double VantrelFitnessMethod::computeFuzzySystemFitness(FuzzySystem& system,
                                                       FuzzySystemFitness& fitness,
                                                       const FuzzySystemMetrics& metrics,
                                                       double extra_numerator,
                                                       double extra_denominator) {
  if (!isScorable(system)) return 0.0;
  return fitness.fitness(metrics, extra_numerator, extra_denominator);
}

// ------------------------------------------------------------ feature weights

VantrelFeaturesWeightsFitnessMethod::VantrelFeaturesWeightsFitnessMethod(
    FuzzySystem& system, FuzzySystemFitness& fitness, const DataFrame& dfin,
    const DataFrame& dfout, const VantrelParams& params)
    : VantrelFitnessMethod(system, fitness, dfin, dfout, params),
      weights_(convertFeaturesWeights(dfin.colnames(), params.fitness_params.features_weights)) {
  for (double w : weights_) total_weight_ += w;
}

std::string VantrelFeaturesWeightsFitnessMethod::description() const {
  return "VantrelFeaturesWeightsFitnessMethod";
}

double VantrelFeaturesWeightsFitnessMethod::fitnessImpl() {
  FuzzySystem& system = getSystem();
  system.fetchInputVariablesUsage(usage_);
  if (mandatoryFeatureNotUsed(usage_, weights_)) return 0.0;
  if (!isScorable(system)) return 0.0;
  // Every used variable adds its weight above the line; all weights count below it.
  const double used = sumOfUsedFeaturesWeights(usage_, weights_);
  return computeFuzzySystemFitness(system, getFitness(), searchMetrics(), used, total_weight_);
}

double VantrelFeaturesWeightsFitnessMethod::sumOfUsedFeaturesWeights(
    const std::vector<bool>& usage, const std::vector<double>& weights) {
  double sum = 0.0;
  const size_t n = std::min(usage.size(), weights.size());
  for (size_t i = 0; i < n; ++i) {
    if (usage[i]) sum += weights[i];
  }
  return sum;
}

bool VantrelFeaturesWeightsFitnessMethod::mandatoryFeatureNotUsed(
    const std::vector<bool>& usage, const std::vector<double>& weights) {
  for (size_t i = 0; i < weights.size(); ++i) {
    const bool used = i < usage.size() && usage[i];
    if (!used && weights[i] >= 1.0) return true;
  }
  return false;
}

}  // namespace vantrel
