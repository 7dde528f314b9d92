#ifndef VANTREL_GENOME_H
#define VANTREL_GENOME_H

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "evolution/mersenne_twister.h"

namespace vantrel {

// A packed bit vector; numbers inside are stored least significant bit first.
using Genome = std::vector<bool>;
using Genomes = std::vector<Genome>;

// The single source of randomness of a run: one MT19937 engine, one output per draw.
class RandomGenerator {
 public:
  explicit RandomGenerator(int seed) : engine_(static_cast<std::uint32_t>(seed)) {}
  RandomGenerator(const RandomGenerator&) = delete;
  RandomGenerator& operator=(const RandomGenerator&) = delete;

  // u * 2^-32 for one engine output u: in [0, 1).
  double random() { return static_cast<double>(engine_()) * (1.0 / 4294967296.0); }
  // min + trunc(random() * (max - min)): in [min, max) for max > min.
  int randomInt(int min, int max) {
    return min + static_cast<int>(random() * (static_cast<double>(max) - static_cast<double>(min)));
  }
  std::uint32_t operator()() { return engine_(); }

 private:
  MersenneTwister engine_;
};

namespace BitArrayUtils {

// Reads nb_bits bits from pos, least significant first; nb_bits <= 0 gives 0.
inline int decode_number(Genome::const_iterator pos, int nb_bits) {
  unsigned int value = 0;
  for (int j = 0; j < nb_bits; ++j, ++pos) {
    if (*pos) value |= (1u << j);
  }
  return static_cast<int>(value);
}

// Writes the nb_bits lowest bits of value from pos, least significant first.
inline void encode_number(int value, Genome::iterator pos, int nb_bits) {
  for (int j = 0; j < nb_bits; ++j, ++pos) {
    *pos = (value & 1) != 0;
    value >>= 1;
  }
}

// One randomInt(0, 2) per bit, in bit order.
void randomize(Genome& genome, RandomGenerator& generator);

}  // namespace BitArrayUtils

template <class T>
void reset(std::vector<T>& values, T value) {
  for (size_t i = 0; i < values.size(); ++i) values[i] = value;
}

std::ostream& operator<<(std::ostream& out, const Genome& genome);

}  // namespace vantrel

#endif
