#ifndef VANTREL_EVOLUTION_PARAMS_H
#define VANTREL_EVOLUTION_PARAMS_H

#include <iosfwd>

#include "base/common.h"
#include "base/named_list.h"

namespace vantrel {

// The settings of one population.
struct EvolutionParams {
  int pop_size = MISSING_DATA_INT;
  int elite_size = 5;
  double cx_prob = 0.5;
  double mut_flip_genome = 0.5;
  double mut_flip_bit = 0.025;

  EvolutionParams() = default;
  // Ints through get_as_int, probabilities through get_double; absent keys keep defaults.
  explicit EvolutionParams(const NamedList& list);
  NamedList describe() const;
  bool operator==(const EvolutionParams& o) const;
  bool operator!=(const EvolutionParams& o) const { return !(*this == o); }
};

// One-row table "pop_size", "elite_size", "cx_prob", "mut_flip_genome", "mut_flip_bit".
std::ostream& operator<<(std::ostream& out, const EvolutionParams& params);

}  // namespace vantrel

#endif
