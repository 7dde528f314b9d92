#ifndef VANTREL_COEVOLUTION_ENGINE_H
#define VANTREL_COEVOLUTION_ENGINE_H

#include <exception>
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
  // The bookkeeping of fitness for a pair already scored: keeps it, and logs the new best, if f
  // beats every pair so far.
  void keepIfBest(const Genome& left, const Genome& right, double f);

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

// The fitness of every pairing of some genomes with some cooperators: genome i with cooperator k at
// values[i * number of cooperators + k].
struct PairScores {
  std::vector<double> values;
  // When scoring threw: the first pair, in that order, that threw, and what it threw. Every pair
  // before it is scored.
  size_t failed = 0;
  std::exception_ptr error;
};

// A genome's fitness is its best pairing with any of the cooperators.
class CoopCoevolutionFitnessMethod : public CoevolutionFitnessMethod {
 public:
  double coopFitness(bool left, const Genome& genome, const Genomes& cooperators) override;
  // coopFitness of every genome in turn, into fitnesses: the same fitnesses, best pair and log lines.
  // The pairs are scored by scorePairs, in whatever order it likes; the best pair is then kept, and
  // logged, pair by pair in genome and cooperator order. An error of a pair is thrown once the pairs
  // before it have been kept, as if the pairs had been scored one after the other.
  void coopFitnesses(bool left, const Genomes& genomes, const Genomes& cooperators, std::vector<double>& fitnesses);

 protected:
  // fitnessImpl of every pair into scores (values sized to match), one pair after the other. A method
  // whose pair fitness depends on nothing but the pair may score them in parallel.
  virtual void scorePairs(bool left, const Genomes& genomes, const Genomes& cooperators, PairScores& scores);

 private:
  PairScores scores_;
};

// Scores the genomes of one side against fixed cooperators, for a single-population engine.
class CoopCoevolutionFitnessMethodAdaptor : public EvolutionFitnessMethod {
 public:
  CoopCoevolutionFitnessMethodAdaptor(bool left, CoopCoevolutionFitnessMethod& method,
                                      const Genomes& cooperators)
      : left_(left), method_(method), cooperators_(cooperators) {}
  double fitness(const Genome& genome) override;
  void fitnesses(const Genomes& individuals, std::vector<double>& fitnesses) override;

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
