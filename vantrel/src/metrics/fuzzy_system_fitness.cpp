#include "metrics/fuzzy_system_fitness.h"

#include <cmath>

namespace vantrel {

namespace {

// 1 for a zero error, falling towards 0 as the error grows.
double errorScore(double error) { return std::pow(2.0, -error); }

// Fewer conditions are better; at most one condition scores 1. A NaN count scores 1 too.
double conditionsScore(double nb_vars) { return 1.0 / (nb_vars > 1.0 ? nb_vars : 1.0); }

}  // namespace

double FuzzySystemFitness::fitness(const FuzzySystemMetrics& m, double /*extra_numerator*/,
                                   double /*extra_denominator*/) const {
  return m.sensitivity + m.specificity + m.accuracy + m.ppv + errorScore(m.rmse) +
         errorScore(m.rrse) + errorScore(m.rae) + errorScore(m.mse) + conditionsScore(m.nb_vars);
}

double FuzzySystemWeightedFitness::weightedFitnessMetricsNumerator(const FuzzySystemMetrics& w,
                                                                   const FuzzySystemMetrics& m) {
  return w.sensitivity * m.sensitivity + w.specificity * m.specificity + w.accuracy * m.accuracy +
         w.ppv * m.ppv + w.rmse * errorScore(m.rmse) + w.rrse * errorScore(m.rrse) +
         w.rae * errorScore(m.rae) + w.mse * errorScore(m.mse) +
         w.nb_vars * conditionsScore(m.nb_vars);
}

double FuzzySystemWeightedFitness::weightedFitnessMetricsDenominator(const FuzzySystemMetrics& w) {
  return w.sensitivity + w.specificity + w.accuracy + w.ppv + w.rmse + w.rrse + w.rae + w.mse +
         w.nb_vars;
}

MetricsNeeds FuzzySystemWeightedFitness::neededMetrics() const {
  // A NaN weight is not zero: it is needed like any other.
  MetricsNeeds needs;
  needs.squared_errors = weights_.rmse != 0 || weights_.mse != 0;
  needs.relative_errors = weights_.rrse != 0 || weights_.rae != 0;
  needs.distances = false;
  return needs;
}

double FuzzySystemWeightedFitness::fitness(const FuzzySystemMetrics& metrics,
                                           double extra_numerator,
                                           double extra_denominator) const {
  // Not guarded: weights summing to 0 with no extra denominator give NaN or infinity.
  return (weightedFitnessMetricsNumerator(weights_, metrics) + extra_numerator) /
         (weightedFitnessMetricsDenominator(weights_) + extra_denominator);
}

}  // namespace vantrel
