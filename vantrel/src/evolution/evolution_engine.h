#ifndef VANTREL_EVOLUTION_ENGINE_H
#define VANTREL_EVOLUTION_ENGINE_H

#include <vector>

#include "evolution/evolution_params.h"
#include "evolution/genetic_operators.h"
#include "evolution/genome.h"

namespace vantrel {

// The fitness of the genomes of one population; greater is better.
class EvolutionFitnessMethod {
 public:
  virtual ~EvolutionFitnessMethod() = default;
  virtual double fitness(const Genome& genome) = 0;
  // fitness of every individual, in order, into fitnesses (resized to match). A method may score
  // them otherwise, in parallel for one, as long as the results and everything else it does are
  // those of calling fitness for each in turn.
  virtual void fitnesses(const Genomes& individuals, std::vector<double>& fitnesses);
  // The fitness of a whole generation: by default its greatest (first greatest) element.
  virtual double globalFitness(const std::vector<double>& fitnesses);
};

// One population with its scores and elite.
struct Generation {
  Genomes individuals;
  Genomes elite;
  int elite_size = 0;
  std::vector<double> fitnesses;
  double fitness = 0;

  Generation() = default;
  // Unscored: zero fitnesses, and the first elite_size individuals as a provisional elite.
  Generation(Genomes population, int size);

  bool operator==(const Generation& o) const;
  bool operator!=(const Generation& o) const { return !(*this == o); }
};

struct EvolutionResult {
  Generation generation;
  std::vector<double> history;  // the fitness of every generation bred, the initial one excluded
};

// Generational genetic algorithm with elitism over one population of bit genomes.
class EvolutionEngine {
 public:
  EvolutionEngine(const EvolutionParams& params, RandomGenerator& generator);

  const EvolutionParams& getParams() const { return params_; }

  // Copies of the elite_size - 1 best individuals and of one drawn at random.
  Genomes selectElite(const Genomes& individuals, const std::vector<double>& fitnesses);
  // Copies of nb tournament winners, in the order selected.
  Genomes selectEvolvers(int nb, const Genomes& individuals, const std::vector<double>& fitnesses);

  // Scores every individual once, in order, then selects the elite (one draw).
  void updateGeneration(Generation& gen, EvolutionFitnessMethod& fm);
  // The elite of gen followed by bred tournament winners, scored.
  Generation nextGeneration(const Generation& gen, EvolutionFitnessMethod& fm);
  // Scores the initial population, then breeds until max_generations generations have been
  // made or one reaches max_fitness.
  EvolutionResult evolve(const Genomes& initial, EvolutionFitnessMethod& fm, int max_generations,
                         double max_fitness);

 private:
  Genomes copySelected(const Genomes& individuals) const;

  EvolutionParams params_;
  OnePointCrossoverMethod crossover_;
  TogglingMutationMethod mutation_;
  ElitismWithRandomMethod elitism_;
  RankBasedSelectionMethod tournament_;
  std::vector<int> selected_;  // indices of the last selection, reused across calls
};

}  // namespace vantrel

#endif
