#include "learning/vantrel_fitness_method.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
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

// Bytes of one way of the membership cache: a column of every (input, set).
double membershipCacheWayBytes(const DataFrame& dfin, const VantrelParams& params) {
  const double column_bytes = static_cast<double>(dfin.nbrows() + 1) * sizeof(double);
  return column_bytes * dfin.nbcols() * std::max(1, params.input_vars_params.nb_sets);
}

}  // namespace

VantrelFitnessMethod::Scratch::Scratch(FuzzySystem& shared_system, VantrelCodec& shared_codec, bool own_copies,
                                       const DataFrame& dfin, const DataFrame& dfout, int cache_ways)
    : own_system(own_copies ? std::make_unique<FuzzySystem>(shared_system) : nullptr),
      own_codec(own_copies ? std::make_unique<VantrelCodec>(shared_codec) : nullptr),
      system(own_copies ? *own_system : shared_system),
      codec(own_copies ? *own_codec : shared_codec),
      predictor(dfin, cache_ways),
      metrics(dfout) {
  predicted.reserve(static_cast<size_t>(dfout.nbcols()));
}

VantrelFitnessMethod::VantrelFitnessMethod(FuzzySystem& system, FuzzySystemFitness& fitness,
                                           const DataFrame& dfin, const DataFrame& dfout,
                                           const VantrelParams& params)
    : dfin_(dfin),
      dfout_(dfout),
      system_(system),
      codec_(dfin, dfout, checkedBeforeCodec(params, system, dfout)),
      fitness_(fitness),
      thresholds_(params.fitness_params.output_vars_defuzz_thresholds),
      needs_(fitness.neededMetrics()),
      cache_way_bytes_(membershipCacheWayBytes(dfin, params)),
      most_cache_ways_(std::max(8, params.global_params.nb_cooperators)) {
  values_.reserve(static_cast<size_t>(dfout.nbcols()));
  setThreads(1);
}

// Membership columns kept per (input variable, set) and thread. While one population is scored,
// each genome meets its nb_cooperators partners in turn, so that many keep every partner's
// memberships; a few more keep those of other genomes that share the variable's genes (with 8, the
// reference search finds 92% of its columns cached, with 1 about 75%). A way costs a column of every
// (input, set), so the caches grow with the rows and inputs up to MEMBERSHIP_CACHE_CAP_BYTES
// together, and keep a single way per thread beyond: the cap then gives way, by one way per thread.
int VantrelFitnessMethod::cacheWays(int threads) const {
  if (!cache_memberships_) return 0;
  const double budget = MEMBERSHIP_CACHE_CAP_BYTES / threads;
  const int affordable = static_cast<int>(std::min<double>(most_cache_ways_, budget / cache_way_bytes_));
  return std::max(1, affordable);
}

void VantrelFitnessMethod::setThreads(int threads) {
  if (threads < 1 || threads > MAX_THREADS) {
    throw std::invalid_argument("threads must be between 1 and " + std::to_string(MAX_THREADS) + ", not " +
                                std::to_string(threads));
  }
  if (getThreads() == threads) return;
  buildScratch(threads);
}

void VantrelFitnessMethod::setMembershipCache(bool on) {
  if (cache_memberships_ == on) return;
  cache_memberships_ = on;
  buildScratch(getThreads());
}

void VantrelFitnessMethod::buildScratch(int threads) {
  // The pool goes first: no thread may run while the scratch spaces change.
  pool_.reset();
  const int ways = cacheWays(threads);
  scratch_.clear();
  for (int t = 0; t < threads; ++t)
    scratch_.push_back(std::make_unique<Scratch>(system_, codec_, t > 0, dfin_, dfout_, ways));
  if (threads > 1) pool_ = std::make_unique<ThreadPool>(threads);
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
  return scorePair(*scratch_.front(), rules_genome, mfs_genome);
}

double VantrelFitnessMethod::scorePair(Scratch& s, const Genome& rules_genome, const Genome& mfs_genome) {
  // Only what inference reads: inputs that no rule uses keep the positions they had.
  s.codec.setRulesGenome(s.system, rules_genome);
  s.codec.setUsedMFsGenome(s.system, mfs_genome);
  if (!isScorable(s.system)) return 0.0;
  return scoreSystem(s);
}

double VantrelFitnessMethod::fitnessImpl() {
  // The test is repeated by computeFuzzySystemFitness; doing it first spares the prediction.
  if (!isScorable(system_)) return 0.0;
  return scoreSystem(*scratch_.front());
}

double VantrelFitnessMethod::fitnessOf(const FuzzySystemMetrics& metrics) {
  return computeFuzzySystemFitness(system_, fitness_, metrics, 0.0, 0.0);
}

double VantrelFitnessMethod::scoreSystem(Scratch& s) {
  return computeFuzzySystemFitness(s.system, fitness_, metricsOf(s, needs_), 0.0, 0.0);
}

void VantrelFitnessMethod::scorePairs(bool left, const Genomes& genomes, const Genomes& cooperators,
                                      PairScores& scores) {
  // The row-by-row path keeps a single set of buffers.
  if (!pool_ || !column_inference_) {
    CoopCoevolutionFitnessMethod::scorePairs(left, genomes, cooperators, scores);
    return;
  }
  const size_t nb_coops = cooperators.size();
  scores.values.resize(genomes.size() * nb_coops);
  scores.error = nullptr;
  std::mutex failure_mutex;
  size_t failed = std::numeric_limits<size_t>::max();
  std::exception_ptr error;
  // A genome meets all its cooperators on one thread, which then finds its memberships cached.
  pool_->forEach(static_cast<int>(genomes.size()), [&](int i, int thread) {
    Scratch& s = *scratch_[static_cast<size_t>(thread)];
    const Genome& genome = genomes[static_cast<size_t>(i)];
    for (size_t k = 0; k < nb_coops; ++k) {
      const size_t pair = static_cast<size_t>(i) * nb_coops + k;
      try {
        scores.values[pair] = left ? scorePair(s, genome, cooperators[k]) : scorePair(s, cooperators[k], genome);
      } catch (...) {
        // The first failing pair in pair order is the one the ordered pass stops at.
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (pair < failed) {
          failed = pair;
          error = std::current_exception();
        }
        return;
      }
    }
  });
  if (error) {
    scores.failed = failed;
    scores.error = error;
  }
}

FuzzySystemMetrics VantrelFitnessMethod::fitMetrics() { return metricsOf(*scratch_.front(), MetricsNeeds()); }

FuzzySystemMetrics VantrelFitnessMethod::searchMetrics() { return metricsOf(*scratch_.front(), needs_); }

FuzzySystemMetrics VantrelFitnessMethod::metricsOf(Scratch& s, const MetricsNeeds& needs) {
  if (column_inference_) {
    s.predictor.predict(s.system);
    checkThresholdsCount(thresholds_, dfout_.nbcols());
    s.predicted.clear();
    for (int o = 0; o < dfout_.nbcols(); ++o) s.predicted.push_back(s.predictor.output(o));
    FuzzySystemMetrics metrics = s.metrics.compute(s.predicted, thresholds_, needs);
    metrics.nb_vars = s.system.computeTotalInputVarsUsedInRules();
    return metrics;
  }
  // Only the calling thread gets here (scorePairs), with the shared system.
  const int nb_rows = dfin_.nbrows();
  const int nb_out = dfout_.nbcols();
  if (predictions_.nbrows() != nb_rows || predictions_.nbcols() != nb_out) {
    predictions_.reset(nb_rows, nb_out);
    predictions_.colnames(dfout_.colnames());
  }
  for (int row = 0; row < nb_rows; ++row) {
    s.system.predictSample(row, dfin_, values_);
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

double VantrelFeaturesWeightsFitnessMethod::scoreSystem(Scratch& s) {
  s.system.fetchInputVariablesUsage(s.usage);
  if (mandatoryFeatureNotUsed(s.usage, weights_)) return 0.0;
  if (!isScorable(s.system)) return 0.0;
  // Every used variable adds its weight above the line; all weights count below it.
  const double used = sumOfUsedFeaturesWeights(s.usage, weights_);
  return computeFuzzySystemFitness(s.system, getFitness(), metricsOf(s, getNeeds()), used, total_weight_);
}

double VantrelFeaturesWeightsFitnessMethod::fitnessOf(const FuzzySystemMetrics& metrics) {
  std::vector<bool> usage;
  getSystem().fetchInputVariablesUsage(usage);
  if (mandatoryFeatureNotUsed(usage, weights_)) return 0.0;
  if (!isScorable(getSystem())) return 0.0;
  const double used = sumOfUsedFeaturesWeights(usage, weights_);
  return computeFuzzySystemFitness(getSystem(), getFitness(), metrics, used, total_weight_);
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
