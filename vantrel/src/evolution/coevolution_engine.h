#ifndef VANTREL_COEVOLUTION_ENGINE_H
#define VANTREL_COEVOLUTION_ENGINE_H

#include <limits>
#include <vector>

#include "evolution/evolution_engine.h"
#include "evolution/genome.h"

namespace vantrel {

// The fitness of a (left, right) pair of genomes, remembering the best pair ever scored.
class CoevolutionFitnessMethod {
 public:
  virtual ~CoevolutionFitnessMethod() = default;

  // The fitness of one pair, greater is better.
  virtual double fitnessImpl(const Genome& left, const Genome& right) = 0;
  // The fitness of a genome of one side, scored against cooperators of the other side.
  virtual double coopFitness(bool left, const Genome& genome, const Genomes& cooperators) = 0;

  // fitnessImpl, keeping the pair if it beats every pair scored so far (ties keep the earlier).
  double fitness(const Genome& left, const Genome& right);

  double getBestFitness() const { return best_fitness_; }
  const Genome& getBestLeft() const { return best_left_; }
  const Genome& getBestRight() const { return best_right_; }
  // False until a pair with a fitness above the lowest double has been scored.
  bool hasBestPair() const;

 private:
  double best_fitness_ = std::numeric_limits<double>::lowest();
  Genome best_left_;
  Genome best_right_;
};

// A genome's fitness is its best pairing with any of the cooperators.
class CoopCoevolutionFitnessMethod : public CoevolutionFitnessMethod {
 public:
  double coopFitness(bool left, const Genome& genome, const Genomes& cooperators) override;
};

// Scores the genomes of one side against fixed cooperators, for a single-population engine.
class CoopCoevolutionFitnessMethodAdaptor : public EvolutionFitnessMethod {
 public:
  CoopCoevolutionFitnessMethodAdaptor(bool left, CoopCoevolutionFitnessMethod& method,
                                      const Genomes& cooperators)
      : left_(left), method_(method), cooperators_(cooperators) {}
  double fitness(const Genome& genome) override;

 private:
  bool left_;
  CoopCoevolutionFitnessMethod& method_;
  const Genomes& cooperators_;
};

struct CoevGeneration {
  Generation left_gen;
  Generation right_gen;
  double fitness = 0;  // the greater global fitness of the two sides; 0 until bred once
  int generation_number = 0;

  bool operator==(const CoevGeneration& o) const;
  bool operator!=(const CoevGeneration& o) const { return !(*this == o); }
};

struct CoevolutionResult {
  CoevGeneration generation;
  std::vector<double> history;  // the fitness of every generation bred, the first one excluded
};

// Cooperative coevolution of two populations, each bred by its own engine; every genome is
// scored against the first members of the other population's elite.
class CoevolutionEngine {
 public:
  CoevolutionEngine(CoopCoevolutionFitnessMethod& fitness_method, EvolutionEngine& left,
                    EvolutionEngine& right, int nb_cooperators);

  int getNbCooperators() const { return nb_cooperators_; }

  // Copies of the first min(nb, size) genomes of the elite. No draw.
  static Genomes selectCooperators(const Genomes& elite, int nb);

  CoevGeneration start(const Genomes& left, const Genomes& right);
  // Scores the left side against the right elite, then the right side against the new left elite.
  void updateGeneration(CoevGeneration& cogen);
  // Breeds the left side, then the right side, each against the other's elite of cogen.
  CoevGeneration nextGeneration(const CoevGeneration& cogen);
  CoevolutionResult evolve(const Genomes& left, const Genomes& right, int max_generations,
                           double max_fitness);

 private:
  CoopCoevolutionFitnessMethod& fitness_method_;
  EvolutionEngine& left_engine_;
  EvolutionEngine& right_engine_;
  int nb_cooperators_;
};

}  // namespace vantrel

#endif
