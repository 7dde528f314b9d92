/*
 * Checks the sixteen-field metrics record and the computer that fills it from predictions and
 * targets. The computer works in three levels: one sample gives errors, a confusion count and a
 * distance; one variable accumulates its samples and derives rates, means and distance scores;
 * several variables are averaged, with their counts totalled. Samples with a missing side are
 * skipped, and a rate with an empty denominator becomes the missing marker, which adds nothing
 * when records are summed. NaN is a separate case that is not skipped and spreads through sums.
 * Each level calls the one below through a virtual method, so a derived computer can replace it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <variant>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "metrics/fuzzy_system_metrics.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::frameOf;

// The missing marker compares equal to itself, unlike NaN, so tests can expect it with EXPECT_EQ.
const double NA = MISSING_DATA_DOUBLE;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Sixteen distinct values, so that a field read or written in the wrong place shows.
FuzzySystemMetrics distinctRecord() {
  FuzzySystemMetrics m;
  m.sensitivity = 0.1;
  m.specificity = 0.2;
  m.accuracy = 0.3;
  m.ppv = 0.4;
  m.rmse = 1.5;
  m.rrse = 2.5;
  m.rae = 3.5;
  m.mse = 4.5;
  m.distanceThreshold = 0.6;
  m.distanceMinThreshold = 0.7;
  m.nb_vars = 8;
  m.overLearn = 9.5;
  m.TP = 10;
  m.FP = 11;
  m.TN = 12;
  m.FN = 13;
  return m;
}

// Equal up to a few roundings; exact for the missing marker.
::testing::AssertionResult close(double actual, double expected) {
  // The tolerance is absolute up to magnitude 1 and relative above it, so an expected 0 still
  // leaves room for rounding and an expected value near -2e9 is not held to 1e-12. A NaN on either
  // side fails, because both comparisons are then false.
  const double scale = std::fabs(expected) > 1 ? std::fabs(expected) : 1.0;
  if (actual == expected || std::fabs(actual - expected) <= 1e-12 * scale) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual << " differs from " << expected;
}

}  // namespace

// ------------------------------------------------------------------ the record

TEST(FuzzySystemMetricsTest, StartsAndResetsToZero) {
  // Starts from a record with no zero field, so a field that reset() forgets would show.
  FuzzySystemMetrics m = distinctRecord();
  m.reset();
  EXPECT_EQ(m, FuzzySystemMetrics());
  EXPECT_EQ(FuzzySystemMetrics().describe().as_numeric_vector(), std::vector<double>(16, 0.0));
}

TEST(FuzzySystemMetricsTest, DescribesSixteenRealsInFieldOrder) {
  // The order and the spelling of the keys are a contract for stored descriptions. The four counts
  // use long keys such as true_positives, although the fields and the printed labels are short.
  const NamedList list = distinctRecord().describe();
  EXPECT_EQ(list.name(), "");
  EXPECT_EQ(list.names(),
            (std::vector<std::string>{"sensitivity", "specificity", "accuracy", "ppv", "rmse", "rrse",
                                      "rae", "mse", "distanceThreshold", "distanceMinThreshold",
                                      "nb_vars", "overLearn", "true_positives", "false_positives",
                                      "true_negatives", "false_negatives"}));
  // The type matters as well as the value, since reading a record back accepts doubles only.
  for (const NamedList& child : list.children()) EXPECT_EQ(child.scalar().index(), Scalar::DOUBLE);
  EXPECT_EQ(list.as_numeric_vector(),
            (std::vector<double>{0.1, 0.2, 0.3, 0.4, 1.5, 2.5, 3.5, 4.5, 0.6, 0.7, 8, 9.5, 10, 11, 12,
                                 13}));
}

TEST(FuzzySystemMetricsTest, DescriptionReadsBackEqual) {
  const FuzzySystemMetrics m = distinctRecord();
  EXPECT_EQ(FuzzySystemMetrics(m.describe()), m);
}

TEST(FuzzySystemMetricsTest, SetValuesReplacesOnlyTheKeysPresent) {
  // Starting from non-zero fields shows that keys absent from the list leave their field alone. A
  // key that matches no field is ignored rather than refused.
  FuzzySystemMetrics m = distinctRecord();
  NamedList list;
  list.add("rmse", 0.25);
  list.add("false_negatives", 3.0);
  list.add("unrelated", 7.0);
  m.setValues(list);

  FuzzySystemMetrics expected = distinctRecord();
  expected.rmse = 0.25;
  expected.FN = 3;
  EXPECT_EQ(m, expected);
}

TEST(FuzzySystemMetricsTest, SetValuesRefusesAnIntegerValue) {
  NamedList list;
  // The literal 1 is stored as an integer scalar. The record asks the variant for a double without
  // converting, so callers have to write 1.0.
  list.add("ppv", 1);
  FuzzySystemMetrics m;
  EXPECT_THROW(m.setValues(list), std::bad_variant_access);
  EXPECT_THROW(FuzzySystemMetrics{list}, std::bad_variant_access);
}

TEST(FuzzySystemMetricsTest, SumSkipsMissingValuesAndNeverSumsNbVars) {
  FuzzySystemMetrics sum = distinctRecord();
  FuzzySystemMetrics other = distinctRecord();
  // A missing operand leaves the accumulated value as it is: 0.1 plus missing stays 0.1, whereas
  // specificity becomes 0.2 + 0.2. nb_vars stays 8 instead of becoming 16, since it is not a
  // per-variable quantity to add up.
  other.sensitivity = NA;
  other.distanceThreshold = NA;
  sum += other;

  EXPECT_EQ(sum.sensitivity, 0.1);
  EXPECT_EQ(sum.distanceThreshold, 0.6);
  EXPECT_EQ(sum.nb_vars, 8);
  EXPECT_DOUBLE_EQ(sum.specificity, 0.4);
  EXPECT_DOUBLE_EQ(sum.overLearn, 19);
  EXPECT_DOUBLE_EQ(sum.FN, 26);

  FuzzySystemMetrics with_nan;
  // NaN is not treated as missing, so it is added and makes the sum NaN.
  with_nan.rmse = NaN;
  sum += with_nan;
  EXPECT_TRUE(std::isnan(sum.rmse));
}

TEST(FuzzySystemMetricsTest, EqualityComparesEveryFieldAndNaNIsNeverEqual) {
  const FuzzySystemMetrics base = distinctRecord();
  const std::vector<double> values = base.describe().as_numeric_vector();
  // Changes one field at a time and rebuilds the record from its description. A field left out of
  // the comparison would make exactly its own round fail, and the key in the message names it.
  for (size_t k = 0; k < values.size(); ++k) {
    std::vector<double> changed = values;
    changed[k] += 1;
    NamedList list;
    const std::vector<std::string> keys = base.describe().names();
    for (size_t i = 0; i < keys.size(); ++i) list.add(keys[i], changed[i]);
    EXPECT_NE(FuzzySystemMetrics(list), base) << "field " << keys[k];
  }
  FuzzySystemMetrics nan_record;
  // The comparison follows floating-point rules, so a record holding NaN differs even from itself.
  nan_record.FN = NaN;
  EXPECT_NE(nan_record, nan_record);
}

TEST(FuzzySystemMetricsTest, PrintsLabelledValues) {
  std::ostringstream zero;
  // Printing uses the short labels TP, FP, TN and FN, not the description keys, and ends without a
  // newline.
  zero << FuzzySystemMetrics();
  EXPECT_EQ(zero.str(),
            "sensitivity=0, specificity=0, accuracy=0, ppv=0, rmse=0, rrse=0, rae=0, mse=0, "
            "distanceThreshold=0, distanceMinThreshold=0, nb_vars=0, overLearn=0, TP=0, FP=0, TN=0, "
            "FN=0");

  std::ostringstream distinct;
  distinct << distinctRecord();
  EXPECT_EQ(distinct.str(),
            "sensitivity=0.1, specificity=0.2, accuracy=0.3, ppv=0.4, rmse=1.5, rrse=2.5, rae=3.5, "
            "mse=4.5, distanceThreshold=0.6, distanceMinThreshold=0.7, nb_vars=8, overLearn=9.5, "
            "TP=10, FP=11, TN=12, FN=13");
}

// ------------------------------------------------------------------ one sample

TEST(FuzzySystemMetricsComputerTest, OneValue) {
  // Here p is the prediction and a the target, in the order in which computeForOneValue takes
  // them. The rrse and rae columns hold the squared and the absolute relative error of the single
  // sample; the mean and the root come at the variable level.
  struct Case {
    const char* what;
    double p, a, threshold;
    double mse, rrse, rae;
    double tp, fp, tn, fn;
    double distance;
  };
  const double r1 = 0.2 / 0.9;  // relative error of 0.8 against 1.0
  // The relative error divides by the mean of prediction and target: 0.1 against 0.0 gives 0.1 /
  // 0.05 = 2, squared 4. A value equal to the threshold counts as positive. A correctly classified
  // sample gets the distance (p - threshold) / (a - threshold), for example (0.8 - 0.5) / (1.0 -
  // 0.5) = 0.6, and a misclassified one gets 0. A missing side leaves the whole record at 0.
  const std::vector<Case> cases = {
      {"true positive", 0.8, 1.0, 0.5, 0.04, r1 * r1, r1, 1, 0, 0, 0, 0.6},
      {"exact prediction on the threshold", 0.5, 0.5, 0.5, 0, 0, 0, 1, 0, 0, 0, 0},
      {"true negative", 0.1, 0.0, 0.5, 0.01, 4, 2, 0, 0, 1, 0, 0.8},
      {"false negative", 0.2, 1.0, 0.5, 0.64, 16.0 / 9, 4.0 / 3, 0, 0, 0, 1, 0},
      {"false positive", 0.6, 0.0, 0.5, 0.36, 4, 2, 0, 1, 0, 0, 0},
      // The mean of prediction and target is 0: it is pushed to 1e-9.
      {"mean near zero", 1e-10, -1e-10, 0.5, 4e-20, 0.04, 0.2, 0, 0, 1, 0,
       (1e-10 - 0.5) / (-1e-10 - 0.5)},
      // A small negative mean -2e-10 becomes its magnitude plus 1e-9.
      {"small negative mean", -3e-10, -1e-10, 0.5, 4e-20, 1.0 / 36, 1.0 / 6, 0, 0, 1, 0,
       (-3e-10 - 0.5) / (-1e-10 - 0.5)},
      // A target just below the threshold: the signed distance -5e-10 is shifted to +5e-10.
      {"target on the threshold", -1.0, -5e-10, 0.0, (1.0 - 5e-10) * (1.0 - 5e-10),
       std::pow((-1.0 + 5e-10) / ((-1.0 - 5e-10) * 0.5), 2), (1.0 - 5e-10) / ((1.0 + 5e-10) * 0.5),
       0, 0, 1, 0, -1.0 / (-5e-10 + 1e-9)},
      {"missing target", 0.8, NA, 0.5, 0, 0, 0, 0, 0, 0, 0, 0},
      {"missing prediction", NA, 1.0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  const FuzzySystemMetricsComputer computer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FuzzySystemMetrics m = computer.computeForOneValue(c.p, c.a, c.threshold);
    EXPECT_TRUE(close(m.mse, c.mse));
    EXPECT_TRUE(close(m.rrse, c.rrse));
    EXPECT_TRUE(close(m.rae, c.rae));
    EXPECT_EQ(m.TP, c.tp);
    EXPECT_EQ(m.FP, c.fp);
    EXPECT_EQ(m.TN, c.tn);
    EXPECT_EQ(m.FN, c.fn);
    EXPECT_TRUE(close(m.distanceThreshold, c.distance));
    // Rates, rmse and the minimum distance need a whole variable, so the sample level must leave
    // them at 0.
    EXPECT_EQ(m.sensitivity, 0);
    EXPECT_EQ(m.rmse, 0);
    EXPECT_EQ(m.distanceMinThreshold, 0);
  }
}

TEST(FuzzySystemMetricsComputerTest, NaNPredictionCountsAsNegative) {
  // A NaN prediction is not above the threshold, so it falls on the negative side: a miss for a
  // positive target and a correct negative for a low one. Unlike a missing value it is counted,
  // and its errors become NaN.
  const FuzzySystemMetrics positive = FuzzySystemMetricsComputer().computeForOneValue(NaN, 1.0, 0.5);
  EXPECT_EQ(positive.FN, 1);
  EXPECT_TRUE(std::isnan(positive.mse));

  const FuzzySystemMetrics negative = FuzzySystemMetricsComputer().computeForOneValue(NaN, 0.0, 0.5);
  EXPECT_EQ(negative.TN, 1);
  // The distance is computed because the sample counts as correctly classified, and the NaN
  // prediction carries through it.
  EXPECT_TRUE(std::isnan(negative.distanceThreshold));
}

// ------------------------------------------------------------------ one variable

TEST(FuzzySystemMetricsComputerTest, OneVariableOfFourSamples) {
  // The four samples fall into the four classes in turn: true positive, true negative, false
  // negative, false positive. Each rate is therefore 1/2.
  const FuzzySystemMetrics m = FuzzySystemMetricsComputer().computeForOneVariable(
      {0.9, 0.1, 0.2, 0.6}, {1, 0, 1, 0}, 0.5);
  EXPECT_EQ(m.TP, 1);
  EXPECT_EQ(m.TN, 1);
  EXPECT_EQ(m.FN, 1);
  EXPECT_EQ(m.FP, 1);
  EXPECT_TRUE(close(m.sensitivity, 0.5));
  EXPECT_TRUE(close(m.specificity, 0.5));
  EXPECT_TRUE(close(m.accuracy, 0.5));
  EXPECT_TRUE(close(m.ppv, 0.5));

  EXPECT_TRUE(close(m.mse, (0.01 + 0.01 + 0.64 + 0.36) / 4));
  EXPECT_TRUE(close(m.rmse, std::sqrt(m.mse)));
  const double r[] = {0.1 / 0.95, 0.1 / 0.05, 0.8 / 0.6, 0.6 / 0.3};
  // rrse is the root of the mean squared relative error, while rae is the plain mean of the
  // absolute ones.
  EXPECT_TRUE(close(m.rrse, std::sqrt((r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]) / 4)));
  EXPECT_TRUE(close(m.rae, (r[0] + r[1] + r[2] + r[3]) / 4));

  // Both correct samples lie at 0.8 of their distance beyond the threshold (score 1 each), the
  // two misclassified ones score 0: S = 2 over TP + FN = 2.
  EXPECT_TRUE(close(m.distanceThreshold, 0.5));
  // The misclassified samples have distance 0, so the smallest distance is 0 as well.
  EXPECT_EQ(m.distanceMinThreshold, 0);
  // The computer has no knowledge of the rules, so the condition count and the over-learning value
  // stay 0 for the caller to fill.
  EXPECT_EQ(m.nb_vars, 0);
  EXPECT_EQ(m.overLearn, 0);
}

TEST(FuzzySystemMetricsComputerTest, EmptyDenominatorsGiveMissingRates) {
  struct Case {
    const char* what;
    std::vector<double> predicted, actual;
    double sensitivity, specificity, ppv, distance;
  };
  // A rate is missing only when its denominator is 0; a zero numerator gives a true 0. In the
  // first case there is one true negative and one false positive, so ppv is 0/1 = 0 but
  // sensitivity is 0/0. The threshold distance needs both target classes. In the last case both
  // exist and the true negative scores 1, giving 1 / 1 * 0.5.
  const std::vector<Case> cases = {
      {"no positive target", {0.1, 0.7}, {0.0, 0.2}, NA, 0.5, 0, NA},
      {"no negative target", {0.1, 0.7}, {0.9, 0.8}, 0.5, NA, 1, NA},
      {"no positive prediction", {0.1, 0.1}, {0.9, 0.0}, 0, 1, NA, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FuzzySystemMetrics m =
        FuzzySystemMetricsComputer().computeForOneVariable(c.predicted, c.actual, 0.5);
    EXPECT_TRUE(close(m.sensitivity, c.sensitivity));
    EXPECT_TRUE(close(m.specificity, c.specificity));
    EXPECT_TRUE(close(m.ppv, c.ppv));
    EXPECT_TRUE(close(m.accuracy, 0.5));
    EXPECT_TRUE(close(m.distanceThreshold, c.distance));
  }
}

TEST(FuzzySystemMetricsComputerTest, MissingSamplesAreNotCounted) {
  const FuzzySystemMetricsComputer computer;
  // The second and third samples each lack one side and drop out of the sums and the sample count.
  // The mean squared error is therefore 0.10 / 2 and not 0.10 / 4.
  const FuzzySystemMetrics with_missing =
      computer.computeForOneVariable({0.9, NA, 0.1, 0.3}, {1.0, 0.0, NA, 0.0}, 0.5);
  const FuzzySystemMetrics without = computer.computeForOneVariable({0.9, 0.3}, {1.0, 0.0}, 0.5);
  EXPECT_EQ(with_missing, without);
  EXPECT_EQ(with_missing.TP + with_missing.TN + with_missing.FP + with_missing.FN, 2);
  EXPECT_TRUE(close(with_missing.mse, (0.01 + 0.09) / 2));

  // Nothing compared: the all-zero record, not missing rates nor an infinite minimum distance.
  EXPECT_EQ(computer.computeForOneVariable({NA, 0.4}, {0.5, NA}, 0.5), FuzzySystemMetrics());
  EXPECT_EQ(computer.computeForOneVariable({}, {}, 0.5), FuzzySystemMetrics());
}

TEST(FuzzySystemMetricsComputerTest, MinimumDistanceIsHalfTheSmallestSampleDistance) {
  // Distances 0.8 (0.9 vs 1), 0.4 (0.7 vs 1) and 1.25 (0 vs 0.1 under threshold 0.5).
  const FuzzySystemMetrics m =
      FuzzySystemMetricsComputer().computeForOneVariable({0.9, 0.7, 0.0}, {1.0, 1.0, 0.1}, 0.5);
  // The smallest distance is 0.4, and half of it is 0.2. All three samples are classified
  // correctly; a misclassified one would bring the minimum to 0.
  EXPECT_TRUE(close(m.distanceMinThreshold, 0.2));
}

TEST(FuzzySystemMetricsComputerTest, ThresholdDistanceScore) {
  // One true positive at distance delta (target 1, threshold 0) plus one false positive, so that
  // both classes are present: distanceThreshold = score(delta) / 1 * 0.5.
  struct Case {
    double delta, score;
  };
  // The score is 2.8 d - 1.96 d^2, which peaks at 1 for d = 1/1.4, about 0.714286, and stays at 1
  // beyond. Without the cap a distance of 3 would score -9.24. The cases 0.7142 and 0.71428
  // bracket the switch: the first still follows the curve, while the second already gives exactly
  // 1 although the curve would be slightly lower.
  const std::vector<Case> cases = {
      {0.0, 0.0},   {0.5, 0.91},  {0.25, (2.8 - 0.49) * 0.25},      {0.71428, 1.0},
      {0.7142, (2.8 - 1.96 * 0.7142) * 0.7142}, {3.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    const FuzzySystemMetrics m =
        FuzzySystemMetricsComputer().computeForOneVariable({c.delta, 0.5}, {1.0, -1.0}, 0.0);
    EXPECT_EQ(m.TP, 1);
    EXPECT_EQ(m.FP, 1);
    EXPECT_TRUE(close(m.distanceThreshold, c.score * 0.5));
  }
  // Confirms that the curve is still below the cap at 0.7142, so that case really exercises the
  // quadratic part.
  EXPECT_LT((2.8 - 1.96 * 0.7142) * 0.7142, 1.0);
}

TEST(FuzzySystemMetricsComputerTest, ScoresOfBothClassesAreSummed) {
  // Two true negatives scoring 1 each, over one positive target: S / (TP + FN) * 0.5 = 1.
  const FuzzySystemMetrics m = FuzzySystemMetricsComputer().computeForOneVariable(
      {0.0, 0.0, 0.2}, {0.1, 0.1, 1.0}, 0.5);
  // Each true negative lies at (0 - 0.5) / (0.1 - 0.5) = 1.25, which is capped to a score of 1.
  // The missed positive adds 0 to the sum but supplies the denominator.
  EXPECT_EQ(m.TN, 2);
  EXPECT_EQ(m.FN, 1);
  EXPECT_TRUE(close(m.distanceThreshold, 1.0));
}

// ------------------------------------------------------------------ several variables

TEST(FuzzySystemMetricsComputerTest, AveragesRatesOverVariablesAndTotalsCounts) {
  // Column 0 is the four-sample case (threshold 0.5); column 1 has no positive target under its
  // threshold 2: its missing sensitivity and distance count as 0 in the averages.
  const DataFrame predicted = frameOf({{0.9, 0.1, 0.2, 0.6}, {1.0, 3.0, 1.5, 2.5}});
  const DataFrame actual = frameOf({{1, 0, 1, 0}, {1.0, 1.0, 1.5, 1.5}});
  const FuzzySystemMetricsComputer computer;
  const FuzzySystemMetrics first =
      computer.computeForOneVariable(predicted.column(0), actual.column(0), 0.5);
  const FuzzySystemMetrics second =
      computer.computeForOneVariable(predicted.column(1), actual.column(1), 2.0);
  // These preconditions give the halved expectations below their meaning: they only test missing
  // values if the second variable really has them.
  ASSERT_EQ(second.sensitivity, NA);
  ASSERT_EQ(second.distanceThreshold, NA);

  // Takes one threshold per column, in column order.
  const FuzzySystemMetrics m = computer.compute(predicted, actual, {0.5, 2.0});
  // The divisor is the number of variables, not the number with a known value: 0.5 and missing
  // average to 0.25.
  EXPECT_TRUE(close(m.sensitivity, first.sensitivity / 2));
  EXPECT_TRUE(close(m.specificity, (first.specificity + second.specificity) / 2));
  EXPECT_TRUE(close(m.accuracy, (first.accuracy + second.accuracy) / 2));
  EXPECT_TRUE(close(m.ppv, (first.ppv + second.ppv) / 2));
  EXPECT_TRUE(close(m.rmse, (first.rmse + second.rmse) / 2));
  EXPECT_TRUE(close(m.rrse, (first.rrse + second.rrse) / 2));
  EXPECT_TRUE(close(m.rae, (first.rae + second.rae) / 2));
  EXPECT_TRUE(close(m.mse, (first.mse + second.mse) / 2));
  EXPECT_TRUE(close(m.distanceThreshold, first.distanceThreshold / 2));
  EXPECT_TRUE(close(m.distanceMinThreshold,
                   (first.distanceMinThreshold + second.distanceMinThreshold) / 2));
  // Counts are summed over the variables and not averaged.
  EXPECT_EQ(m.TP, first.TP + second.TP);
  EXPECT_EQ(m.FP, first.FP + second.FP);
  EXPECT_EQ(m.TN, first.TN + second.TN);
  EXPECT_EQ(m.FN, first.FN + second.FN);
  EXPECT_EQ(m.nb_vars, 0);
  EXPECT_EQ(m.overLearn, 0);
}

TEST(FuzzySystemMetricsComputerTest, NoOutputVariableGivesNaNAverages) {
  // The averages divide 0 by 0 variables and become NaN, whereas the counts are never divided and
  // remain 0.
  const FuzzySystemMetrics m = FuzzySystemMetricsComputer().compute(DataFrame(), DataFrame(), {});
  EXPECT_TRUE(std::isnan(m.sensitivity));
  EXPECT_TRUE(std::isnan(m.distanceMinThreshold));
  EXPECT_EQ(m.TP, 0);
  EXPECT_EQ(m.nb_vars, 0);
}

namespace {

// Classifies every sample as a true positive, whatever it holds.
class AlwaysPositiveComputer : public FuzzySystemMetricsComputer {
 public:
  // The real classification of the samples used below would yield no true positive, so any count
  // of them proves that this override ran.
  FuzzySystemMetrics computeForOneValue(double, double, double) const override {
    FuzzySystemMetrics m;
    m.TP = 1;
    return m;
  }
};

// Reports one fixed record per variable.
class FixedVariableComputer : public FuzzySystemMetricsComputer {
 public:
  // Ignores its input, so the result of compute() depends only on how the variable records are
  // combined.
  FuzzySystemMetrics computeForOneVariable(const std::vector<double>&, const std::vector<double>&,
                                           double) const override {
    FuzzySystemMetrics m;
    m.ppv = 0.75;
    m.FN = 4;
    return m;
  }
};

}  // namespace

TEST(FuzzySystemMetricsComputerTest, EachLevelCanBeReplacedByADerivedComputer) {
  const DataFrame predicted = frameOf({{0.1, 0.2, NA}});
  const DataFrame actual = frameOf({{0.9, 0.0, 0.0}});

  // The third sample has no prediction. It is left out before the sample method can count it, so
  // the total is 2 and not 3.
  const FuzzySystemMetrics by_value = AlwaysPositiveComputer().compute(predicted, actual, {0.5});
  EXPECT_EQ(by_value.TP, 2);
  EXPECT_TRUE(close(by_value.sensitivity, 1.0));

  const FixedVariableComputer fixed;
  const FuzzySystemMetricsComputer& base = fixed;
  // Calls through the base class with two variables: ppv averages to 0.75 and FN adds up to 4 + 4
  // = 8.
  const FuzzySystemMetrics by_variable = base.compute(frameOf({{0.0}, {0.0}}), frameOf({{0.0}, {0.0}}),
                                                      {0.5, 0.5});
  EXPECT_TRUE(close(by_variable.ppv, 0.75));
  EXPECT_EQ(by_variable.FN, 8);
}
