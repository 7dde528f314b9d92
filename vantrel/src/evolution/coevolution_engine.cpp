/*
 * Evolves two populations side by side, where a genome earns the fitness of its best pairing with
 * cooperators taken from the other side's elite. The engine picks the cooperators, wraps them in
 * an adaptor and lets each side's EvolutionEngine breed and score through it. The adaptor leads
 * back to coopFitnesses, which scores all pairs first and then goes through them in order to keep
 * the best one. That pair is held by the fitness method, not by a generation, so it outlasts them.
 * start has to come before nextGeneration, whose selection relies on scores.
 */
#include "evolution/coevolution_engine.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <stdexcept>

#include "base/logging.h"

namespace vantrel {

namespace {

// lowest() and not min(), which for a double is the smallest positive normal value. It stands for
// no score yet.
constexpr double lowest_fitness = std::numeric_limits<double>::lowest();

// A negative count is a caller error; refuse it as the standard containers do.
size_t checked_count(int nb) {
  // Without this test -1 would convert to the largest size_t.
  if (nb < 0) throw std::length_error("negative count");
  return static_cast<size_t>(nb);
}

}  // namespace

double CoevolutionFitnessMethod::fitness(const Genome& left, const Genome& right) {
  const double f = fitnessImpl(left, right);
  keepIfBest(left, right, f);
  return f;
}

void CoevolutionFitnessMethod::keepIfBest(const Genome& left, const Genome& right, double f) {
  // A NaN fitness compares false here, so it is not kept as the best.
  if (f > best_fitness_) {
    best_fitness_ = f;
    best_left_ = left;
    best_right_ = right;
    logging::logger() << "CoevolutionFitnessMethod::fitness(): "
                      << "_best_fitness=" << f << logging::end_line;
  }
}

bool CoevolutionFitnessMethod::hasBestPair() const { return best_fitness_ > lowest_fitness; }

// Goes through fitness, so each pairing can also become the best pair kept. Without cooperators
// the result is the lowest double.
double CoopCoevolutionFitnessMethod::coopFitness(bool left, const Genome& genome,
                                                 const Genomes& cooperators) {
  // The best pairing, not the mean: a genome is as good as its best partner.
  double best = lowest_fitness;
  for (const Genome& cooperator : cooperators) {
    const double f = left ? fitness(genome, cooperator) : fitness(cooperator, genome);
    if (f > best) best = f;
  }
  return best;
}

// pair is the flat index: with 3 cooperators, genome 2 with cooperator 1 lands at 2 * 3 + 1 = 7.
void CoopCoevolutionFitnessMethod::scorePairs(bool left, const Genomes& genomes, const Genomes& cooperators,
                                              PairScores& scores) {
  const size_t nb_coops = cooperators.size();
  scores.values.resize(genomes.size() * nb_coops);
  // The scores object is reused between calls; an error left in it would be thrown again by
  // coopFitnesses.
  scores.error = nullptr;
  size_t pair = 0;
  try {
    for (const Genome& genome : genomes) {
      for (const Genome& cooperator : cooperators) {
        scores.values[pair] = left ? fitnessImpl(genome, cooperator) : fitnessImpl(cooperator, genome);
        ++pair;
      }
    }
  } catch (...) {
    // pair advances only after a score is stored, so here it is the index of the pair that threw.
    // The exception is held back to let the caller keep the earlier pairs first.
    scores.failed = pair;
    scores.error = std::current_exception();
  }
}

void CoopCoevolutionFitnessMethod::coopFitnesses(bool left, const Genomes& genomes, const Genomes& cooperators,
                                                 std::vector<double>& fitnesses) {
  fitnesses.resize(genomes.size());
  const size_t nb_coops = cooperators.size();
  // Without cooperators there is nothing to score, and each genome gets what coopFitness returns
  // in that case.
  if (nb_coops == 0) {
    std::fill(fitnesses.begin(), fitnesses.end(), lowest_fitness);
    return;
  }
  scorePairs(left, genomes, cooperators, scores_);
  size_t pair = 0;
  for (size_t i = 0; i < genomes.size(); ++i) {
    double best = lowest_fitness;
    for (size_t k = 0; k < nb_coops; ++k, ++pair) {
      // Scores from the failed index on are not read. With 3 cooperators and failed = 4, pairs 0
      // to 3 are kept, fitnesses[0] is set, and the error leaves at i = 1, k = 1. The member is
      // cleared first so that scores_ does not hold on to the exception.
      if (scores_.error && pair == scores_.failed) {
        std::exception_ptr error = scores_.error;
        scores_.error = nullptr;
        std::rethrow_exception(error);
      }
      const double f = scores_.values[pair];
      if (left) {
        keepIfBest(genomes[i], cooperators[k], f);
      } else {
        keepIfBest(cooperators[k], genomes[i], f);
      }
      if (f > best) best = f;
    }
    fitnesses[i] = best;
  }
}

double CoopCoevolutionFitnessMethodAdaptor::fitness(const Genome& genome) {
  return method_.coopFitness(left_, genome, cooperators_);
}

// Replaces the inherited one-by-one loop, so that the whole population reaches scorePairs in one
// call.
void CoopCoevolutionFitnessMethodAdaptor::fitnesses(const Genomes& individuals, std::vector<double>& fitnesses) {
  method_.coopFitnesses(left_, individuals, cooperators_, fitnesses);
}

bool CoevGeneration::operator==(const CoevGeneration& o) const {
  return left_gen == o.left_gen && right_gen == o.right_gen && fitness == o.fitness &&
         generation_number == o.generation_number;
}

// Only references are kept: the fitness method and both engines must outlive this object.
CoevolutionEngine::CoevolutionEngine(CoopCoevolutionFitnessMethod& fitness_method,
                                     EvolutionEngine& left, EvolutionEngine& right,
                                     int nb_cooperators)
    : fitness_method_(fitness_method),
      left_engine_(left),
      right_engine_(right),
      nb_cooperators_(nb_cooperators) {
  assert(nb_cooperators >= 0);
}

Genomes CoevolutionEngine::selectCooperators(const Genomes& elite, int nb) {
  assert(nb >= 0);
  // An elite of 3 with nb = 5 gives 3 cooperators. With none at all, the genomes scored against
  // the empty list all get the lowest double.
  const size_t count = std::min(elite.size(), checked_count(nb));
  return Genomes(elite.begin(), elite.begin() + static_cast<std::ptrdiff_t>(count));
}

CoevGeneration CoevolutionEngine::start(const Genomes& left, const Genomes& right) {
  CoevGeneration cogen;
  // The right elite is still provisional here, just the first individuals, and it is what the left
  // side is first scored against.
  cogen.right_gen = Generation(right, right_engine_.getParams().elite_size);
  cogen.left_gen = Generation(left, left_engine_.getParams().elite_size);
  updateGeneration(cogen);
  return cogen;
}

void CoevolutionEngine::updateGeneration(CoevGeneration& cogen) {
  const int nb = getNbCooperators();
  logging::logger() << "CoevolutionEngine::updateGeneration():,  getNbCooperators()=" << nb
                    << ", #cogen.right_gen.elite=" << cogen.right_gen.elite.size()
                    << logging::end_line;
  const Genomes right_coops = selectCooperators(cogen.right_gen.elite, nb);
  logging::logger() << "CoevolutionEngine::updateGeneration():"
                    << ", got #right_coops=" << right_coops.size() << logging::end_line;

  // The adaptor stores a reference to the cooperator list, so the list must be a named local that
  // lives through the engine call.
  CoopCoevolutionFitnessMethodAdaptor left_fm(true, fitness_method_, right_coops);
  left_engine_.updateGeneration(cogen.left_gen, left_fm);

  // The right side meets the left elite chosen just above, not the previous one.
  const Genomes left_coops = selectCooperators(cogen.left_gen.elite, nb);
  CoopCoevolutionFitnessMethodAdaptor right_fm(false, fitness_method_, left_coops);
  right_engine_.updateGeneration(cogen.right_gen, right_fm);
}

CoevGeneration CoevolutionEngine::nextGeneration(const CoevGeneration& cogen) {
  const int nb = getNbCooperators();
  logging::logger() << "CoevolutionEngine::nextGeneration: generation_number="
                    << cogen.generation_number << logging::end_line;
  // Both sides breed against the elites of the given generation.
  const Genomes right_coops = selectCooperators(cogen.right_gen.elite, nb);
  const Genomes left_coops = selectCooperators(cogen.left_gen.elite, nb);

  CoevGeneration next;
  CoopCoevolutionFitnessMethodAdaptor left_fm(true, fitness_method_, right_coops);
  // Left is bred and scored before right. The order shows in the result: of two equally good
  // pairs, the one scored first is kept as the best.
  next.left_gen = left_engine_.nextGeneration(cogen.left_gen, left_fm);
  CoopCoevolutionFitnessMethodAdaptor right_fm(false, fitness_method_, left_coops);
  next.right_gen = right_engine_.nextGeneration(cogen.right_gen, right_fm);
  next.generation_number = cogen.generation_number + 1;
  // The two sides can differ, as they are scored against different cooperators.
  next.fitness = next.right_gen.fitness > next.left_gen.fitness ? next.right_gen.fitness
                                                                 : next.left_gen.fitness;
  return next;
}

CoevolutionResult CoevolutionEngine::evolve(const Genomes& left, const Genomes& right,
                                            int max_generations, double max_fitness) {
  // The starting generation is not compared with max_fitness, so a positive max_generations breeds
  // at least once. With 0 the scored start comes back with an empty history.
  CoevolutionResult result{start(left, right), {}};
  result.history.reserve(checked_count(max_generations));
  for (int i = 0; i < max_generations; ++i) {
    result.generation = nextGeneration(result.generation);
    result.history.push_back(result.generation.fitness);
    // Tested after the push, so the generation that reaches the target is the last entry of the
    // history.
    if (max_fitness <= result.generation.fitness) break;
  }
  return result;
}

}  // namespace vantrel
