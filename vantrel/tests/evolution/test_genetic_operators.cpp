/*
 * Checks the genetic operators one at a time: elite selection, tournament selection, one-point
 * crossover and toggling mutation. Each table case builds an operator on a generator with the
 * fixed seed, compares the result with values worked out from the known sequence, and then has
 * expectDrawsConsumed verify how far the generator advanced. The draw count is part of the
 * contract tested here, because operators sharing a generator would otherwise shift one another's
 * draws. Further tests use larger or repeated inputs to check ordering, replayed winners and the
 * range of cuts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "evolution/genetic_operators.h"
#include "test_support.h"

namespace vantrel {
namespace {

// With seed 42 the generator's random() yields, in order:
// 0.374540 0.796543 0.950714 0.183435 0.731994 0.779691 0.598658 0.596850 0.156019 0.445833
constexpr int kSeed = 42;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kLowest = std::numeric_limits<double>::lowest();

using testing_support::bits;

std::string str(const Genome& genome) {
  std::ostringstream out;
  out << genome;
  return out.str();
}

// Checks that `used`, created with kSeed, has consumed exactly `draws` engine outputs.
void expectDrawsConsumed(RandomGenerator& used, int draws) {
  // Discards the given number of outputs from a twin and compares the next ones. This takes one
  // output from `used` as well, so it has to be the last use of the generator in a test.
  RandomGenerator replay(kSeed);
  for (int i = 0; i < draws; ++i) replay();
  EXPECT_EQ(used(), replay()) << "expected " << draws << " draws";
}

// For a positive nb and a non-empty population, a tournament case draws nb times the tournament
// size, while an elite case draws once.
struct SelectionCase {
  const char* name;
  std::vector<double> fitnesses;
  int nb;
  std::vector<int> expected;
  int draws;
};

// The result is the nb - 1 best, capped at the population size, plus one member at a drawn rank,
// so it can repeat an index. For nb 6 and fitnesses 0.3, 0.1, 0.2 the ranking 0, 2, 1 is followed
// by rank trunc(0.3745 * 3) = 1, index 2.
TEST(ElitismWithRandomMethodTest, BestThenOneMemberPickedByRank) {
  const std::vector<SelectionCase> cases = {
      // Sorted 1, 2, 0, 3; the draw 0.3745 picks rank 1 among 4: index 2.
      {"ties by index", {0.5, 0.9, 0.9, 0.1}, 3, {1, 2, 2}, 1},
      // Sorted 3, 2, 1, 0: rank 1 is index 2 (the draw selects a rank, not an index).
      {"nb 1 is the random member only", {0.1, 0.2, 0.3, 0.4}, 1, {2}, 1},
      {"nb 0 selects nothing", {0.1, 0.2, 0.3, 0.4}, 0, {}, 0},
      {"empty population", {}, 3, {}, 0},
      {"nb above n + 1 gives all, then one", {0.3, 0.1, 0.2}, 6, {0, 2, 1, 2}, 1},
      {"all equal keeps index order", {0.7, 0.7, 0.7, 0.7, 0.7}, 3, {0, 1, 1}, 1},
      {"minus zero equals zero", {-0.0, 0.0, 1.0}, 3, {2, 0, 0}, 1},
      {"NaN ranks last", {kNaN, 0.5, kNaN, 0.9}, 5, {3, 1, 0, 2, 1}, 1},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(kSeed);
    ElitismWithRandomMethod elitism(generator);
    std::vector<int> indices = {7, 7};  // stale content must be cleared
    elitism.selectEntities(c.nb, c.fitnesses, indices);
    EXPECT_EQ(indices, c.expected);
    expectDrawsConsumed(generator, c.draws);
  }
}

TEST(ElitismWithRandomMethodTest, SortsLargePopulationsWithManyNaNs) {
  // Enough elements for the sort's partitioning paths; an inconsistent order would read out of
  // bounds there.
  std::vector<double> fitnesses;
  // Indices 0, 3, 6 and so on give 67 NaNs; the other 133 values fall into 0 to 100, so ties are
  // certain.
  for (int i = 0; i < 200; ++i) fitnesses.push_back(i % 3 == 0 ? kNaN : (i * 37) % 101);
  RandomGenerator generator(kSeed);
  ElitismWithRandomMethod elitism(generator);
  std::vector<int> indices;
  // Asking for n + 1 = 201 returns the complete ranking of 200 followed by the random member,
  // which is cut off before the checks.
  elitism.selectEntities(201, fitnesses, indices);

  ASSERT_EQ(indices.size(), 201u);
  std::vector<int> ranked(indices.begin(), indices.end() - 1);
  std::vector<int> sorted = ranked;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 200; ++i) ASSERT_EQ(sorted[i], i);
  for (size_t r = 1; r < ranked.size(); ++r) {
    const double prev = fitnesses[ranked[r - 1]];
    const double cur = fitnesses[ranked[r]];
    // After one NaN the next must be NaN too, so checking neighbours is enough to show that the
    // NaNs form the tail, in index order.
    if (std::isnan(prev)) {
      EXPECT_TRUE(std::isnan(cur));
      EXPECT_LT(ranked[r - 1], ranked[r]);
    } else if (!std::isnan(cur)) {
      EXPECT_TRUE(prev > cur || (prev == cur && ranked[r - 1] < ranked[r]));
    }
  }
}

TEST(RankBasedSelectionMethodTest, TournamentsDrawContestantsInOrder) {
  std::vector<double> ascending25;
  for (int i = 0; i < 25; ++i) ascending25.push_back(i);
  const std::vector<SelectionCase> cases = {
      // Tournaments of 2: (9, 19) then (23, 4); the greater index has the greater fitness.
      {"25 individuals, tournaments of 2", ascending25, 2, {19, 23}, 4},
      // Below 10 individuals a tournament has one contestant: 3, 7, 8, not always index 0.
      {"9 individuals, tournaments of 1", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 3, {3, 7, 8}, 3},
      // Contestants (7, 15) and (19, 3): equal fitnesses keep the first drawn.
      {"ties keep the first drawn", std::vector<double>(20, 1.0), 2, {7, 19}, 4},
      // Nobody beats the starting lowest double, so index 0 wins though it never competed.
      {"all at the lowest double", std::vector<double>(10, kLowest), 2, {0, 0}, 2},
      {"all NaN", std::vector<double>(10, kNaN), 1, {0}, 1},
      {"nb 0", ascending25, 0, {}, 0},
      {"nb negative", ascending25, -3, {}, 0},
      {"empty population", {}, 4, {}, 0},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(kSeed);
    RankBasedSelectionMethod tournament(generator);
    // The old entry must vanish even when nothing is selected, so the operator has to replace the
    // content and not append.
    std::vector<int> indices = {5};
    tournament.selectEntities(c.nb, c.fitnesses, indices);
    EXPECT_EQ(indices, c.expected);
    expectDrawsConsumed(generator, c.draws);
  }
}

TEST(RankBasedSelectionMethodTest, TournamentSizeIsATenthButAtLeastOne) {
  // Integer division by ten sets the size: 19 still gives 1 and 20 gives 2, while 1 to 9 would
  // give 0 and are raised to 1.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {9, 1}, {10, 1}, {19, 1},
                                                  {20, 2}, {25, 2}, {100, 10}};
  for (const auto& [n, t] : sizes) EXPECT_EQ(RankBasedSelectionMethod::tournamentSize(n), t) << n;
}

TEST(RankBasedSelectionMethodTest, ReplayPredictsWinnersOfALargePopulation) {
  std::vector<double> fitnesses;
  RandomGenerator source(7);
  for (int i = 0; i < 57; ++i) fitnesses.push_back(source.randomInt(0, 12));  // many ties

  RandomGenerator generator(99);
  RankBasedSelectionMethod tournament(generator);
  std::vector<int> indices;
  tournament.selectEntities(30, fitnesses, indices);

  RandomGenerator replay(99);
  std::vector<int> expected;
  for (int round = 0; round < 30; ++round) {
    std::vector<int> contestants;
    // Five is 57 / 10 rounded down, and 30 rounds of it use 150 draws.
    for (int c = 0; c < 5; ++c) contestants.push_back(replay.randomInt(0, 57));
    // Starting from the first contestant gives the same winner as starting from the lowest double,
    // because these fitnesses are all at least 0. The strict comparison keeps the first drawn on a
    // tie.
    int winner = contestants[0];
    for (int c : contestants) {
      if (fitnesses[c] > fitnesses[winner]) winner = c;
    }
    expected.push_back(winner);
  }
  EXPECT_EQ(indices, expected);
  EXPECT_EQ(generator(), replay());
}

TEST(OnePointCrossoverMethodTest, CrossesDrawForDraw) {
  struct Case {
    const char* name;
    double prob;
    int nb_bits;
    std::string a;
    std::string b;
    // One draw decides, and a second sets the cut whenever crossing is chosen, even for genomes of
    // one bit or none where nothing can change.
    int draws;
  };
  const std::vector<Case> cases = {
      // 0.3745 < 0.5, then the cut 1 + trunc(0.7965 * 8) = 7.
      {"crossed at 7", 0.5, 10, "0000000111", "1111111000", 2},
      {"not crossed", 0.3, 10, "0000000000", "1111111111", 1},
      {"probability 0", 0.0, 10, "0000000000", "1111111111", 1},
      {"probability 1", 1.0, 10, "0000000111", "1111111000", 2},
      {"two bits cut at 1", 1.0, 2, "01", "10", 2},
      {"one bit unchanged", 1.0, 1, "0", "1", 2},
      {"empty", 1.0, 0, "", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(kSeed);
    OnePointCrossoverMethod crossover(generator, c.prob);
    // One parent is all zeros and the other all ones, so each resulting bit shows which parent it
    // came from.
    Genome a(c.nb_bits, false);
    Genome b(c.nb_bits, true);
    crossover.reproducePairOf(a, b);
    EXPECT_EQ(str(a), c.a);
    EXPECT_EQ(str(b), c.b);
    expectDrawsConsumed(generator, c.draws);
  }
}

TEST(OnePointCrossoverMethodTest, CutOfATenBitGenomeCoversOneToEight) {
  RandomGenerator generator(3);
  OnePointCrossoverMethod crossover(generator, 1.0);
  std::vector<int> seen(10, 0);
  for (int trial = 0; trial < 2000; ++trial) {
    Genome a(10, false);
    Genome b(10, true);
    crossover.reproducePairOf(a, b);
    // Genome a starts all false, so its first true bit marks where the tail of b begins. Without a
    // swap, find returns the end and cut is 10, which the upper bound rejects.
    const int cut = static_cast<int>(std::find(a.begin(), a.end(), true) - a.begin());
    ASSERT_GE(cut, 1);
    ASSERT_LE(cut, 8);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(a[i], i >= cut) << "the tail from the cut swaps";
    ++seen[cut];
  }
  for (int cut = 1; cut <= 8; ++cut) EXPECT_GT(seen[cut], 0) << cut;
}

TEST(OnePointCrossoverMethodTest, AllPairsCrossesNeighboursAndSparesTheOddLast) {
  RandomGenerator generator(kSeed);
  OnePointCrossoverMethod crossover(generator, 1.0);
  // Five genomes give the pairs 0-1 and 2-3; the fifth has no partner and takes no draw, which
  // leaves four draws in all.
  Genomes genomes = {Genome(10, false), Genome(10, true), Genome(10, false), Genome(10, true),
                     Genome(10, false)};
  crossover.reproduceAllPairsOf(genomes);
  // Draws 0.3745 (cross), 0.7965 (cut 7), 0.9507 (cross), 0.1834 (cut 1 + trunc(1.47) = 2).
  EXPECT_EQ(str(genomes[0]), "0000000111");
  EXPECT_EQ(str(genomes[1]), "1111111000");
  EXPECT_EQ(str(genomes[2]), "0011111111");
  EXPECT_EQ(str(genomes[3]), "1100000000");
  EXPECT_EQ(str(genomes[4]), "0000000000");
  expectDrawsConsumed(generator, 4);
}

TEST(TogglingMutationMethodTest, MutatesDrawForDraw) {
  struct Case {
    const char* name;
    double genome_prob;
    double bit_prob;
    std::vector<std::string> genomes;
    std::vector<std::string> expected;
    // The genome draw comes first; a chosen genome then takes one position draw (bit probability
    // 0) or one draw per bit before the next genome is considered. An empty genome thus costs 2
    // draws in the first mode and 1 in the second.
    int draws;
  };
  const std::vector<Case> cases = {
      // Every genome mutated, one bit each: trunc(0.7965 * 8), trunc(0.1834 * 8),
      // trunc(0.7797 * 8).
      {"bit probability 0 flips one bit",
       1.0,
       0.0,
       {"00000000", "00000000", "11111111"},
       {"00000010", "01000000", "11111101"},
       6},
      // 0.3745 mutates (bit 6), 0.9507 spares, 0.1834 mutates (bit trunc(0.7320 * 8) = 5).
      {"genome probability 0.5",
       0.5,
       0.0,
       {"00000000", "00000000", "00000000"},
       {"00000010", "00000000", "00000100"},
       5},
      // Bit draws 0.7965 0.9507 0.1834 0.7320 0.7797 0.5987 0.5969 0.1560.
      {"per-bit flips", 1.0, 0.5, {"00000000"}, {"00100001"}, 9},
      {"genome probability 0", 0.0, 0.5, {"0101", "1111", "0000"}, {"0101", "1111", "0000"}, 3},
      {"NaN bit probability draws per bit", 1.0, kNaN, {"0101"}, {"0101"}, 5},
      {"empty genome, bit probability 0", 1.0, 0.0, {""}, {""}, 2},
      {"empty genome, per-bit", 1.0, 0.5, {""}, {""}, 1},
      {"no genomes", 1.0, 0.5, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(kSeed);
    TogglingMutationMethod mutation(generator, c.genome_prob, c.bit_prob);
    Genomes genomes;
    for (const std::string& text : c.genomes) genomes.push_back(bits(text));
    mutation.mutate(genomes);
    std::vector<std::string> result;
    for (const Genome& genome : genomes) result.push_back(str(genome));
    EXPECT_EQ(result, c.expected);
    expectDrawsConsumed(generator, c.draws);
  }
}

TEST(TogglingMutationMethodTest, BitProbabilityZeroAlwaysChangesExactlyOneBit) {
  RandomGenerator generator(11);
  TogglingMutationMethod mutation(generator, 1.0, 0.0);
  RandomGenerator source(5);
  for (int trial = 0; trial < 200; ++trial) {
    // Lengths run from 1 to 40 and repeat five times, so the one-bit genome, where only position 0
    // can be chosen, is covered.
    Genome genome(1 + trial % 40);
    BitArrayUtils::randomize(genome, source);
    Genome mutated = genome;
    mutation.mutate(mutated);
    int changed = 0;
    for (size_t i = 0; i < genome.size(); ++i) changed += genome[i] != mutated[i];
    ASSERT_EQ(changed, 1) << "trial " << trial;
  }
}

}  // namespace
}  // namespace vantrel
