#ifndef VANTREL_RULES_CODEC_H
#define VANTREL_RULES_CODEC_H

#include <iosfwd>
#include <vector>

#include "evolution/genome.h"
#include "model/condition_index.h"

namespace vantrel {

// Fixed-width codec between a rules genome and raw condition codes. Layout: for each rule slot, its
// input-condition slots (variable then set), then its output-condition slots; then one set index per
// default rule. Codes are not checked against any fuzzy system: applying them is the combined codec's job.
struct RulesCodec {
  int in_nb_bits_vars = 0;
  int in_nb_bits_sets = 0;
  int in_nb_conditions = 0;
  int out_nb_bits_vars = 0;
  int out_nb_bits_sets = 0;
  int out_nb_conditions = 0;
  int default_nb_bits = 0;
  int nb_default_rules = 0;
  int nb_rules = 0;

  // Bits of a whole rules genome.
  int getGenomeLength() const;

  // Reshapes the containers to the layout (no allocation once shaped) and advances pos past the genome.
  void decode(Genome::const_iterator& pos, std::vector<std::vector<ConditionIndex>>& in_conditions,
              std::vector<std::vector<ConditionIndex>>& out_conditions, std::vector<int>& default_rules) const;

  // Throws std::runtime_error when the list sizes differ from the layout.
  void checkLayout(const std::vector<std::vector<ConditionIndex>>& in_conditions,
                   const std::vector<std::vector<ConditionIndex>>& out_conditions,
                   const std::vector<int>& default_rules) const;

  // Writes the low-order bits of every value; the genome must have room for the whole layout from pos.
  // Lists whose sizes differ from the layout are refused before anything is written.
  void encode(const std::vector<std::vector<ConditionIndex>>& in_conditions,
              const std::vector<std::vector<ConditionIndex>>& out_conditions, const std::vector<int>& default_rules,
              Genome::iterator& pos) const;
};

std::ostream& operator<<(std::ostream& out, const RulesCodec& codec);

}  // namespace vantrel

#endif
