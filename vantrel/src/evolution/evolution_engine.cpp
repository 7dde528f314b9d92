/*
 * Runs a generational genetic algorithm over one population of bit genomes. Each round draws
 * tournament winners from a scored generation, crosses and mutates them, puts the old elite
 * unchanged in front and scores the result through the caller's fitness method. The selection
 * operators write indices into one shared member list, which copySelected turns into genomes
 * before the next selection overwrites it. A generation must go through updateGeneration before
 * nextGeneration breeds from it, since its fitnesses steer the tournament.
 */
#include "evolution/evolution_engine.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vantrel {

namespace {

// Negative counts are caller errors; refuse them as the standard containers do, before anything
// is sized from them.
size_t checked_count(int nb) {
  if (nb < 0) throw std::length_error("negative count");
  return static_cast<size_t>(nb);
}

}  // namespace

double EvolutionFitnessMethod::globalFitness(const std::vector<double>& fitnesses) {
  assert(!fitnesses.empty());
  // Covers builds without assertions: max_element on an empty range returns end, which must not be
  // dereferenced.
  if (fitnesses.empty()) return std::numeric_limits<double>::lowest();
  return *std::max_element(fitnesses.begin(), fitnesses.end());
}

void EvolutionFitnessMethod::fitnesses(const Genomes& individuals, std::vector<double>& fitnesses) {
  fitnesses.resize(individuals.size());
  for (size_t i = 0; i < individuals.size(); ++i) fitnesses[i] = fitness(individuals[i]);
}

// individuals is declared before fitnesses and so is initialised first; its size can be read here
// although population has been moved from.
Generation::Generation(Genomes population, int size)
    : individuals(std::move(population)),
      elite_size(size),
      fitnesses(individuals.size(), 0.0),
      fitness(0) {
  assert(size >= 0 && static_cast<size_t>(size) <= individuals.size());
  // Clamped so that the copy stays inside the population when assertions are off: size 5 with 3
  // individuals copies 3, and size -1 copies none.
  const size_t provisional = std::min(individuals.size(), static_cast<size_t>(std::max(0, size)));
  elite.assign(individuals.begin(), individuals.begin() + static_cast<std::ptrdiff_t>(provisional));
}

bool Generation::operator==(const Generation& o) const {
  return individuals == o.individuals && elite == o.elite && elite_size == o.elite_size &&
         fitnesses == o.fitnesses && fitness == o.fitness;
}

EvolutionEngine::EvolutionEngine(const EvolutionParams& params, RandomGenerator& generator)
    : params_(params),
      crossover_(generator, params.cx_prob),
      mutation_(generator, params.mut_flip_genome, params.mut_flip_bit),
      elitism_(generator),
      tournament_(generator) {}

Genomes EvolutionEngine::copySelected(const Genomes& individuals) const {
  Genomes copies;
  copies.reserve(selected_.size());
  // Checked access: a fitness vector longer than the population is a caller error.
  for (int index : selected_) copies.push_back(individuals.at(static_cast<size_t>(index)));
  return copies;
}

Genomes EvolutionEngine::selectElite(const Genomes& individuals,
                                     const std::vector<double>& fitnesses) {
  assert(individuals.size() == fitnesses.size());
  assert(params_.elite_size >= 0);
  // Called only for its exception on a negative size; the result is not needed.
  checked_count(params_.elite_size);
  elitism_.selectEntities(params_.elite_size, fitnesses, selected_);
  return copySelected(individuals);
}

Genomes EvolutionEngine::selectEvolvers(int nb, const Genomes& individuals,
                                        const std::vector<double>& fitnesses) {
  assert(individuals.size() == fitnesses.size());
  assert(nb >= 0);
  checked_count(nb);
  tournament_.selectEntities(nb, fitnesses, selected_);
  return copySelected(individuals);
}

void EvolutionEngine::updateGeneration(Generation& gen, EvolutionFitnessMethod& fm) {
  assert(!gen.individuals.empty());
  gen.fitnesses.resize(gen.individuals.size());
  fm.fitnesses(gen.individuals, gen.fitnesses);
  gen.fitness = fm.globalFitness(gen.fitnesses);
  // Comes last because it selects by the fitnesses just written, replacing any provisional elite.
  gen.elite = selectElite(gen.individuals, gen.fitnesses);
}

Generation EvolutionEngine::nextGeneration(const Generation& gen, EvolutionFitnessMethod& fm) {
  const int n = static_cast<int>(gen.individuals.size());
  const int e = params_.elite_size;
  assert(e >= 0 && e <= n);

  // Leaves room for the elite so that the population keeps its size: 100 individuals with an elite
  // of 10 give 90 breeders. They are copies, so crossover and mutation do not alter gen.
  Genomes breeders = selectEvolvers(n - e, gen.individuals, gen.fitnesses);
  crossover_.reproduceAllPairsOf(breeders);
  mutation_.mutate(breeders);

  Genomes individuals;
  individuals.reserve(gen.elite.size() + breeders.size());
  individuals.insert(individuals.end(), gen.elite.begin(), gen.elite.end());
  for (Genome& bred : breeders) individuals.push_back(std::move(bred));

  // The carried-over elite comes first and so serves as the provisional elite. updateGeneration
  // then scores it again with the rest and selects a new one.
  Generation next(std::move(individuals), e);
  updateGeneration(next, fm);
  return next;
}

EvolutionResult EvolutionEngine::evolve(const Genomes& initial, EvolutionFitnessMethod& fm,
                                        int max_generations, double max_fitness) {
  EvolutionResult result{Generation(initial, params_.elite_size), {}};
  updateGeneration(result.generation, fm);
  result.history.reserve(checked_count(max_generations));
  // The initial population is scored but not tested against max_fitness, so a first round runs
  // whenever max_generations is positive.
  for (int i = 0; i < max_generations; ++i) {
    result.generation = nextGeneration(result.generation, fm);
    result.history.push_back(result.generation.fitness);
    if (result.generation.fitness >= max_fitness) break;
  }
  return result;
}

}  // namespace vantrel
