#ifndef VANTREL_FUZZY_SYSTEM_METRICS_H
#define VANTREL_FUZZY_SYSTEM_METRICS_H

#include <iosfwd>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"

namespace vantrel {

// Quality measures of predictions against targets. The same record also carries the
// per-metric weights of the weighted fitness.
struct FuzzySystemMetrics {
  double sensitivity = 0;
  double specificity = 0;
  double accuracy = 0;
  double ppv = 0;
  double rmse = 0;
  double rrse = 0;
  double rae = 0;
  double mse = 0;
  double distanceThreshold = 0;
  double distanceMinThreshold = 0;
  double nb_vars = 0;
  double overLearn = 0;
  double TP = 0;
  double FP = 0;
  double TN = 0;
  double FN = 0;

  FuzzySystemMetrics() = default;
  // All zeros, then setValues(list).
  explicit FuzzySystemMetrics(const NamedList& list);

  void reset();
  // Only the keys present in the list replace the current values; they must hold reals.
  void setValues(const NamedList& list);
  NamedList describe() const;

  // Sums every field but nb_vars; a missing value in other adds nothing.
  FuzzySystemMetrics& operator+=(const FuzzySystemMetrics& other);
  bool operator==(const FuzzySystemMetrics& other) const;
  bool operator!=(const FuzzySystemMetrics& other) const { return !(*this == other); }
};

// Which costly metrics a fitness reads, so that learning computes no others. The counts and the four
// rates are always computed; a metric left out is 0 in the record.
struct MetricsNeeds {
  bool squared_errors = true;   // mse, rmse
  bool relative_errors = true;  // rrse, rae
  bool distances = true;        // distanceThreshold, distanceMinThreshold

  bool all() const { return squared_errors && relative_errors && distances; }
};

// "sensitivity=..., specificity=..., ..., FN=..." without a line end.
std::ostream& operator<<(std::ostream& out, const FuzzySystemMetrics& metrics);

// Compares predictions with targets, output variable by output variable.
class FuzzySystemMetricsComputer {
 public:
  virtual ~FuzzySystemMetricsComputer() = default;

  // One column per output variable in both frames (same order, same rows) and one threshold
  // per column. Rates, errors and distances are averaged over the variables; the counts are
  // totals.
  virtual FuzzySystemMetrics compute(const DataFrame& predicted, const DataFrame& actual,
                                     const std::vector<double>& thresholds) const;
  virtual FuzzySystemMetrics computeForOneValue(double predicted, double actual,
                                                double threshold) const;
  // Loops over the length of predicted; actual must be at least as long.
  virtual FuzzySystemMetrics computeForOneVariable(const std::vector<double>& predicted,
                                                   const std::vector<double>& actual,
                                                   double threshold) const;
};

// What FuzzySystemMetricsComputer::compute itself gives (not a derived computer's steps), bit for
// bit, for predictions held as columns and measured again and again against the same targets:
// what depends only on a target column and its threshold is prepared once, and the samples are
// taken two at a time. Learning measures every candidate system this way.
//
// The targets are borrowed and must neither change nor move while the computer lives.
class ColumnMetricsComputer {
 public:
  explicit ColumnMetricsComputer(const DataFrame& actual);

  // predicted[i] points to the predictions of target column i, at least actual.nbrows() values; one
  // threshold per target column. Allocates nothing once the thresholds have been seen.
  //
  // With needs, the metrics left out are 0, and every other field is what the full computation gives.
  // So is every fitness that gives the left-out metrics a zero weight: where a prediction or a target
  // is not finite, and a left-out error could be NaN (which a zero weight would carry), that column is
  // measured in full.
  FuzzySystemMetrics compute(const std::vector<const double*>& predicted, const std::vector<double>& thresholds,
                             const MetricsNeeds& needs = MetricsNeeds());

 private:
  // One target column, padded to whole packs; the masks hold all bits set for true.
  struct Target {
    bool prepared = false;
    double threshold = 0;
    std::vector<double> actual;
    std::vector<double> excluded;  // the target is missing (padding included)
    std::vector<double> positive;  // actual >= threshold
    std::vector<double> den;       // actual - threshold, kept away from zero
    bool finite = true;            // every compared target is finite
  };
  void prepare(Target& target, int col, double threshold);

  const DataFrame& actual_;
  std::vector<Target> targets_;
};

}  // namespace vantrel

#endif
