#ifndef VANTREL_VANTREL_FITNESS_METHOD_H
#define VANTREL_VANTREL_FITNESS_METHOD_H

#include <string>
#include <vector>

#include "base/dataframe.h"
#include "codec/vantrel_codec.h"
#include "evolution/coevolution_engine.h"
#include "evolution/genome.h"
#include "metrics/fuzzy_system_fitness.h"
#include "metrics/fuzzy_system_metrics.h"
#include "model/column_inference.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"

namespace vantrel {

// The most memory the membership cache of a search takes (see membershipCacheWays).
constexpr double MEMBERSHIP_CACHE_CAP_BYTES = 128.0 * 1024 * 1024;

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
// Everything but the codec is borrowed: the data, the system, the fitness and the parameters must
// outlive the method, the parameters at the same place since their thresholds are used in place.
class VantrelFitnessMethod : public CoopCoevolutionFitnessMethod {
 public:
  // Refuses incomplete or invalid parameters, and thresholds that do not match the outputs,
  // before the codec is built.
  VantrelFitnessMethod(FuzzySystem& system, FuzzySystemFitness& fitness, const DataFrame& dfin,
                       const DataFrame& dfout, const VantrelParams& params);
  VantrelFitnessMethod(const VantrelFitnessMethod&) = delete;
  VantrelFitnessMethod& operator=(const VantrelFitnessMethod&) = delete;

  // 0 for a pair that decodes to no rule or lacks default rules; nothing is predicted then. Applies
  // only what inference reads: the input variables that no rule uses keep the positions they had
  // (resetFuzzySystem applies the whole pair).
  double fitnessImpl(const Genome& rules_genome, const Genome& mfs_genome) override;
  virtual std::string description() const;
  // The fitness of the system as it stands.
  virtual double fitnessImpl();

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
  const ColumnPredictor& getPredictor() const { return predictor_; }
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

 private:
  FuzzySystemMetrics metricsOfSystem(const MetricsNeeds& needs);

  const DataFrame& dfin_;
  const DataFrame& dfout_;
  FuzzySystem& system_;
  VantrelCodec codec_;
  FuzzySystemFitness& fitness_;
  const std::vector<double>& thresholds_;
  FuzzySystemMetricsComputer metrics_computer_;
  // Prediction scratch, shaped once: scoring a pair allocates nothing.
  DataFrame predictions_;
  std::vector<double> values_;
  bool column_inference_ = true;
  ColumnPredictor predictor_;
  ColumnMetricsComputer column_metrics_;
  std::vector<const double*> predicted_columns_;
  MetricsNeeds needs_;
};

// Also rewards rules that use the input variables the user weighted, and scores 0 a system that
// misses a mandatory one (weight 1).
class VantrelFeaturesWeightsFitnessMethod : public VantrelFitnessMethod {
 public:
  VantrelFeaturesWeightsFitnessMethod(FuzzySystem& system, FuzzySystemFitness& fitness,
                                      const DataFrame& dfin, const DataFrame& dfout,
                                      const VantrelParams& params);

  using VantrelFitnessMethod::fitnessImpl;
  std::string description() const override;
  double fitnessImpl() override;

  const std::vector<double>& getWeights() const { return weights_; }
  double getTotalWeight() const { return total_weight_; }

  static double sumOfUsedFeaturesWeights(const std::vector<bool>& usage,
                                         const std::vector<double>& weights);
  static bool mandatoryFeatureNotUsed(const std::vector<bool>& usage,
                                      const std::vector<double>& weights);

 private:
  std::vector<double> weights_;
  double total_weight_ = 0.0;
  std::vector<bool> usage_;
};

}  // namespace vantrel

#endif
