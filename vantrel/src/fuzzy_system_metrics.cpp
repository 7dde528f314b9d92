/*
 * Scores predictions against targets at three levels. computeForOneValue() gives the errors of one
 * sample and marks it as a true or false positive or negative; computeForOneVariable() adds up the
 * samples with += and turns the sums into rates and means; compute() does this for each output
 * column and averages the results. METRIC_FIELDS drives reading, describing, adding, comparing and
 * printing, so a field missing from it would be skipped by them all, and its order decides which
 * fields are averaged.
 */
#include "fuzzy_system_metrics.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <ostream>

namespace vantrel {

namespace {

struct MetricField {
  const char* key;    // name in described lists
  const char* label;  // name in the printed form
  double FuzzySystemMetrics::*member;
};

// Every field of the record, in its order; keys and labels differ only for the counts.
const MetricField METRIC_FIELDS[] = {
    {"sensitivity", "sensitivity", &FuzzySystemMetrics::sensitivity},
    {"specificity", "specificity", &FuzzySystemMetrics::specificity},
    {"accuracy", "accuracy", &FuzzySystemMetrics::accuracy},
    {"ppv", "ppv", &FuzzySystemMetrics::ppv},
    {"rmse", "rmse", &FuzzySystemMetrics::rmse},
    {"rrse", "rrse", &FuzzySystemMetrics::rrse},
    {"rae", "rae", &FuzzySystemMetrics::rae},
    {"mse", "mse", &FuzzySystemMetrics::mse},
    {"distanceThreshold", "distanceThreshold", &FuzzySystemMetrics::distanceThreshold},
    {"distanceMinThreshold", "distanceMinThreshold", &FuzzySystemMetrics::distanceMinThreshold},
    {"nb_vars", "nb_vars", &FuzzySystemMetrics::nb_vars},
    {"overLearn", "overLearn", &FuzzySystemMetrics::overLearn},
    {"true_positives", "TP", &FuzzySystemMetrics::TP},
    {"false_positives", "FP", &FuzzySystemMetrics::FP},
    {"true_negatives", "TN", &FuzzySystemMetrics::TN},
    {"false_negatives", "FN", &FuzzySystemMetrics::FN},
};

// The ten leading fields (sensitivity .. distanceMinThreshold) are averaged over the outputs.
constexpr int NB_AVERAGED_FIELDS = 10;

// A rate whose denominator is empty is unknown, not zero.
double rate(int numerator, int denominator) {
  return denominator == 0 ? MISSING_DATA_DOUBLE
                          : static_cast<double>(numerator) / static_cast<double>(denominator);
}

// Score of one sample's threshold distance: a parabola rising from 0 to its maximum 1 at 5/7,
// flat beyond.
double distanceScore(double delta) {
  if (delta >= 0.71428) return 1.0;
  // For example, a distance of 0.5 scores (2.8 - 0.98) * 0.5 = 0.91.
  return (2.8 - 1.96 * delta) * delta;
}

}  // namespace

FuzzySystemMetrics::FuzzySystemMetrics(const NamedList& list) { setValues(list); }

void FuzzySystemMetrics::reset() { *this = FuzzySystemMetrics(); }

void FuzzySystemMetrics::setValues(const NamedList& list) {
  // The current value is the fallback, so a partial list changes only the fields it names.
  for (const MetricField& f : METRIC_FIELDS) this->*f.member = list.get_double(f.key, this->*f.member);
}

NamedList FuzzySystemMetrics::describe() const {
  NamedList list;
  for (const MetricField& f : METRIC_FIELDS) list.add(f.key, this->*f.member);
  return list;
}

// Adds field by field. A missing value in other is skipped so that it cannot spoil the running
// sum, and nb_vars keeps its left-hand value because it is not a quantity to accumulate over
// samples or outputs.
FuzzySystemMetrics& FuzzySystemMetrics::operator+=(const FuzzySystemMetrics& other) {
  for (const MetricField& f : METRIC_FIELDS) {
    if (f.member == &FuzzySystemMetrics::nb_vars) continue;
    const double value = other.*f.member;
    if (!is_na(value)) this->*f.member += value;
  }
  return *this;
}

bool FuzzySystemMetrics::operator==(const FuzzySystemMetrics& other) const {
  for (const MetricField& f : METRIC_FIELDS) {
    // Written as a negated equality so that a NaN field makes the records differ, even when a
    // record is compared with itself.
    if (!(this->*f.member == other.*f.member)) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const FuzzySystemMetrics& metrics) {
  const char* separator = "";
  for (const MetricField& f : METRIC_FIELDS) {
    out << separator << f.label << '=' << metrics.*f.member;
    separator = ", ";
  }
  return out;
}

FuzzySystemMetrics FuzzySystemMetricsComputer::computeForOneValue(double predicted, double actual,
                                                                  double threshold) const {
  FuzzySystemMetrics m;
  // A sample with a missing side returns the default record, with no error and no count set.
  if (is_na(actual) || is_na(predicted)) return m;

  const double diff = predicted - actual;
  if (diff != 0) {  // true for NaN as well
    // Errors are relative to the mean of prediction and target, kept away from zero.
    double mean = (predicted + actual) * 0.5;
    // Opposite values cancel out: for 1 and -1 the mean is 0 and becomes 1e-9, so the division
    // stays finite but the relative error is huge.
    if (std::fabs(mean) < 1e-9) mean = std::fabs(mean) + 1e-9;
    const double relative = diff / mean;
    // These are the terms of one sample, with no root taken yet. Predicting 3 for a target of 1
    // gives diff 2 and mean 2, hence mse 4, rrse 1 and rae 1.
    m.mse = diff * diff;
    m.rrse = relative * relative;
    m.rae = std::fabs(relative);
  }

  // A value equal to the threshold counts as positive, on both sides.
  const bool actual_positive = actual >= threshold;
  const bool predicted_positive = predicted >= threshold;
  if (actual_positive == predicted_positive) {
    if (actual_positive) {
      m.TP = 1;
    } else {
      m.TN = 1;
    }
    // Only samples on the right side of the threshold get a distance: how far the prediction lies
    // from the threshold, relative to the target. With threshold 0.5, a prediction of 0.8 for a
    // target of 0.9 gives 0.3 / 0.4 = 0.75.
    double den = actual - threshold;
    if (std::fabs(den) < 1e-9) den += 1e-9;
    m.distanceThreshold = (predicted - threshold) / den;
  } else if (actual_positive) {
    m.FN = 1;
  } else {
    m.FP = 1;
  }
  return m;
}

FuzzySystemMetrics FuzzySystemMetricsComputer::computeForOneVariable(
    const std::vector<double>& predicted, const std::vector<double>& actual, double threshold) const {
  assert(actual.size() >= predicted.size());
  FuzzySystemMetrics result;
  double score_sum = 0;
  double min_distance = std::numeric_limits<double>::infinity();
  int nb_compared = 0;

  const size_t n = predicted.size();
  for (size_t j = 0; j < n; ++j) {
    // Skipped pairs do not count in nb_compared, so the means below cover complete pairs only.
    if (is_na(predicted[j]) || is_na(actual[j])) continue;
    ++nb_compared;
    const FuzzySystemMetrics sample = computeForOneValue(predicted[j], actual[j], threshold);
    result += sample;
    const double delta = sample.distanceThreshold;
    // The score is not linear, so it has to be summed sample by sample; the plain sum that +=
    // leaves in distanceThreshold is overwritten below.
    score_sum += distanceScore(delta);
    if (delta < min_distance) min_distance = delta;
  }
  if (nb_compared == 0) return FuzzySystemMetrics();

  const int tp = static_cast<int>(result.TP);
  const int fn = static_cast<int>(result.FN);
  const int tn = static_cast<int>(result.TN);
  const int fp = static_cast<int>(result.FP);
  result.sensitivity = rate(tp, tp + fn);
  result.specificity = rate(tn, tn + fp);
  result.accuracy = rate(tp + tn, tp + tn + fp + fn);
  result.ppv = rate(tp, tp + fp);

  result.mse = result.mse / nb_compared;
  // Needs the mean just computed, not the sum: squared errors adding up to 8 over 2 samples give
  // mse 4 and rmse 2.
  result.rmse = std::sqrt(result.mse);
  result.rrse = std::sqrt(result.rrse / nb_compared);
  result.rae = result.rae / nb_compared;

  // Defined only when the targets include both classes. The scores of all compared samples are
  // divided by the number of positive targets, then halved: a sum of 3 with 2 positives gives
  // 0.75.
  result.distanceThreshold = (tn + fp != 0 && tp + fn != 0)
                                 ? score_sum / static_cast<double>(tp + fn) * 0.5
                                 : MISSING_DATA_DOUBLE;
  result.distanceMinThreshold =
      min_distance == std::numeric_limits<double>::infinity() ? 0 : min_distance * 0.5;
  return result;
}

FuzzySystemMetrics FuzzySystemMetricsComputer::compute(const DataFrame& predicted,
                                                       const DataFrame& actual,
                                                       const std::vector<double>& thresholds) const {
  // The targets set the number of outputs; further predicted columns or thresholds are ignored.
  const int n = actual.nbcols();
  assert(predicted.nbcols() >= n);
  assert(static_cast<int>(thresholds.size()) >= n);
  FuzzySystemMetrics result;
  for (int i = 0; i < n; ++i) {
    result += computeForOneVariable(predicted.column(i), actual.column(i), thresholds[i]);
  }
  // The counts lie beyond the leading fields and stay totals over the outputs. rmse becomes the
  // mean of the roots: outputs with 1 and 3 give 2, not the root of the mean mse 5. The divisor is
  // n even where += skipped a missing value.
  for (int k = 0; k < NB_AVERAGED_FIELDS; ++k) result.*METRIC_FIELDS[k].member /= n;
  return result;
}

}  // namespace vantrel
