#ifndef VANTREL_FUZZY_VARIABLE_H
#define VANTREL_FUZZY_VARIABLE_H

#include <cmath>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/named_list.h"

namespace vantrel {

// A linguistic value of a variable, defined by its position on the variable's axis.
struct FuzzySet {
  std::string name;
  double position = MISSING_DATA_DOUBLE;
};

// A numeric quantity with an ordered list of sets; the set positions, in order, define a strong
// fuzzy partition (left shoulder, triangles, right shoulder).
class FuzzyVariable {
 public:
  FuzzyVariable(const std::string& name, const std::vector<std::string>& set_names);
  FuzzyVariable(const std::string& name, int nb_sets);

  // prefix.1 ... prefix.nb_sets
  static std::vector<std::string> build_default_set_names(int nb_sets, const std::string& prefix);

  static FuzzyVariable load(const NamedList& description);
  static FuzzyVariable load(const std::string& text);

  const std::string& getName() const { return name_; }
  int getNbSets() const { return static_cast<int>(sets_.size()); }
  // Range-tested.
  const FuzzySet& getSet(int set_idx) const { return sets_.at(static_cast<size_t>(set_idx)); }
  const std::vector<FuzzySet>& getSets() const { return sets_; }

  // Index of the first set of that name; std::out_of_range "set name not found" otherwise.
  int getSetIndexByName(const std::string& name) const;

  // Replaces the names and positions of all sets, in the description's order (not sorted).
  void setSetsPositions(const NamedList& description);

  // Gives the sets the values of `positions` sorted ascending: set j receives the j-th smallest.
  // Values beyond the number of sets are dropped after sorting; a shorter vector leaves the
  // remaining sets unchanged. Allocates nothing unless `positions` is longer than the sets.
  void setSortedPositions(const std::vector<double>& positions);

  // Membership degree of x in set set_idx (unchecked index). MISSING_DATA_DOUBLE when the set has no
  // position; NaN propagates.
  double fuzzify(int set_idx, double x) const {
    const int n = getNbSets();
    const double p = sets_[static_cast<size_t>(set_idx)].position;
    if (p == MISSING_DATA_DOUBLE) return MISSING_DATA_DOUBLE;
    if (x == p) return 1.0;
    // A lone set is both shoulders: it has no neighbour to slope towards.
    if (n == 1) return std::isnan(x) ? x : 1.0;
    if (set_idx == n - 1) {
      if (x > p) return 1.0;
      return leftSlope(set_idx, p, x);
    }
    if (set_idx == 0) {
      if (x < p) return 1.0;
      return rightSlope(set_idx, p, x);
    }
    if (x < p) return leftSlope(set_idx, p, x);
    return rightSlope(set_idx, p, x);
  }

  // Activation-weighted mean of the positions; `levels` has at least one element per set.
  double defuzz(const std::vector<double>& levels) const { return defuzz(levels.data()); }
  double defuzz(const double* levels) const {
    double sum_weights = 0;
    double sum_weighted = 0;
    int nb_counted = 0;
    const int n = getNbSets();
    for (int i = 0; i < n; ++i) {
      const double position = sets_[static_cast<size_t>(i)].position;
      const double level = levels[i];
      if (position == MISSING_DATA_DOUBLE || level == MISSING_DATA_DOUBLE) continue;
      sum_weights += level;
      sum_weighted += level * position;
      ++nb_counted;
    }
    if (nb_counted == 0) return MISSING_DATA_DOUBLE;
    if (sum_weights == 0) return 0;
    return sum_weighted / sum_weights;
  }

  NamedList describe() const;
  static void printDescription(std::ostream& out, const NamedList& description);

 private:
  double leftSlope(int set_idx, double p, double x) const {
    const double a = sets_[static_cast<size_t>(set_idx - 1)].position;
    if (x <= a) return 0.0;
    return (x - a) / (p - a);
  }
  double rightSlope(int set_idx, double p, double x) const {
    const double b = sets_[static_cast<size_t>(set_idx + 1)].position;
    if (x >= b) return 0.0;
    return 1.0 - (x - p) / (b - p);
  }

  std::string name_;
  std::vector<FuzzySet> sets_;
};

std::ostream& operator<<(std::ostream& out, const FuzzyVariable& var);

}  // namespace vantrel

#endif
