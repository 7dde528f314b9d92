/*
 * Tests the coevolution of two populations whose genomes are scored in pairs, one left and one
 * right. CoevolutionEngine takes the first members of each side's elite as cooperators, scores a
 * genome by its best pairing with the other side's cooperators, and lets one EvolutionEngine per
 * side breed against those scores. Both engines draw from one shared random generator, so the
 * order of their steps is part of the result. The tests record the scored pairs in sequence, and
 * some replay a run by hand on a twin setup with the same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "evolution/coevolution_engine.h"
#include "test_support.h"

namespace vantrel {
namespace {

// The starting value of a maximum search, which is also what remains as the fitness when nothing
// was scored.
const double kLowest = std::numeric_limits<double>::lowest();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing_support::bits;
using testing_support::population;

// Uses a generator of its own, so building the populations takes no draws from the engines under
// test.
Genomes randomPopulation(int n, int nb_bits, int seed) {
  RandomGenerator generator(seed);
  Genomes genomes(n, Genome(nb_bits));
  for (Genome& genome : genomes) BitArrayUtils::randomize(genome, generator);
  return genomes;
}

double countOnes(const Genome& genome) {
  return static_cast<double>(std::count(genome.begin(), genome.end(), true));
}

using Pair = std::pair<Genome, Genome>;

// Scores pairs with a given function and remembers every pair scored, in order.
class RecordingPairFitness : public CoopCoevolutionFitnessMethod {
 public:
  explicit RecordingPairFitness(std::function<double(const Genome&, const Genome&)> f)
      : f_(std::move(f)) {}
  // The hook that fitness() of the base class reaches for each pair. It stores copies, so the
  // record stays valid when the populations change.
  double fitnessImpl(const Genome& left, const Genome& right) override {
    scored.emplace_back(left, right);
    return f_(left, right);
  }
  // Public so that a test can clear it between two phases and look at the pairs of the second one
  // alone.
  std::vector<Pair> scored;

 private:
  std::function<double(const Genome&, const Genome&)> f_;
};

// The right side counts ten times as much, so swapped arguments show up: "1" with "11" gives 1 +
// 20 = 21, the reverse 2 + 10 = 12.
double sumOfOnes(const Genome& left, const Genome& right) {
  return countOnes(left) + 10 * countOnes(right);
}

using testing_support::LogCapture;

EvolutionParams makeParams(int elite_size) {
  EvolutionParams params;
  params.elite_size = elite_size;
  return params;
}

TEST(CoevolutionFitnessMethodTest, KeepsTheFirstOfTheBestPairsAndLogsEachNewBest) {
  std::deque<double> values = {kNaN, 3, 3, 5, 2, 5, 0.25e9};
  // The genomes are ignored and the scores come from the queue, one per call, which allows scores
  // such as NaN in a chosen order.
  RecordingPairFitness fm([&values](const Genome&, const Genome&) {
    const double v = values.front();
    values.pop_front();
    return v;
  });
  EXPECT_FALSE(fm.hasBestPair());
  EXPECT_EQ(fm.getBestFitness(), kLowest);
  EXPECT_TRUE(fm.getBestLeft().empty());

  LogCapture log;
  struct Step {
    const char* left;
    const char* right;
    const char* best_left;
    const char* best_right;
  };
  const std::vector<Step> steps = {
      {"00", "00", "", ""},      // NaN never becomes the best
      {"01", "10", "01", "10"},  // 3: the first scored pair becomes the best
      {"11", "11", "01", "10"},  // 3 again: the earlier pair stays
      {"10", "01", "10", "01"},  // 5
      {"00", "11", "10", "01"},  // 2
      {"11", "00", "10", "01"},  // 5 again
      {"01", "01", "01", "01"},  // 2.5e8
  };
  for (const Step& step : steps) {
    // Has to be read before the call, which removes it from the queue.
    const double expected = values.front();
    const double f = fm.fitness(bits(step.left), bits(step.right));
    // NaN is unequal to itself, so it needs its own check. The raw score is returned even when it
    // is not a new best.
    EXPECT_TRUE(f == expected || (std::isnan(f) && std::isnan(expected)));
    EXPECT_EQ(fm.getBestLeft(), bits(step.best_left)) << step.left << " " << step.right;
    EXPECT_EQ(fm.getBestRight(), bits(step.best_right)) << step.left << " " << step.right;
  }
  EXPECT_TRUE(fm.hasBestPair());
  EXPECT_EQ(fm.getBestFitness(), 0.25e9);
  // Only strict improvements are logged, so seven scores give three lines.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "CoevolutionFitnessMethod::fitness(): _best_fitness=3",
                             "CoevolutionFitnessMethod::fitness(): _best_fitness=5",
                             "CoevolutionFitnessMethod::fitness(): _best_fitness=2.5e+08",
                         }));
}

TEST(CoopCoevolutionFitnessMethodTest, ScoresTheBestPairingWithTheGenomeOnItsSide) {
  struct Case {
    const char* name;
    bool left;
    std::vector<std::string> cooperators;
    double expected;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const std::vector<Case> cases = {
      {"no cooperators", true, {}, kLowest, {}},
      {"left genome", true, {"10", "11", "00"}, 1 + 20, {{"1", "10"}, {"1", "11"}, {"1", "00"}}},
      {"right genome", false, {"10", "11"}, 2 + 10, {{"10", "1"}, {"11", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPairFitness fm(sumOfOnes);
    EXPECT_EQ(fm.coopFitness(c.left, bits("1"), population(c.cooperators)), c.expected);
    std::vector<Pair> expected_pairs;
    for (const auto& [l, r] : c.pairs) expected_pairs.emplace_back(bits(l), bits(r));
    EXPECT_EQ(fm.scored, expected_pairs);
    EXPECT_EQ(fm.hasBestPair(), !c.pairs.empty()) << "every pairing goes through the bookkeeping";
  }
}

TEST(CoopCoevolutionFitnessMethodAdaptorTest, ScoresOneSideAgainstFixedCooperators) {
  RecordingPairFitness fm(sumOfOnes);
  const Genomes cooperators = population({"0", "1"});
  // The flag false puts the genome on the right, so the cooperators are the left halves of the
  // pairs.
  CoopCoevolutionFitnessMethodAdaptor as_right(false, fm, cooperators);
  EXPECT_EQ(as_right.fitness(bits("11")), 1 + 20);
  // The fitness of a whole population is its highest value. Computing it scores no further pairs,
  // as the record below shows.
  EXPECT_EQ(as_right.globalFitness({1, 4, 4, -2}), 4);
  EXPECT_EQ(fm.scored, (std::vector<Pair>{{bits("0"), bits("11")}, {bits("1"), bits("11")}}));
}

TEST(CoevolutionEngineTest, CooperatorsAreTheFirstMembersOfTheElite) {
  const Genomes elite = population({"000", "001", "010", "011", "100"});
  // Asking for 7 out of an elite of 5 gives all 5, without padding or an error.
  const std::vector<std::pair<int, size_t>> cases = {{0, 0}, {2, 2}, {5, 5}, {7, 5}};
  for (const auto& [nb, count] : cases) {
    const Genomes cooperators = CoevolutionEngine::selectCooperators(elite, nb);
    EXPECT_EQ(cooperators, Genomes(elite.begin(), elite.begin() + count)) << nb;
  }
  EXPECT_TRUE(CoevolutionEngine::selectCooperators(Genomes{}, 3).empty());
}

// Two engines on one generator, as the learning engine sets them up.
struct CoevSetup {
  // The elite sizes 2 and 3 differ, so mixing up the two sides would be noticed. With 2
  // cooperators by default, the left elite is used whole and the right one only in part.
  explicit CoevSetup(int seed, int nb_cooperators = 2,
                     std::function<double(const Genome&, const Genome&)> f = sumOfOnes)
      : generator(seed),
        fm(std::move(f)),
        left(makeParams(2), generator),
        right(makeParams(3), generator),
        coev(fm, left, right, nb_cooperators) {}
  // Members are initialized in the order of their declaration, so the generator and the fitness
  // method have to stand before the engines that receive them.
  RandomGenerator generator;
  RecordingPairFitness fm;
  EvolutionEngine left;
  EvolutionEngine right;
  CoevolutionEngine coev;
};

// Lists pairs in the order the engine scores them: each genome meets all cooperators before the
// next genome has its turn.
std::vector<Pair> pairingsOf(const Genomes& genomes, const Genomes& cooperators, bool left) {
  std::vector<Pair> pairs;
  for (const Genome& genome : genomes) {
    for (const Genome& cooperator : cooperators) {
      pairs.push_back(left ? Pair(genome, cooperator) : Pair(cooperator, genome));
    }
  }
  return pairs;
}

TEST(CoevolutionEngineTest, StartScoresLeftAgainstTheFirstRightGenomesThenRightAgainstNewElite) {
  CoevSetup setup(42);
  const Genomes left = randomPopulation(6, 5, 1);
  const Genomes right = randomPopulation(5, 4, 2);
  LogCapture log;
  const CoevGeneration cogen = setup.coev.start(left, right);

  EXPECT_EQ(cogen.generation_number, 0);
  // The starting generation reports 0 as its overall fitness, although its individuals have been
  // scored.
  EXPECT_EQ(cogen.fitness, 0);
  EXPECT_EQ(cogen.left_gen.individuals, left);
  EXPECT_EQ(cogen.right_gen.individuals, right);
  EXPECT_EQ(cogen.left_gen.elite.size(), 2u);
  EXPECT_EQ(cogen.right_gen.elite.size(), 3u);

  // The right population is unscored at first: its provisional elite is its first members.
  std::vector<Pair> expected = pairingsOf(left, Genomes(right.begin(), right.begin() + 2), true);
  // The left elite has exactly as many members as there are cooperators, so the whole elite
  // serves. It comes from the left scores just computed, which is why the left side must be
  // finished first.
  const std::vector<Pair> right_side = pairingsOf(right, cogen.left_gen.elite, false);
  expected.insert(expected.end(), right_side.begin(), right_side.end());
  EXPECT_EQ(setup.fm.scored, expected);

  for (size_t i = 0; i < left.size(); ++i) {
    // Each left genome met two right genomes and keeps the better score.
    EXPECT_EQ(cogen.left_gen.fitnesses[i],
              std::max(sumOfOnes(left[i], right[0]), sumOfOnes(left[i], right[1])));
  }
  EXPECT_EQ(log.lines("CoevolutionEngine"),
            (std::vector<std::string>{
                "CoevolutionEngine::updateGeneration():,  getNbCooperators()=2, "
                "#cogen.right_gen.elite=3",
                "CoevolutionEngine::updateGeneration():, got #right_coops=2",
            }));
}

TEST(CoevolutionEngineTest, NextGenerationBreedsLeftThenRightAgainstThePreviousElites) {
  const Genomes left = randomPopulation(12, 7, 3);
  const Genomes right = randomPopulation(10, 6, 4);
  CoevSetup setup(42);
  const CoevGeneration first = setup.coev.start(left, right);
  // Drops the pairs scored by start, leaving only those of the step under test.
  setup.fm.scored.clear();
  LogCapture log;
  const CoevGeneration next = setup.coev.nextGeneration(first);

  EXPECT_EQ(next.generation_number, 1);
  EXPECT_EQ(next.fitness, std::max(next.left_gen.fitness, next.right_gen.fitness));
  const Genomes right_coops(first.right_gen.elite.begin(), first.right_gen.elite.begin() + 2);
  // These are the cooperators from the old left elite. The right side does not see the left
  // generation that was just bred, unlike in start, where it meets the fresh left elite.
  const Genomes left_coops(first.left_gen.elite.begin(), first.left_gen.elite.begin() + 2);
  std::vector<Pair> expected = pairingsOf(next.left_gen.individuals, right_coops, true);
  const std::vector<Pair> right_side = pairingsOf(next.right_gen.individuals, left_coops, false);
  expected.insert(expected.end(), right_side.begin(), right_side.end());
  EXPECT_EQ(setup.fm.scored, expected);
  EXPECT_EQ(log.lines("CoevolutionEngine"),
            std::vector<std::string>{"CoevolutionEngine::nextGeneration: generation_number=0"});

  // Draw order: all of the left engine's step, then all of the right engine's.
  CoevSetup twin(42);
  const CoevGeneration twin_first = twin.coev.start(left, right);
  CoopCoevolutionFitnessMethodAdaptor left_fm(true, twin.fm, right_coops);
  const Generation twin_left = twin.left.nextGeneration(twin_first.left_gen, left_fm);
  CoopCoevolutionFitnessMethodAdaptor right_fm(false, twin.fm, left_coops);
  const Generation twin_right = twin.right.nextGeneration(twin_first.right_gen, right_fm);
  EXPECT_EQ(next.left_gen, twin_left);
  EXPECT_EQ(next.right_gen, twin_right);
  // An equal next draw means that both runs used up the same number of draws.
  EXPECT_EQ(setup.generator(), twin.generator());
}

TEST(CoevolutionEngineTest, NoCooperatorsScoresNothing) {
  // Without cooperators there is no pair to score, so each genome gets the lowest value. Breeding
  // still works, and the left population keeps its six members.
  CoevSetup setup(42, 0);
  const CoevGeneration first =
      setup.coev.start(randomPopulation(6, 5, 1), randomPopulation(5, 4, 2));
  const CoevGeneration next = setup.coev.nextGeneration(first);
  EXPECT_TRUE(setup.fm.scored.empty());
  EXPECT_FALSE(setup.fm.hasBestPair());
  EXPECT_EQ(next.fitness, kLowest);
  EXPECT_EQ(next.left_gen.fitnesses, std::vector<double>(6, kLowest));
}

TEST(CoevolutionEngineTest, EvolveStopsAtTheLimitOrOnReachingTheTarget) {
  struct Case {
    const char* name;
    int max_generations;
    double max_fitness;
    size_t history_size;
  };
  // A score is at most 5 + 10 * 4 = 45, which puts 1e9 out of reach. The target 0 equals the
  // fitness of the starting generation, yet one generation is bred, because the target is checked
  // only after a step. A comparison with NaN is false, so that case runs to its limit.
  const std::vector<Case> cases = {
      {"no generation", 0, 1e9, 0},
      {"target never reached", 3, 1e9, 3},
      {"target reached at once", 5, 0, 1},
      {"NaN target never stops", 2, kNaN, 2},
  };
  const Genomes left = randomPopulation(6, 5, 1);
  const Genomes right = randomPopulation(5, 4, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoevSetup setup(9);
    const CoevolutionResult result =
        setup.coev.evolve(left, right, c.max_generations, c.max_fitness);
    ASSERT_EQ(result.history.size(), c.history_size);
    // The history leaves out the starting generation, number 0, so its length equals the number of
    // the last generation.
    EXPECT_EQ(result.generation.generation_number, static_cast<int>(c.history_size));

    // Stepping by hand with the same seed shows that evolve is start followed by repeated calls of
    // nextGeneration.
    CoevSetup twin(9);
    CoevGeneration cogen = twin.coev.start(left, right);
    for (size_t g = 0; g < c.history_size; ++g) {
      cogen = twin.coev.nextGeneration(cogen);
      EXPECT_EQ(result.history[g], cogen.fitness);
    }
    EXPECT_EQ(result.generation, cogen);
  }
  CoevSetup setup(9);
  // A negative limit is refused with an exception and not treated as zero generations.
  EXPECT_THROW(setup.coev.evolve(left, right, -1, 1), std::length_error);
}

TEST(CoevolutionEngineTest, SolvesAToyPairProblem) {
  // The best pair: the left genome all ones, the right one all zeros. The product makes a genome's
  // score depend on its partner.
  const int nb_bits = 24;
  // The product of 24 ones on the left and 24 zeros on the right, 576. The scores are whole
  // numbers that a double holds exactly, so the target can be met and compared with equality.
  const double best = nb_bits * nb_bits;
  CoevSetup setup(31, 2, [](const Genome& l, const Genome& r) {
    // If the right genome is all ones, the product is 0 for every left genome. Neither side can
    // score without a suitable partner.
    return countOnes(l) * (static_cast<double>(r.size()) - countOnes(r));
  });
  const CoevolutionResult result = setup.coev.evolve(randomPopulation(20, nb_bits, 5),
                                                     randomPopulation(20, nb_bits, 6), 300,
                                                     best);
  EXPECT_EQ(result.generation.fitness, best);
  // Stopping before the limit of 300 shows that the run ended on the target.
  EXPECT_LT(result.history.size(), 300u);
  EXPECT_EQ(setup.fm.getBestFitness(), best);
  EXPECT_EQ(setup.fm.getBestLeft(), Genome(nb_bits, true));
  EXPECT_EQ(setup.fm.getBestRight(), Genome(nb_bits, false));
}

TEST(CoevolutionEngineDeathTest, NegativeCooperatorCountIsRefused) {
  // This style runs the death test in a freshly started process, which avoids trouble from threads
  // that exist when a plain fork is made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Genomes left = randomPopulation(4, 3, 1);
  const Genomes right = randomPopulation(4, 3, 2);
#ifdef NDEBUG
  // With NDEBUG the assertions are compiled out. The constructor then accepts -1, and the error
  // appears as length_error once cooperators are selected.
  CoevSetup setup(1, -1);
  EXPECT_THROW(setup.coev.start(left, right), std::length_error);
  EXPECT_THROW(CoevolutionEngine::selectCooperators(left, -1), std::length_error);
#else
  // With assertions on, the constructor itself aborts, so start is not reached.
  EXPECT_DEATH(CoevSetup(1, -1), "Assertion");
  EXPECT_DEATH(CoevolutionEngine::selectCooperators(left, -1), "Assertion");
#endif
}

}  // namespace
}  // namespace vantrel
