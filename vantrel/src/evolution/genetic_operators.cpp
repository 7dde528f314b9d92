#include "evolution/genetic_operators.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace vantrel {

void ElitismWithRandomMethod::selectEntities(int nb, const std::vector<double>& fitnesses,
                                             std::vector<int>& indices) {
  assert(nb >= 0);
  indices.clear();
  const int n = static_cast<int>(fitnesses.size());
  if (n == 0 || nb == 0) return;

  order_.resize(fitnesses.size());
  for (int i = 0; i < n; ++i) order_[i] = i;
  // Greatest first, equal fitnesses by index. NaN compares as neither greater nor smaller than
  // anything, which is no ordering at all; ranking it last keeps the sort well defined.
  std::sort(order_.begin(), order_.end(), [&fitnesses](int i, int j) {
    const double fi = fitnesses[i];
    const double fj = fitnesses[j];
    const bool nan_i = std::isnan(fi);
    const bool nan_j = std::isnan(fj);
    if (nan_i != nan_j) return nan_j;
    if (!nan_i && fi != fj) return fi > fj;
    return i < j;
  });

  const int nb_best = std::min(n, nb - 1);
  for (int i = 0; i < nb_best; ++i) indices.push_back(order_[i]);
  // The draw picks a rank, not an index: the random member is order_[k].
  indices.push_back(order_[generator_.randomInt(0, n)]);
}

int RankBasedSelectionMethod::tournamentSize(int population_size) {
  // A tenth of the population, but at least one contestant: a tournament of none would always
  // elect the first individual.
  return std::max(1, population_size / 10);
}

void RankBasedSelectionMethod::selectEntities(int nb, const std::vector<double>& fitnesses,
                                              std::vector<int>& indices) {
  indices.clear();
  const int n = static_cast<int>(fitnesses.size());
  if (n == 0 || nb <= 0) return;

  const int t = tournamentSize(n);
  indices.reserve(static_cast<size_t>(nb));
  for (int round = 0; round < nb; ++round) {
    // Comparing each contestant as it is drawn consumes the draws in the same order as drawing
    // the whole tournament first, without keeping the contestants.
    double best = std::numeric_limits<double>::lowest();
    int winner = 0;
    for (int c = 0; c < t; ++c) {
      const int contestant = generator_.randomInt(0, n);
      if (fitnesses[contestant] > best) {
        best = fitnesses[contestant];
        winner = contestant;
      }
    }
    indices.push_back(winner);
  }
}

void TogglingMutationMethod::mutate(Genome& genome) {
  const int n = static_cast<int>(genome.size());
  if (bit_prob_ != 0) {
    // One draw per bit in bit order; flipping as we go gives the same bits as drawing first.
    for (int j = 0; j < n; ++j) {
      if (generator_.random() < bit_prob_) genome[j] = !genome[j];
    }
  } else {
    // The draw is made even for an empty genome, so the sequence does not depend on lengths.
    const int j = generator_.randomInt(0, n);
    if (j < n) genome[j] = !genome[j];
  }
}

void TogglingMutationMethod::mutate(Genomes& genomes) {
  for (Genome& genome : genomes) {
    if (generator_.random() < genome_prob_) mutate(genome);
  }
}

void OnePointCrossoverMethod::reproducePairOf(Genome& a, Genome& b) {
  if (!(generator_.random() < prob_)) return;
  const int n = static_cast<int>(a.size());
  assert(b.size() >= a.size());
  const int cut = generator_.randomInt(1, n - 1);
  const int end = std::min(n, static_cast<int>(b.size()));
  for (int i = cut; i < end; ++i) {
    const bool bit = a[i];
    a[i] = b[i];
    b[i] = bit;
  }
}

void OnePointCrossoverMethod::reproduceAllPairsOf(Genomes& genomes) {
  for (size_t i = 0; i + 1 < genomes.size(); i += 2) reproducePairOf(genomes[i], genomes[i + 1]);
}

}  // namespace vantrel
