#ifndef VANTREL_FUZZY_SYSTEM_FITNESS_H
#define VANTREL_FUZZY_SYSTEM_FITNESS_H

#include "metrics/fuzzy_system_metrics.h"

namespace vantrel {

// Turns the metrics of a fuzzy system into the one number that learning maximises.
// Errors enter as 2^-error and the number of input conditions v as 1 / max(v, 1).
class FuzzySystemFitness {
 public:
  virtual ~FuzzySystemFitness() = default;
  // The plain sum of the transformed metrics; the two extra terms are ignored.
  virtual double fitness(const FuzzySystemMetrics& metrics, double extra_numerator,
                         double extra_denominator) const;
  // The metrics fitness() reads; learning computes no others. All of them unless a strategy knows better.
  virtual MetricsNeeds neededMetrics() const { return MetricsNeeds(); }
};

// Weighted mean of the transformed metrics. The extra terms let a fitness method add its own
// score (and that score's weight) to the numerator and the denominator.
class FuzzySystemWeightedFitness : public FuzzySystemFitness {
 public:
  explicit FuzzySystemWeightedFitness(const FuzzySystemMetrics& weights) : weights_(weights) {}

  double fitness(const FuzzySystemMetrics& metrics, double extra_numerator,
                 double extra_denominator) const override;
  // The errors with a non-zero weight; the distances are never read.
  MetricsNeeds neededMetrics() const override;

  const FuzzySystemMetrics& weights() const { return weights_; }

  // Only sensitivity, specificity, accuracy, ppv, the four errors and nb_vars take part.
  static double weightedFitnessMetricsNumerator(const FuzzySystemMetrics& weights,
                                                const FuzzySystemMetrics& metrics);
  static double weightedFitnessMetricsDenominator(const FuzzySystemMetrics& weights);

 private:
  FuzzySystemMetrics weights_;
};

}  // namespace vantrel

#endif
