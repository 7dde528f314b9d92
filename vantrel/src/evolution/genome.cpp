#include "evolution/genome.h"

#include <ostream>

namespace vantrel {
namespace BitArrayUtils {

void randomize(Genome& genome, RandomGenerator& generator) {
  // Draws happen in bit order, so the genome does not depend on how bits are stored.
  for (size_t i = 0; i < genome.size(); ++i) genome[i] = generator.randomInt(0, 2) == 1;
}

}  // namespace BitArrayUtils

std::ostream& operator<<(std::ostream& out, const Genome& genome) {
  for (bool bit : genome) out << (bit ? '1' : '0');
  return out;
}

}  // namespace vantrel
