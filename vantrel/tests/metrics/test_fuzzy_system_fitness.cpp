/*
 * Checks the scoring that folds a metrics record into one number, in a weighted form and in a
 * plain form. The weighted score divides the weighted terms plus an extra numerator by the sum of
 * the weights plus an extra denominator, while the plain score adds the nine terms and leaves the
 * extras out. Rates enter as they are, an error e enters as 2^-e, and the condition count n enters
 * as 1/n with a floor of one condition. The helpers build records in which unset fields stay 0, so
 * a case can isolate a single term.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "metrics/fuzzy_system_fitness.h"
#include "metrics/fuzzy_system_metrics.h"

using namespace vantrel;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The fields not set here stay 0, so the weights sum to 1.8 and just two metrics take part.
FuzzySystemMetrics defaultWeights() {
  FuzzySystemMetrics w;
  w.sensitivity = 1.0;
  w.specificity = 0.8;
  return w;
}

// With a single weight of 1 the denominator is 1, so the fitness equals the transformed metric
// itself. The member pointer lets a table row choose the field.
FuzzySystemMetrics onlyWeight(double FuzzySystemMetrics::*field) {
  FuzzySystemMetrics w;
  w.*field = 1.0;
  return w;
}

// Metrics whose every field differs, so that a weight applied to the wrong metric shows.
FuzzySystemMetrics distinctMetrics() {
  FuzzySystemMetrics m;
  m.sensitivity = 0.9;
  m.specificity = 0.5;
  m.accuracy = 0.3;
  m.ppv = 0.2;
  // The errors 1, 2, 3 and 4 turn into 0.5, 0.25, 0.125 and 0.0625, so swapped error metrics give
  // different scores.
  m.rmse = 1;
  m.rrse = 2;
  m.rae = 3;
  m.mse = 4;
  m.distanceThreshold = 0.7;
  m.distanceMinThreshold = 0.6;
  m.nb_vars = 5;
  m.overLearn = 0.4;
  m.TP = 10;
  m.FP = 20;
  m.TN = 30;
  m.FN = 40;
  return m;
}

FuzzySystemMetrics withNbVars(double nb_vars) {
  FuzzySystemMetrics m;
  m.nb_vars = nb_vars;
  return m;
}

FuzzySystemMetrics withRmse(double rmse) {
  FuzzySystemMetrics m;
  m.rmse = rmse;
  return m;
}

}  // namespace

TEST(FuzzySystemWeightedFitnessTest, Cases) {
  struct Case {
    const char* what;
    FuzzySystemMetrics weights, metrics;
    double extra_numerator, extra_denominator;
    double expected;
  };
  // Adds weights to the seven fields that the fitness does not read. The expected value must stay
  // that of the default weights, in the numerator and the denominator alike.
  FuzzySystemMetrics unused_weights = defaultWeights();
  unused_weights.distanceThreshold = 5;
  unused_weights.distanceMinThreshold = 3;
  unused_weights.overLearn = 2;
  unused_weights.TP = 1;
  unused_weights.FP = 1;
  unused_weights.TN = 1;
  unused_weights.FN = 1;

  // With default weights the numerator is 1.0 * 0.9 + 0.8 * 0.5 = 1.3 over 1.8. The extra terms
  // are added before the division: (1.3 + 0.6) / (1.8 + 1.2). The condition count gives 1/4 for
  // four conditions, and 1 for none, one or NaN, so an empty system neither divides by zero nor
  // scores above a system with one condition.
  const std::vector<Case> cases = {
      {"default weights", defaultWeights(), distinctMetrics(), 0, 0, (0.9 + 0.4) / 1.8},
      {"default weights and extra terms", defaultWeights(), distinctMetrics(), 0.6, 1.2,
       (0.9 + 0.4 + 0.6) / (1.8 + 1.2)},
      {"weights of unused metrics", unused_weights, distinctMetrics(), 0, 0, (0.9 + 0.4) / 1.8},
      {"accuracy only", onlyWeight(&FuzzySystemMetrics::accuracy), distinctMetrics(), 0, 0, 0.3},
      {"ppv only", onlyWeight(&FuzzySystemMetrics::ppv), distinctMetrics(), 0, 0, 0.2},
      {"rmse only", onlyWeight(&FuzzySystemMetrics::rmse), distinctMetrics(), 0, 0, 0.5},
      {"rrse only", onlyWeight(&FuzzySystemMetrics::rrse), distinctMetrics(), 0, 0, 0.25},
      {"rae only", onlyWeight(&FuzzySystemMetrics::rae), distinctMetrics(), 0, 0, 0.125},
      {"mse only", onlyWeight(&FuzzySystemMetrics::mse), distinctMetrics(), 0, 0, 0.0625},
      {"nb_vars only", onlyWeight(&FuzzySystemMetrics::nb_vars), distinctMetrics(), 0, 0, 0.2},
      {"rmse 0", onlyWeight(&FuzzySystemMetrics::rmse), withRmse(0), 0, 0, 1},
      {"rmse 3", onlyWeight(&FuzzySystemMetrics::rmse), withRmse(3), 0, 0, 0.125},
      {"no condition", onlyWeight(&FuzzySystemMetrics::nb_vars), withNbVars(0), 0, 0, 1},
      {"one condition", onlyWeight(&FuzzySystemMetrics::nb_vars), withNbVars(1), 0, 0, 1},
      {"four conditions", onlyWeight(&FuzzySystemMetrics::nb_vars), withNbVars(4), 0, 0, 0.25},
      {"NaN conditions", onlyWeight(&FuzzySystemMetrics::nb_vars), withNbVars(NaN), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FuzzySystemWeightedFitness fitness(c.weights);
    EXPECT_DOUBLE_EQ(fitness.fitness(c.metrics, c.extra_numerator, c.extra_denominator), c.expected);
  }
}

TEST(FuzzySystemWeightedFitnessTest, NumeratorAndDenominator) {
  EXPECT_DOUBLE_EQ(FuzzySystemWeightedFitness::weightedFitnessMetricsDenominator(defaultWeights()), 1.8);
  EXPECT_DOUBLE_EQ(
      FuzzySystemWeightedFitness::weightedFitnessMetricsNumerator(defaultWeights(), distinctMetrics()),
      1.3);

  // Every weight 1: the nine used weights count, the seven others do not.
  NamedList all_ones;
  // The keys come from the description, so all sixteen fields get a weight. The value must be the
  // double 1.0, because the record refuses integer scalars.
  for (const std::string& key : FuzzySystemMetrics().describe().names()) all_ones.add(key, 1.0);
  const FuzzySystemMetrics ones(all_ones);
  EXPECT_DOUBLE_EQ(FuzzySystemWeightedFitness::weightedFitnessMetricsDenominator(ones), 9);
  EXPECT_DOUBLE_EQ(FuzzySystemWeightedFitness::weightedFitnessMetricsNumerator(ones, distinctMetrics()),
                   0.9 + 0.5 + 0.3 + 0.2 + 0.5 + 0.25 + 0.125 + 0.0625 + 0.2);
}

TEST(FuzzySystemWeightedFitnessTest, KeepsItsOwnCopyOfTheWeights) {
  FuzzySystemMetrics weights = defaultWeights();
  const FuzzySystemWeightedFitness fitness(weights);
  // Changing the caller's record after construction must not reach the fitness object, which would
  // otherwise report a sensitivity weight of 0.
  weights.sensitivity = 0;
  EXPECT_EQ(fitness.weights(), defaultWeights());
}

TEST(FuzzySystemWeightedFitnessTest, ZeroWeightsAreNotGuarded) {
  // Braces are needed here: with parentheses the line would declare a function instead of an
  // object.
  const FuzzySystemWeightedFitness fitness{FuzzySystemMetrics()};
  // With no weights and no extra terms the division is 0/0, hence NaN. The next call shows that
  // extra terms alone still give a result, 0.5 / 2.
  EXPECT_TRUE(std::isnan(fitness.fitness(distinctMetrics(), 0, 0)));
  EXPECT_DOUBLE_EQ(fitness.fitness(distinctMetrics(), 0.5, 2), 0.25);
}

TEST(FuzzySystemFitnessTest, PlainSumIgnoresExtraTerms) {
  // The four error fields stay 0 and give 1 each, so the sum is 4 rates + 4 errors + 1/4 for four
  // conditions = 8.25.
  FuzzySystemMetrics perfect;
  perfect.sensitivity = perfect.specificity = perfect.accuracy = perfect.ppv = 1;
  perfect.nb_vars = 4;
  const FuzzySystemFitness plain;
  EXPECT_DOUBLE_EQ(plain.fitness(perfect, 0, 0), 8.25);
  EXPECT_DOUBLE_EQ(plain.fitness(perfect, 10, 3), 8.25);

  EXPECT_DOUBLE_EQ(plain.fitness(distinctMetrics(), 0, 0),
                   0.9 + 0.5 + 0.3 + 0.2 + 0.5 + 0.25 + 0.125 + 0.0625 + 0.2);
  // The rates are 0, the four zero errors give 4, and a NaN condition count gives 1 as in the
  // weighted form.
  EXPECT_DOUBLE_EQ(plain.fitness(withNbVars(NaN), 0, 0), 4 + 1);
}

TEST(FuzzySystemFitnessTest, WeightedFitnessIsUsedThroughTheBase) {
  const FuzzySystemWeightedFitness weighted(defaultWeights());
  // The call must dispatch on the dynamic type: the plain sum for these metrics would be 3.0375,
  // not 1.3 / 1.8.
  const FuzzySystemFitness& base = weighted;
  EXPECT_DOUBLE_EQ(base.fitness(distinctMetrics(), 0, 0), 1.3 / 1.8);
}
