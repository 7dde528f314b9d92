/*
 * Reads and writes the rule part of a genome as a run of small fixed-width integers. Decoding and
 * encoding visit the slots in the same order through an iterator that each code advances, so a
 * change to one loop needs the same change in the other and in the length formula. Encoding first
 * checks the list sizes; the index values themselves pass through unchecked.
 */
#include "codec/rules_codec.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "codec/discretizer.h"

namespace vantrel {

namespace {

// Takes the two codes of a condition in the order encodeConditions writes them. Every slot is
// overwritten, so the old contents of a reused vector do not matter.
void decodeConditions(Genome::const_iterator& pos, std::vector<ConditionIndex>& conditions, int nb_conditions,
                      const IntCodec& vars, const IntCodec& sets) {
  conditions.resize(static_cast<size_t>(nb_conditions));
  for (ConditionIndex& condition : conditions) {
    condition.var_idx = vars.decode(pos);
    condition.set_idx = sets.decode(pos);
  }
}

void encodeConditions(const std::vector<ConditionIndex>& conditions, Genome::iterator& pos, const IntCodec& vars,
                      const IntCodec& sets) {
  for (const ConditionIndex& condition : conditions) {
    vars.encode(condition.var_idx, pos);
    sets.encode(condition.set_idx, pos);
  }
}

// rule < 0 for a list that is not per rule.
void checkSize(size_t found, int expected, const char* what, int rule = -1) {
  // Compared as signed numbers, so a negative expected count is a mismatch instead of turning into
  // a huge unsigned one.
  if (static_cast<long long>(found) == expected) return;
  std::string message = std::string("RulesCodec: ") + what;
  if (rule >= 0) message += " of rule " + std::to_string(rule);
  throw std::runtime_error(message + ": " + std::to_string(found) + " given, the layout needs " +
                           std::to_string(expected));
}

}  // namespace

// With 3 rules, 2 input conditions of 3 + 2 bits and 1 output condition of 1 + 2 bits, a rule
// takes 13 bits and the rules 39; 2 default rules of 2 bits bring the total to 43.
int RulesCodec::getGenomeLength() const {
  return nb_rules * (in_nb_conditions * (in_nb_bits_vars + in_nb_bits_sets) +
                     out_nb_conditions * (out_nb_bits_vars + out_nb_bits_sets)) +
         nb_default_rules * default_nb_bits;
}

void RulesCodec::decode(Genome::const_iterator& pos, std::vector<std::vector<ConditionIndex>>& in_conditions,
                        std::vector<std::vector<ConditionIndex>>& out_conditions,
                        std::vector<int>& default_rules) const {
  const IntCodec in_vars{in_nb_bits_vars}, in_sets{in_nb_bits_sets};
  const IntCodec out_vars{out_nb_bits_vars}, out_sets{out_nb_bits_sets};
  const IntCodec defaults{default_nb_bits};

  in_conditions.resize(static_cast<size_t>(nb_rules));
  out_conditions.resize(static_cast<size_t>(nb_rules));
  for (size_t r = 0; r < in_conditions.size(); ++r) {
    decodeConditions(pos, in_conditions[r], in_nb_conditions, in_vars, in_sets);
    decodeConditions(pos, out_conditions[r], out_nb_conditions, out_vars, out_sets);
  }
  default_rules.resize(static_cast<size_t>(nb_default_rules));
  for (int& set_idx : default_rules) set_idx = defaults.decode(pos);
}

void RulesCodec::checkLayout(const std::vector<std::vector<ConditionIndex>>& in_conditions,
                             const std::vector<std::vector<ConditionIndex>>& out_conditions,
                             const std::vector<int>& default_rules) const {
  // The outer counts come first because the loop below indexes both lists up to nb_rules.
  checkSize(in_conditions.size(), nb_rules, "input condition lists");
  checkSize(out_conditions.size(), nb_rules, "output condition lists");
  for (int r = 0; r < nb_rules; ++r) {
    checkSize(in_conditions[static_cast<size_t>(r)].size(), in_nb_conditions, "input conditions", r);
    checkSize(out_conditions[static_cast<size_t>(r)].size(), out_nb_conditions, "output conditions", r);
  }
  checkSize(default_rules.size(), nb_default_rules, "default rules");
}

void RulesCodec::encode(const std::vector<std::vector<ConditionIndex>>& in_conditions,
                        const std::vector<std::vector<ConditionIndex>>& out_conditions,
                        const std::vector<int>& default_rules, Genome::iterator& pos) const {
  // The loops below follow the sizes of the lists, not the layout, so this check is what keeps
  // each code at its expected offset.
  checkLayout(in_conditions, out_conditions, default_rules);

  const IntCodec in_vars{in_nb_bits_vars}, in_sets{in_nb_bits_sets};
  const IntCodec out_vars{out_nb_bits_vars}, out_sets{out_nb_bits_sets};
  const IntCodec defaults{default_nb_bits};
  for (size_t r = 0; r < in_conditions.size(); ++r) {
    encodeConditions(in_conditions[r], pos, in_vars, in_sets);
    encodeConditions(out_conditions[r], pos, out_vars, out_sets);
  }
  // A value too wide for its field loses its high bits: 5 in 2 bits is written as 01 and reads
  // back as 1.
  for (const int set_idx : default_rules) defaults.encode(set_idx, pos);
}

std::ostream& operator<<(std::ostream& out, const RulesCodec& codec) {
  // The counts labelled as variables are the condition slots of one rule.
  return out << "RulesCodec: [nb_rules=" << codec.nb_rules << ", nb_input_vars=" << codec.in_nb_conditions
             << ", nb_output_vars=" << codec.out_nb_conditions << ", nb default rules=" << codec.nb_default_rules
             << "]";
}

}  // namespace vantrel
