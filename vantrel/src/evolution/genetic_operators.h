#ifndef VANTREL_GENETIC_OPERATORS_H
#define VANTREL_GENETIC_OPERATORS_H

#include <vector>

#include "evolution/genome.h"

namespace vantrel {

// Chooses individuals by their fitnesses (greater is better) and returns their indices.
class SelectionMethod {
 public:
  virtual ~SelectionMethod() = default;
  // Clears indices, then appends the selected indices; an index may repeat.
  virtual void selectEntities(int nb, const std::vector<double>& fitnesses,
                              std::vector<int>& indices) = 0;
};

// The nb - 1 best individuals, then one drawn uniformly among all of them.
class ElitismWithRandomMethod : public SelectionMethod {
 public:
  explicit ElitismWithRandomMethod(RandomGenerator& generator) : generator_(generator) {}
  void selectEntities(int nb, const std::vector<double>& fitnesses,
                      std::vector<int>& indices) override;

 private:
  RandomGenerator& generator_;
  std::vector<int> order_;  // kept so that repeated selections reuse its storage
};

// nb tournaments of max(1, n / 10) contestants drawn with replacement.
class RankBasedSelectionMethod : public SelectionMethod {
 public:
  explicit RankBasedSelectionMethod(RandomGenerator& generator) : generator_(generator) {}
  void selectEntities(int nb, const std::vector<double>& fitnesses,
                      std::vector<int>& indices) override;

  static int tournamentSize(int population_size);

 private:
  RandomGenerator& generator_;
};

class MutationMethod {
 public:
  virtual ~MutationMethod() = default;
  virtual void mutate(Genome& genome) = 0;
  virtual void mutate(Genomes& genomes) = 0;
};

// Each genome is mutated with genome_prob; a mutated genome flips each bit with bit_prob,
// or exactly one random bit when bit_prob is 0.
class TogglingMutationMethod : public MutationMethod {
 public:
  TogglingMutationMethod(RandomGenerator& generator, double genome_prob, double bit_prob)
      : generator_(generator), genome_prob_(genome_prob), bit_prob_(bit_prob) {}
  void mutate(Genome& genome) override;
  void mutate(Genomes& genomes) override;

 private:
  RandomGenerator& generator_;
  double genome_prob_;
  double bit_prob_;
};

class OnePointCrossoverMethod {
 public:
  OnePointCrossoverMethod(RandomGenerator& generator, double prob)
      : generator_(generator), prob_(prob) {}
  // With probability prob, swaps the tails of a and b from a cut in [1, n - 2].
  void reproducePairOf(Genome& a, Genome& b);
  // Crosses neighbours 0-1, 2-3, ...; an odd last genome is left alone.
  void reproduceAllPairsOf(Genomes& genomes);

 private:
  RandomGenerator& generator_;
  double prob_;
};

}  // namespace vantrel

#endif
