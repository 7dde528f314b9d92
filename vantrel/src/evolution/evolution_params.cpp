/*
 * Moves the settings of one population between a NamedList, a comparison and a printed one-row
 * table. The constructor and describe() use the same five keys, so a described list can be given
 * back to the constructor.
 */
#include "evolution/evolution_params.h"

#include <ostream>

#include "base/dataframe.h"

namespace vantrel {

EvolutionParams::EvolutionParams(const NamedList& list) {
  // The in-class initialisers have already run, so each member passed as the fallback still holds
  // its default: without an "elite_size" key the value stays 5.
  pop_size = list.get_as_int("pop_size", pop_size);
  elite_size = list.get_as_int("elite_size", elite_size);
  cx_prob = list.get_double("cx_prob", cx_prob);
  mut_flip_genome = list.get_double("mut_flip_genome", mut_flip_genome);
  mut_flip_bit = list.get_double("mut_flip_bit", mut_flip_bit);
}

NamedList EvolutionParams::describe() const {
  NamedList list;
  list.add("pop_size", pop_size);
  list.add("elite_size", elite_size);
  list.add("cx_prob", cx_prob);
  list.add("mut_flip_genome", mut_flip_genome);
  list.add("mut_flip_bit", mut_flip_bit);
  return list;
}

// Probabilities are compared exactly, so a NaN in one of them makes the object unequal even to
// itself.
bool EvolutionParams::operator==(const EvolutionParams& o) const {
  return pop_size == o.pop_size && elite_size == o.elite_size && cx_prob == o.cx_prob &&
         mut_flip_genome == o.mut_flip_genome && mut_flip_bit == o.mut_flip_bit;
}

namespace {

// A missing int stays missing as a double, so that the table prints NA.
double tableCell(int value) { return is_na(value) ? MISSING_DATA_DOUBLE : static_cast<double>(value); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const EvolutionParams& params) {
  DataFrame table(1, 5);
  table.colnames({"pop_size", "elite_size", "cx_prob", "mut_flip_genome", "mut_flip_bit"});
  // Values are matched to the column names by position only.
  table.fillRow(0, {tableCell(params.pop_size), tableCell(params.elite_size), params.cx_prob,
                    params.mut_flip_genome, params.mut_flip_bit});
  return out << table;
}

}  // namespace vantrel
