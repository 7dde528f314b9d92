#include "metrics/fuzzy_system_metrics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "base/simd_pack.h"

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
  return (2.8 - 1.96 * delta) * delta;
}

// Rates, means and distances of one variable from the sums over its compared samples.
FuzzySystemMetrics finishVariable(FuzzySystemMetrics result, double score_sum, double min_distance,
                                  int nb_compared) {
  const int tp = static_cast<int>(result.TP);
  const int fn = static_cast<int>(result.FN);
  const int tn = static_cast<int>(result.TN);
  const int fp = static_cast<int>(result.FP);
  result.sensitivity = rate(tp, tp + fn);
  result.specificity = rate(tn, tn + fp);
  result.accuracy = rate(tp + tn, tp + tn + fp + fn);
  result.ppv = rate(tp, tp + fp);

  result.mse = result.mse / nb_compared;
  result.rmse = std::sqrt(result.mse);
  result.rrse = std::sqrt(result.rrse / nb_compared);
  result.rae = result.rae / nb_compared;

  result.distanceThreshold = (tn + fp != 0 && tp + fn != 0)
                                 ? score_sum / static_cast<double>(tp + fn) * 0.5
                                 : MISSING_DATA_DOUBLE;
  result.distanceMinThreshold =
      min_distance == std::numeric_limits<double>::infinity() ? 0 : min_distance * 0.5;
  return result;
}

}  // namespace

FuzzySystemMetrics::FuzzySystemMetrics(const NamedList& list) { setValues(list); }

void FuzzySystemMetrics::reset() { *this = FuzzySystemMetrics(); }

void FuzzySystemMetrics::setValues(const NamedList& list) {
  for (const MetricField& f : METRIC_FIELDS) this->*f.member = list.get_double(f.key, this->*f.member);
}

NamedList FuzzySystemMetrics::describe() const {
  NamedList list;
  for (const MetricField& f : METRIC_FIELDS) list.add(f.key, this->*f.member);
  return list;
}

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
  if (is_na(actual) || is_na(predicted)) return m;

  const double diff = predicted - actual;
  if (diff != 0) {  // true for NaN as well
    // Errors are relative to the mean of prediction and target, kept away from zero.
    double mean = (predicted + actual) * 0.5;
    if (std::fabs(mean) < 1e-9) mean = std::fabs(mean) + 1e-9;
    const double relative = diff / mean;
    m.mse = diff * diff;
    m.rrse = relative * relative;
    m.rae = std::fabs(relative);
  }

  const bool actual_positive = actual >= threshold;
  const bool predicted_positive = predicted >= threshold;
  if (actual_positive == predicted_positive) {
    if (actual_positive) {
      m.TP = 1;
    } else {
      m.TN = 1;
    }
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
    if (is_na(predicted[j]) || is_na(actual[j])) continue;
    ++nb_compared;
    const FuzzySystemMetrics sample = computeForOneValue(predicted[j], actual[j], threshold);
    result += sample;
    const double delta = sample.distanceThreshold;
    score_sum += distanceScore(delta);
    if (delta < min_distance) min_distance = delta;
  }
  if (nb_compared == 0) return FuzzySystemMetrics();
  return finishVariable(result, score_sum, min_distance, nb_compared);
}

namespace {

// computeForOneVariable over columns. The per-sample terms are computed two samples at a time, as
// computeForOneValue computes them (see simd_pack.h); the sums then take them sample by sample in
// row order, as in computeForOneVariable, since another order would round differently. A sample
// that is not compared adds +0.0 to each sum and a NaN to the minimum, which changes neither (a sum
// that starts at +0.0 never becomes -0.0, adding +0.0 to anything else leaves it as it is, and a NaN
// is never below the minimum).
//
// The template flags leave out the sums of what is not needed; finite, when given, is cleared when a
// compared prediction is not finite (NaN or infinite).
template <bool SQUARED, bool RELATIVE, bool DISTANCES>
FuzzySystemMetrics columnVariable(const double* predicted, int nb_rows, const double* actual,
                                  const double* excluded_flags, const double* positive_flags,
                                  const double* den, double threshold, bool* finite) {
  using simd::broadcast;
  using simd::keepUnless;
  using simd::lane0;
  using simd::lane1;
  using simd::Mask;
  using simd::Pack;
  const Pack missing = broadcast(MISSING_DATA_DOUBLE);
  const Pack zero = broadcast(0.0);
  const Pack one = broadcast(1.0);
  const Pack half = broadcast(0.5);
  const Pack tiny = broadcast(1e-9);
  const Pack theta = broadcast(threshold);
  const Pack cut_off = broadcast(0.71428);
  const Pack c28 = broadcast(2.8);
  const Pack c196 = broadcast(1.96);
  // Counts of excluded samples, and of compared ones that are actually / predicted / both positive.
  simd::Count nb_excluded = simd::noCount(), nb_a = nb_excluded, nb_p = nb_excluded, nb_ap = nb_excluded;

  const Pack largest = broadcast(std::numeric_limits<double>::max());
  Mask all_finite = simd::eq(zero, zero);

  double mse_sum = 0, rrse_sum = 0, rae_sum = 0, score_sum = 0;
  double min_distance = std::numeric_limits<double>::infinity();
  const int padded = simd::paddedLength(nb_rows);
  for (int i = 0; i < padded; i += simd::LANES) {
    // The lane past an odd last row is excluded by its target.
    const Pack p = i + simd::LANES <= nb_rows ? simd::load(predicted + i)
                                              : simd::loadFirst(predicted + i, MISSING_DATA_DOUBLE);
    const Pack a = simd::load(actual + i);
    const Mask excluded = simd::eq(p, missing) | simd::loadMask(excluded_flags + i);
    if (finite != nullptr) all_finite = all_finite & (simd::le(simd::fabs(p), largest) | excluded);

    if (SQUARED || RELATIVE) {
      const Pack diff = p - a;
      const Mask no_error = excluded | simd::eq(diff, zero);  // NaN differs
      if (SQUARED) {
        const Pack mse = keepUnless(no_error, diff * diff);
        mse_sum += lane0(mse);
        mse_sum += lane1(mse);
      }
      if (RELATIVE) {
        Pack mean = (p + a) * half;
        const Pack abs_mean = simd::fabs(mean);
        mean = simd::select(simd::lt(abs_mean, tiny), abs_mean + tiny, mean);
        const Pack relative = diff / mean;
        const Pack rrse = keepUnless(no_error, relative * relative);
        const Pack rae = keepUnless(no_error, simd::fabs(relative));
        rrse_sum += lane0(rrse);
        rae_sum += lane0(rae);
        rrse_sum += lane1(rrse);
        rae_sum += lane1(rae);
      }
    }

    const Mask actual_positive = simd::loadMask(positive_flags + i);
    const Mask predicted_positive = simd::ge(p, theta);
    if (DISTANCES) {
      const Pack distance = keepUnless(actual_positive ^ predicted_positive, (p - theta) / simd::load(den + i));
      const Pack score = keepUnless(
          excluded, simd::select(simd::ge(distance, cut_off), one, (c28 - c196 * distance) * distance));
      const Pack delta = simd::nanWhere(excluded, distance);
      score_sum += lane0(score);
      if (lane0(delta) < min_distance) min_distance = lane0(delta);
      score_sum += lane1(score);
      if (lane1(delta) < min_distance) min_distance = lane1(delta);
    }

    const Mask compared_a = simd::andNot(actual_positive, excluded);
    nb_excluded = simd::countTrue(nb_excluded, excluded);
    nb_a = simd::countTrue(nb_a, compared_a);
    nb_p = simd::countTrue(nb_p, simd::andNot(predicted_positive, excluded));
    nb_ap = simd::countTrue(nb_ap, compared_a & predicted_positive);
  }
  if (finite != nullptr && simd::lanes(all_finite) != (1 << simd::LANES) - 1) *finite = false;

  const long long compared = padded - simd::total(nb_excluded);
  if (compared == 0) return FuzzySystemMetrics();
  const long long tp = simd::total(nb_ap);
  const long long fn = simd::total(nb_a) - tp;
  const long long fp = simd::total(nb_p) - tp;
  FuzzySystemMetrics result;
  result.mse = mse_sum;
  result.rrse = rrse_sum;
  result.rae = rae_sum;
  result.TP = static_cast<double>(tp);
  result.FP = static_cast<double>(fp);
  result.TN = static_cast<double>(compared - tp - fn - fp);
  result.FN = static_cast<double>(fn);
  return finishVariable(result, score_sum, min_distance, static_cast<int>(compared));
}

using ColumnVariableFn = FuzzySystemMetrics (*)(const double*, int, const double*, const double*, const double*,
                                                const double*, double, bool*);

ColumnVariableFn columnVariableFor(const MetricsNeeds& needs) {
  static const ColumnVariableFn table[8] = {
      columnVariable<false, false, false>, columnVariable<false, false, true>, columnVariable<false, true, false>,
      columnVariable<false, true, true>,   columnVariable<true, false, false>, columnVariable<true, false, true>,
      columnVariable<true, true, false>,   columnVariable<true, true, true>,
  };
  return table[(needs.squared_errors ? 4 : 0) + (needs.relative_errors ? 2 : 0) + (needs.distances ? 1 : 0)];
}

}  // namespace

FuzzySystemMetrics FuzzySystemMetricsComputer::compute(const DataFrame& predicted,
                                                       const DataFrame& actual,
                                                       const std::vector<double>& thresholds) const {
  const int n = actual.nbcols();
  assert(predicted.nbcols() >= n);
  assert(static_cast<int>(thresholds.size()) >= n);
  FuzzySystemMetrics result;
  for (int i = 0; i < n; ++i) {
    result += computeForOneVariable(predicted.column(i), actual.column(i), thresholds[i]);
  }
  for (int k = 0; k < NB_AVERAGED_FIELDS; ++k) result.*METRIC_FIELDS[k].member /= n;
  return result;
}

ColumnMetricsComputer::ColumnMetricsComputer(const DataFrame& actual)
    : actual_(actual), targets_(static_cast<size_t>(actual.nbcols())) {}

void ColumnMetricsComputer::prepare(Target& target, int col, double threshold) {
  const int nb_rows = actual_.nbrows();
  const size_t padded = static_cast<size_t>(simd::paddedLength(nb_rows));
  const std::vector<double>& column = actual_.column(col);
  target.actual.assign(padded, MISSING_DATA_DOUBLE);
  target.excluded.resize(padded);
  target.positive.resize(padded);
  target.den.resize(padded);
  std::copy(column.begin(), column.begin() + nb_rows, target.actual.begin());
  const simd::Pack missing = simd::broadcast(MISSING_DATA_DOUBLE);
  const simd::Pack theta = simd::broadcast(threshold);
  const simd::Pack tiny = simd::broadcast(1e-9);
  for (size_t i = 0; i < padded; i += simd::LANES) {
    // As computeForOneValue: den = actual - threshold, plus 1e-9 when it is that close to zero.
    const simd::Pack a = simd::load(target.actual.data() + i);
    const simd::Pack den = a - theta;
    simd::storeMask(target.excluded.data() + i, simd::eq(a, missing));
    simd::storeMask(target.positive.data() + i, simd::ge(a, theta));
    simd::store(target.den.data() + i, simd::select(simd::lt(simd::fabs(den), tiny), den + tiny, den));
  }
  target.finite = true;
  for (double a : target.actual)
    if (!is_na(a) && !(std::fabs(a) <= std::numeric_limits<double>::max())) target.finite = false;
  target.threshold = threshold;
  target.prepared = true;
}

FuzzySystemMetrics ColumnMetricsComputer::compute(const std::vector<const double*>& predicted,
                                                  const std::vector<double>& thresholds, const MetricsNeeds& needs) {
  const int n = actual_.nbcols();
  assert(static_cast<int>(predicted.size()) >= n);
  assert(static_cast<int>(thresholds.size()) >= n);
  const ColumnVariableFn full = columnVariableFor(MetricsNeeds());
  const ColumnVariableFn reduced = columnVariableFor(needs);
  FuzzySystemMetrics result;
  for (int i = 0; i < n; ++i) {
    Target& target = targets_[static_cast<size_t>(i)];
    const double threshold = thresholds[static_cast<size_t>(i)];
    // Compared by bits: a NaN threshold is prepared once too.
    if (!target.prepared || std::memcmp(&target.threshold, &threshold, sizeof threshold) != 0)
      prepare(target, i, threshold);
    const double* p = predicted[static_cast<size_t>(i)];
    const int nb_rows = actual_.nbrows();
    // An error that is not computed must not hide a NaN that a zero weight would carry into the
    // fitness: with finite values on both sides every error is a number.
    bool finite = target.finite;
    FuzzySystemMetrics column;
    if (!needs.all() && finite) {
      column = reduced(p, nb_rows, target.actual.data(), target.excluded.data(), target.positive.data(),
                       target.den.data(), threshold, &finite);
    }
    if (needs.all() || !finite) {
      column = full(p, nb_rows, target.actual.data(), target.excluded.data(), target.positive.data(),
                    target.den.data(), threshold, nullptr);
    }
    result += column;
  }
  for (int k = 0; k < NB_AVERAGED_FIELDS; ++k) result.*METRIC_FIELDS[k].member /= n;
  return result;
}

}  // namespace vantrel
