/*
 * Builds, fills and prints a variable made of named sets placed along an axis. Sets start without
 * a position and receive one either from a description, in the order given, or from a vector of
 * numbers, which is sorted on the way in. Membership slopes run between neighbouring sets, so
 * positions taken from a description need to be ascending already.
 */
#include "model/fuzzy_variable.h"

#include <ostream>
#include <stdexcept>

namespace vantrel {

// Until a position is given, the membership of any value in these sets is missing.
FuzzyVariable::FuzzyVariable(const std::string& name, const std::vector<std::string>& set_names) : name_(name) {
  sets_.reserve(set_names.size());
  for (const std::string& set_name : set_names) sets_.push_back(FuzzySet{set_name, MISSING_DATA_DOUBLE});
}

FuzzyVariable::FuzzyVariable(const std::string& name, int nb_sets)
    : FuzzyVariable(name, build_default_set_names(nb_sets, name)) {}

std::vector<std::string> FuzzyVariable::build_default_set_names(int nb_sets, const std::string& prefix) {
  std::vector<std::string> names;
  // A negative count wraps to a huge size, which reserve refuses with its length error.
  names.reserve(static_cast<size_t>(nb_sets));
  // Names count from 1 while set indices count from 0: prefix "t" with two sets gives t.1 at index
  // 0 and t.2 at index 1.
  for (int i = 1; i <= nb_sets; ++i) names.push_back(prefix + "." + std::to_string(i));
  return names;
}

FuzzyVariable FuzzyVariable::load(const NamedList& description) {
  // The default names only create the right number of sets; the next call overwrites them with the
  // names in the description.
  FuzzyVariable var(description.name(), description.size());
  var.setSetsPositions(description);
  return var;
}

FuzzyVariable FuzzyVariable::load(const std::string& text) { return load(NamedList::parse(text)); }

int FuzzyVariable::getSetIndexByName(const std::string& name) const {
  for (size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].name == name) return static_cast<int>(i);
  throw std::out_of_range("set name not found");
}

void FuzzyVariable::setSetsPositions(const NamedList& description) {
  // Both shape tests come before the first write, so a description of the wrong shape changes
  // nothing.
  if (description.is_scalar()) throw std::runtime_error("not a list");
  if (description.size() != getNbSets()) throw std::runtime_error("incompatible number of sets");
  for (int i = 0; i < description.size(); ++i) {
    const NamedList& item = description.at(i);
    FuzzySet& set = sets_[static_cast<size_t>(i)];
    set.name = item.name();
    const Scalar& value = item.scalar();
    // A whole number held as an int is accepted too, 3 becoming 3.0.
    set.position = value.index() == Scalar::INT ? static_cast<double>(value.get<int>()) : value.get<double>();
  }
}

namespace {

// Insertion sort: rows are a handful of values, it allocates nothing, and a NaN cannot make it
// run outside the range.
template <class Get, class Set>
void insertionSort(size_t n, Get get, Set set, const std::vector<double>& values) {
  // The first j values are already in order when value j is inserted: {3, 1, 2} goes through {3}
  // and {1, 3} to {1, 2, 3}.
  for (size_t j = 0; j < n; ++j) {
    const double value = values[j];
    size_t k = j;
    // k is tested first because k - 1 would wrap around at 0. A comparison with NaN is false,
    // which ends the shifting.
    while (k > 0 && value < get(k - 1)) {
      set(k, get(k - 1));
      --k;
    }
    set(k, value);
  }
}

}  // namespace

void FuzzyVariable::setSortedPositions(const std::vector<double>& positions) {
  const size_t nb_sets = sets_.size();
  if (positions.size() > nb_sets) {
    // Only reached when the caller's shape is wrong: keep the smallest values, as a full sort would.
    std::vector<double> sorted(positions.size());
    // Sorting needs room for all the values, more than there are sets, hence the separate vector.
    // Two sets given {5, 1, 3} end up at 1 and 3.
    insertionSort(
        positions.size(), [&](size_t i) { return sorted[i]; }, [&](size_t i, double v) { sorted[i] = v; },
        positions);
    for (size_t j = 0; j < nb_sets; ++j) sets_[j].position = sorted[j];
    return;
  }
  // Sorts directly in the sets. Only slots already written in this call are read back, so old
  // positions cannot affect the order.
  insertionSort(
      positions.size(), [&](size_t i) { return sets_[i].position; },
      [&](size_t i, double v) { sets_[i].position = v; }, positions);
}

NamedList FuzzyVariable::describe() const {
  NamedList description(name_);
  for (const FuzzySet& set : sets_) description.add(set.name, set.position);
  return description;
}

void FuzzyVariable::printDescription(std::ostream& out, const NamedList& description) {
  description.print(out, 0, true);
}

std::ostream& operator<<(std::ostream& out, const FuzzyVariable& var) {
  FuzzyVariable::printDescription(out, var.describe());
  return out;
}

}  // namespace vantrel
