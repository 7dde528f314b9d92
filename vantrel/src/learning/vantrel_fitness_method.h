#ifndef VANTREL_VANTREL_FITNESS_METHOD_H
#define VANTREL_VANTREL_FITNESS_METHOD_H

#include <memory>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/thread_pool.h"
#include "codec/vantrel_codec.h"
#include "evolution/coevolution_engine.h"
#include "evolution/genome.h"
#include "metrics/fuzzy_system_fitness.h"
#include "metrics/fuzzy_system_metrics.h"
#include "model/column_inference.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

namespace vantrel {

// The most memory the membership caches of a search take together, all threads included; only a
// single way per thread, which every cache keeps, may go beyond it (see VantrelFitnessMethod::cacheWays).
constexpr double MEMBERSHIP_CACHE_CAP_BYTES = 128.0 * 1024 * 1024;
// The most threads a search scores on.
constexpr int MAX_THREADS = 256;

// Throws "ERROR: some parameters in params are missing!" for an incomplete set, then lets the
// set refuse values it cannot learn with. Nothing may be built from the parameters before.
void requireCompleteParams(const VantrelParams& params);

// One threshold per output variable: a single one is replicated, any other count that differs
// from nb_out_vars is refused (std::invalid_argument naming both counts).
void matchThresholdsToOutputs(FitnessParams& params, int nb_out_vars);
void checkThresholdsCount(const std::vector<double>& thresholds, int nb_out_vars);
// A copy that passed requireCompleteParams, its thresholds matched to the outputs.
VantrelParams checkedParamsCopy(const VantrelParams& params, int nb_out_vars);

// Scores a (rules genome, MFs genome) pair: decodes it into the shared fuzzy system, predicts the
// training inputs and turns the metrics against the training outputs into one number. The rules
// genome is always the left member of a pair.
//
// The fitness of a pair depends on nothing but the pair, so the pairs of one population can be
// scored on several threads (setThreads), each with a system, codec scratch, predictor and metrics
// computer of its own; the coevolution then keeps the best pair in pair order, so that results and
// log lines are the same for every number of threads. Threads other than the caller's only score
// pairs: they log nothing. The shared system holds the last pair the calling thread scored.
//
// Everything but the codec is borrowed: the data, the system, the fitness and the parameters must
// outlive the method, the parameters at the same place since their thresholds are used in place.
class VantrelFitnessMethod : public CoopCoevolutionFitnessMethod {
 public:
  // What scoring one pair writes; one per thread. The first works on the shared system and codec,
  // the others on copies of their own.
  struct Scratch {
    Scratch(FuzzySystem& shared_system, VantrelCodec& shared_codec, bool own_copies, const DataFrame& dfin,
            const DataFrame& dfout, int cache_ways);
    std::unique_ptr<FuzzySystem> own_system;
    std::unique_ptr<VantrelCodec> own_codec;
    FuzzySystem& system;
    VantrelCodec& codec;
    ColumnPredictor predictor;
    ColumnMetricsComputer metrics;
    std::vector<const double*> predicted;
    std::vector<bool> usage;
  };

  // Refuses incomplete or invalid parameters, and thresholds that do not match the outputs,
  // before the codec is built.
  VantrelFitnessMethod(FuzzySystem& system, FuzzySystemFitness& fitness, const DataFrame& dfin,
                       const DataFrame& dfout, const VantrelParams& params);
  VantrelFitnessMethod(const VantrelFitnessMethod&) = delete;
  VantrelFitnessMethod& operator=(const VantrelFitnessMethod&) = delete;

  // Threads that score the pairs of a population, the caller's included; kept until changed. 1 (the
  // default) starts no thread. Refused (std::invalid_argument) outside 1 .. MAX_THREADS.
  void setThreads(int threads);
  int getThreads() const { return static_cast<int>(scratch_.size()); }
  // Whether the predictors keep membership columns between predictions (the default): a search
  // meets the same sets again and again, a single evaluation never does, and without the cache the
  // memberships of a prediction take a block of rows, not a column per (input, set).
  void setMembershipCache(bool on);

  // 0 for a pair that decodes to no rule or lacks default rules; nothing is predicted then. Applies
  // only what inference reads: the input variables that no rule uses keep the positions they had
  // (resetFuzzySystem applies the whole pair).
  double fitnessImpl(const Genome& rules_genome, const Genome& mfs_genome) override;
  virtual std::string description() const;
  // The fitness of the shared system as it stands.
  virtual double fitnessImpl();
  // The same fitness, from the system's metrics (fitMetrics) already computed: no second prediction.
  virtual double fitnessOf(const FuzzySystemMetrics& metrics);

  // Applies the pair to the system; true when the result can be scored.
  bool resetFuzzySystem(const Genome& rules_genome, const Genome& mfs_genome);

  // Metrics of the system on the training data, nb_vars included.
  FuzzySystemMetrics fitMetrics();
  // The same, but only the metrics the fitness reads (see ColumnMetricsComputer): what scoring uses.
  FuzzySystemMetrics searchMetrics();
  // fitMetrics column by column with cached memberships (the default), or row by row with
  // predictSample and the metrics computer. Both give the same metrics, bit for bit.
  void setColumnInference(bool on) { column_inference_ = on; }
  bool usesColumnInference() const { return column_inference_; }
  // The predictor of one thread (0: the caller's).
  const ColumnPredictor& getPredictor(int thread = 0) const {
    return scratch_.at(static_cast<size_t>(thread))->predictor;
  }
  // Metrics of given predictions, completed like fitMetrics.
  FuzzySystemMetrics computeMetrics(const DataFrame& predicted, const DataFrame& actual) const;

  static bool isScorable(const FuzzySystem& system);
  static double computeFuzzySystemFitness(FuzzySystem& system, FuzzySystemFitness& fitness,
                                          const FuzzySystemMetrics& metrics, double extra_numerator,
                                          double extra_denominator);

  VantrelCodec& getCodec() { return codec_; }
  const VantrelCodec& getCodec() const { return codec_; }
  FuzzySystem& getSystem() { return system_; }
  FuzzySystemFitness& getFitness() { return fitness_; }
  const std::vector<double>& getThresholds() const { return thresholds_; }

 protected:
  // The fitness of the system of s as it stands, from the metrics the fitness reads.
  virtual double scoreSystem(Scratch& s);
  // Metrics of the system of s, nb_vars included.
  FuzzySystemMetrics metricsOf(Scratch& s, const MetricsNeeds& needs);
  const MetricsNeeds& getNeeds() const { return needs_; }

  // On the pool when there is one.
  void scorePairs(bool left, const Genomes& genomes, const Genomes& cooperators, PairScores& scores) override;

 private:
  double scorePair(Scratch& s, const Genome& rules_genome, const Genome& mfs_genome);
  int cacheWays(int threads) const;
  void buildScratch(int threads);

  const DataFrame& dfin_;
  const DataFrame& dfout_;
  FuzzySystem& system_;
  VantrelCodec codec_;
  FuzzySystemFitness& fitness_;
  const std::vector<double>& thresholds_;
  FuzzySystemMetricsComputer metrics_computer_;
  // Prediction scratch of the row-by-row path, shaped on its first use: scoring a pair allocates
  // nothing after it.
  DataFrame predictions_;
  std::vector<double> values_;
  bool column_inference_ = true;
  MetricsNeeds needs_;
  double cache_way_bytes_;
  int most_cache_ways_;
  bool cache_memberships_ = true;
  std::vector<std::unique_ptr<Scratch>> scratch_;  // one per thread
  std::unique_ptr<ThreadPool> pool_;               // none for one thread
};

// Also rewards rules that use the input variables the user weighted, and scores 0 a system that
// misses a mandatory one (weight 1).
class VantrelFeaturesWeightsFitnessMethod : public VantrelFitnessMethod {
 public:
  VantrelFeaturesWeightsFitnessMethod(FuzzySystem& system, FuzzySystemFitness& fitness,
                                      const DataFrame& dfin, const DataFrame& dfout,
                                      const VantrelParams& params);

  std::string description() const override;
  double fitnessOf(const FuzzySystemMetrics& metrics) override;

  const std::vector<double>& getWeights() const { return weights_; }
  double getTotalWeight() const { return total_weight_; }

  static double sumOfUsedFeaturesWeights(const std::vector<bool>& usage,
                                         const std::vector<double>& weights);
  static bool mandatoryFeatureNotUsed(const std::vector<bool>& usage,
                                      const std::vector<double>& weights);

 protected:
  double scoreSystem(Scratch& s) override;

 private:
  std::vector<double> weights_;
  double total_weight_ = 0.0;
};

}  // namespace vantrel

#endif
