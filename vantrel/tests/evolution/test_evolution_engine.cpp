/*
 * Checks the evolution engine by predicting its random draws. A generation is built from a
 * population, updateGeneration scores it and draws its elite, and nextGeneration breeds a
 * successor that is scored and given a new elite in turn. Expected values come from hand
 * arithmetic on a fixed seed, or from replayBreeding and replayElite, which repeat the work on a
 * second generator with the same seed. A change in the number or order of the engine's draws
 * therefore breaks these tests even if evolution still works. Other tests cover the stopping rule,
 * convergence and precondition failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "evolution/evolution_engine.h"
#include "test_support.h"

namespace vantrel {
namespace {

// With seed 42 the generator's random() yields, in order:
// 0.374540 0.796543 0.950714 0.183435 0.731994 0.779691 0.598658 0.596850 0.156019 0.445833
constexpr int kSeed = 42;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing_support::bits;
using testing_support::population;

std::vector<std::string> texts(const Genomes& genomes) {
  std::vector<std::string> result;
  for (const Genome& genome : genomes) {
    std::ostringstream out;
    out << genome;
    result.push_back(out.str());
  }
  return result;
}

double countOnes(const Genome& genome) {
  return static_cast<double>(std::count(genome.begin(), genome.end(), true));
}

Genomes randomPopulation(int n, int nb_bits, int seed) {
  RandomGenerator generator(seed);
  Genomes genomes(n, Genome(nb_bits));
  for (Genome& genome : genomes) BitArrayUtils::randomize(genome, generator);
  return genomes;
}

// Scores with a given function and remembers every genome scored, in order.
class RecordingFitness : public EvolutionFitnessMethod {
 public:
  explicit RecordingFitness(std::function<double(const Genome&)> f = countOnes)
      : f_(std::move(f)) {}
  double fitness(const Genome& genome) override {
    scored.push_back(genome);
    return f_(genome);
  }
  Genomes scored;

 private:
  std::function<double(const Genome&)> f_;
};

// The two mutation probabilities apply in sequence: mut_flip_genome decides whether a genome
// mutates, then mut_flip_bit is the chance per bit, where 0 selects a single flipped bit instead.
// Fields not set here keep their defaults.
EvolutionParams makeParams(int elite_size, double cx_prob, double mut_flip_genome,
                           double mut_flip_bit) {
  EvolutionParams params;
  params.elite_size = elite_size;
  params.cx_prob = cx_prob;
  params.mut_flip_genome = mut_flip_genome;
  params.mut_flip_bit = mut_flip_bit;
  return params;
}

TEST(GenerationTest, StartsUnscoredWithTheFirstMembersAsElite) {
  const Generation gen(population({"00", "01", "10", "11"}), 3);
  EXPECT_EQ(texts(gen.individuals), (std::vector<std::string>{"00", "01", "10", "11"}));
  EXPECT_EQ(texts(gen.elite), (std::vector<std::string>{"00", "01", "10"}));
  EXPECT_EQ(gen.elite_size, 3);
  EXPECT_EQ(gen.fitnesses, std::vector<double>(4, 0.0));
  EXPECT_EQ(gen.fitness, 0.0);
  EXPECT_TRUE(Generation(population({"1"}), 0).elite.empty());
}

// Every draw of a breeding step, worked out by hand from the seed-42 sequence.
TEST(EvolutionEngineTest, BreedsTheHandComputedGeneration) {
  RandomGenerator generator(kSeed);
  EvolutionEngine engine(makeParams(3, 1.0, 0.6, 0.0), generator);
  RecordingFitness fm;

  Generation gen(population({"100000", "111000", "110111", "101010", "010101"}), 3);
  // Takes the first draw, so the breeding below starts at 0.7965. Rank 1 is individual 1, already
  // the second best, which is why 111000 stands twice in the elite.
  engine.updateGeneration(gen, fm);
  // Fitnesses 1 3 5 3 3 rank as 2 1 3 4 0; the two best, then rank trunc(0.3745 * 5) = 1.
  EXPECT_EQ(gen.fitnesses, (std::vector<double>{1, 3, 5, 3, 3}));
  EXPECT_EQ(gen.fitness, 5);
  EXPECT_EQ(texts(gen.elite), (std::vector<std::string>{"110111", "111000", "111000"}));

  // Individuals 3 and 4 are 101010 and 010101. Swapping their tails from bit 3 gives 101101 and
  // 010010, and flipping bit 3 of the second gives 010110.
  const Generation next = engine.nextGeneration(gen, fm);
  // Tournaments of one: trunc(0.7965 * 5) = 3 and trunc(0.9507 * 5) = 4. They cross (0.1834 < 1)
  // at 1 + trunc(0.7320 * 4) = 3. The first is spared (0.7797), the second mutated (0.5987 < 0.6)
  // at bit trunc(0.5969 * 6) = 3.
  EXPECT_EQ(texts(next.individuals),
            (std::vector<std::string>{"110111", "111000", "111000", "101101", "010110"}));
  EXPECT_EQ(next.fitnesses, (std::vector<double>{5, 3, 3, 4, 3}));
  EXPECT_EQ(next.fitness, 5);
  // Ranks 0 3 1 2 4; the elite draw comes after the evaluations: trunc(0.1560 * 5) = 0.
  EXPECT_EQ(texts(next.elite), (std::vector<std::string>{"110111", "101101", "110111"}));
  EXPECT_EQ(next.elite_size, 3);
  // One draw for the first elite, two for tournaments, two for the crossover, three for mutation
  // and one for the new elite make nine. Dividing a 32-bit integer by 2^32 is exact in a double,
  // so plain equality works.
  EXPECT_EQ(generator.random(), 1914837113 / 4294967296.0) << "exactly nine draws were made";
}

TEST(EvolutionEngineTest, ScoresEachIndividualOnceInOrderThenDrawsTheElite) {
  RandomGenerator generator(kSeed);
  EvolutionEngine engine(makeParams(2, 0.5, 0.5, 0.1), generator);
  const Genomes individuals = population({"0011", "1111", "0000", "0111", "1000"});
  // The fitnesses become 2, 4, 0, NaN and 1, so the NaN has to be passed over both for the best
  // value and in the ranking.
  RecordingFitness fm([](const Genome& g) { return countOnes(g) == 3 ? kNaN : countOnes(g); });

  Generation gen(individuals, 2);
  engine.updateGeneration(gen, fm);
  EXPECT_EQ(fm.scored, individuals);
  EXPECT_EQ(gen.fitness, 4);
  // The NaN of individual 3 ranks last: 1 0 4 2 3; rank trunc(0.3745 * 5) = 1 is individual 0.
  EXPECT_EQ(texts(gen.elite), (std::vector<std::string>{"1111", "0011"}));
  EXPECT_EQ(generator.random(), 3421126067 / 4294967296.0) << "one draw, after the scoring";
}

TEST(EvolutionEngineTest, EliteSizeZeroDrawsNoEliteAndBreedsEveryone) {
  RandomGenerator generator(kSeed);
  EvolutionEngine engine(makeParams(0, 0.0, 0.0, 0.0), generator);
  RecordingFitness fm;
  const Genomes individuals = population({"01", "11", "10"});
  Generation gen(individuals, 0);
  engine.updateGeneration(gen, fm);
  EXPECT_TRUE(gen.elite.empty());
  EXPECT_EQ(generator.random(), 1608637542 / 4294967296.0) << "no elite draw";

  // The check above has consumed a draw, so breeding restarts from a fresh generator to keep the
  // hand-computed sequence aligned.
  RandomGenerator generator2(kSeed);
  EvolutionEngine engine2(makeParams(0, 0.0, 0.0, 0.0), generator2);
  const Generation next = engine2.nextGeneration(gen, fm);
  // Three tournaments (1 2 2 from 0.3745 0.7965 0.9507 times 3), one crossover draw, three
  // mutation draws, nothing changed: the winners unchanged, no elite.
  EXPECT_EQ(texts(next.individuals), (std::vector<std::string>{"11", "10", "10"}));
  EXPECT_TRUE(next.elite.empty());
}

// The breeding of one generation, its draws taken in their literal order: all contestants
// of a tournament first, all bit draws of a genome first.
Genomes replayBreeding(RandomGenerator& replay, const Generation& gen,
                       const EvolutionParams& params) {
  const int n = static_cast<int>(gen.individuals.size());
  const int t = std::max(1, n / 10);
  Genomes bred;
  for (int k = 0; k < n - params.elite_size; ++k) {
    std::vector<int> contestants;
    for (int c = 0; c < t; ++c) contestants.push_back(replay.randomInt(0, n));
    // The strict comparison against the lowest double keeps the first drawn on a tie; if nobody
    // beats it, index 0 wins.
    double best = std::numeric_limits<double>::lowest();
    int winner = 0;
    for (int c : contestants) {
      if (gen.fitnesses[c] > best) {
        best = gen.fitnesses[c];
        winner = c;
      }
    }
    bred.push_back(gen.individuals[winner]);
  }
  // Writing i + 1 < size avoids unsigned wrap-around when there are no breeders. With 33 breeders
  // there are 16 pairs, and the last genome is left alone without using a draw.
  for (size_t i = 0; i + 1 < bred.size(); i += 2) {
    if (replay.random() < params.cx_prob) {
      const int nb_bits = static_cast<int>(bred[i].size());
      // The upper bound is exclusive, so 24 bits give cuts 1 to 22: a crossing never swaps the
      // first bit and always swaps the last two.
      const int cut = replay.randomInt(1, nb_bits - 1);
      for (int j = cut; j < nb_bits; ++j) {
        const bool bit = bred[i][j];
        bred[i][j] = bred[i + 1][j];
        bred[i + 1][j] = bit;
      }
    }
  }
  for (Genome& genome : bred) {
    if (!(replay.random() < params.mut_flip_genome)) continue;
    const int nb_bits = static_cast<int>(genome.size());
    // A non-zero bit probability costs one draw per bit, while zero costs a single draw that names
    // the bit to flip, so this branch also decides how far the stream advances.
    if (params.mut_flip_bit != 0) {
      std::vector<double> draws;
      for (int j = 0; j < nb_bits; ++j) draws.push_back(replay.random());
      for (int j = 0; j < nb_bits; ++j) {
        if (draws[j] < params.mut_flip_bit) genome[j] = !genome[j];
      }
    } else {
      const int j = replay.randomInt(0, nb_bits);
      genome[j] = !genome[j];
    }
  }
  // The elite goes in first and unmutated, so it occupies the lowest indices, and on equal fitness
  // the stable ranking puts it ahead of the newly bred genomes.
  Genomes individuals = gen.elite;
  individuals.insert(individuals.end(), bred.begin(), bred.end());
  return individuals;
}

// Predicts the elite as the elite_size - 1 best followed by one member drawn by rank from the
// whole population. Call it after replayBreeding for the same generation, because the engine draws
// the elite last.
Genomes replayElite(RandomGenerator& replay, const Genomes& individuals,
                    const std::vector<double>& fitnesses, int elite_size) {
  const int n = static_cast<int>(individuals.size());
  if (elite_size == 0) return {};
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  // The stable sort leaves equal fitnesses in index order. The comparison is no consistent order
  // for NaN, so the fitnesses given here must be numbers, as countOnes provides.
  std::stable_sort(order.begin(), order.end(),
                   [&](int i, int j) { return fitnesses[i] > fitnesses[j]; });
  Genomes elite;
  for (int r = 0; r < std::min(n, elite_size - 1); ++r) elite.push_back(individuals[order[r]]);
  // The drawn rank may name a member already among the best, so the elite can hold duplicates.
  // With 7 members and elite 7, the six best are joined by one of any rank.
  elite.push_back(individuals[order[replay.randomInt(0, n)]]);
  return elite;
}

TEST(EvolutionEngineTest, ReplayOfTheDrawOrderPredictsSuccessiveGenerations) {
  struct Case {
    const char* name;
    int pop_size;
    int nb_bits;
    EvolutionParams params;
  };
  const std::vector<Case> cases = {
      {"20 with elite 5, tournaments of 2", 20, 24, makeParams(5, 0.5, 0.5, 0.1)},
      {"elite 0", 20, 24, makeParams(0, 0.5, 0.5, 0.1)},
      {"elite is the whole population", 7, 9, makeParams(7, 0.5, 0.5, 0.1)},
      {"one bit per mutation", 9, 16, makeParams(2, 0.7, 0.9, 0.0)},
      {"always crossed and mutated, odd breeders", 34, 33, makeParams(1, 1.0, 1.0, 0.05)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(123);
    EvolutionEngine engine(c.params, generator);
    RandomGenerator replay(123);
    RecordingFitness fm;

    Generation gen(randomPopulation(c.pop_size, c.nb_bits, 8), c.params.elite_size);
    engine.updateGeneration(gen, fm);
    Genomes expected_elite =
        replayElite(replay, gen.individuals, gen.fitnesses, c.params.elite_size);
    ASSERT_EQ(gen.elite, expected_elite);

    for (int g = 0; g < 4; ++g) {
      // Has to run before gen is overwritten, since it reads the parents, their fitnesses and the
      // current elite.
      const Genomes expected = replayBreeding(replay, gen, c.params);
      gen = engine.nextGeneration(gen, fm);
      ASSERT_EQ(gen.individuals, expected) << "generation " << g;
      ASSERT_EQ(gen.individuals.size(), static_cast<size_t>(c.pop_size));
      std::vector<double> fitnesses;
      for (const Genome& genome : expected) fitnesses.push_back(countOnes(genome));
      ASSERT_EQ(gen.fitnesses, fitnesses);
      ASSERT_EQ(gen.fitness, *std::max_element(fitnesses.begin(), fitnesses.end()));
      expected_elite = replayElite(replay, expected, fitnesses, c.params.elite_size);
      ASSERT_EQ(gen.elite, expected_elite) << "generation " << g;
    }
    // Equal next raw outputs show that the engine made no extra draw after the last elite.
    EXPECT_EQ(generator(), replay());
  }
}

TEST(EvolutionEngineTest, EvolveStopsAtTheLimitOrOnReachingTheTarget) {
  struct Case {
    const char* name;
    std::function<double(const Genome&)> f;
    int max_generations;
    double max_fitness;
    size_t history_size;
  };
  const std::vector<Case> cases = {
      {"target never reached", countOnes, 3, 100, 3},
      // The initial generation already beats the target, yet one generation is bred first.
      {"target below the initial best", countOnes, 5, 1, 1},
      {"no generation", countOnes, 0, 100, 0},
      {"NaN fitness never stops", [](const Genome&) { return kNaN; }, 4, 0, 4},
      {"NaN target never stops", countOnes, 4, kNaN, 4},
      {"constant fitness at the target", [](const Genome&) { return 2.0; }, 4, 2, 1},
  };
  const Genomes initial = randomPopulation(12, 10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(kSeed);
    EvolutionEngine engine(makeParams(3, 0.5, 0.5, 0.1), generator);
    RecordingFitness fm(c.f);
    const EvolutionResult result = engine.evolve(initial, fm, c.max_generations, c.max_fitness);

    ASSERT_EQ(result.history.size(), c.history_size);
    // Elite members carried over are scored again, so the count is whole populations: 12 * (1 + 3)
    // = 48 for the first case.
    EXPECT_EQ(fm.scored.size(), initial.size() * (1 + c.history_size)) << "once per individual";
    // back() needs a non-empty history, and a NaN would fail an equality check even against
    // itself.
    if (!result.history.empty() && !std::isnan(result.generation.fitness)) {
      EXPECT_EQ(result.history.back(), result.generation.fitness);
    }

    // The same run, step by step on a twin generator.
    RandomGenerator twin_generator(kSeed);
    EvolutionEngine twin(makeParams(3, 0.5, 0.5, 0.1), twin_generator);
    RecordingFitness twin_fm(c.f);
    Generation gen(initial, 3);
    twin.updateGeneration(gen, twin_fm);
    // Steps through as many generations as evolve reported, so equal populations show that its
    // loop adds no breeding steps or draws that alter the outcome.
    for (size_t g = 0; g < c.history_size; ++g) gen = twin.nextGeneration(gen, twin_fm);
    EXPECT_EQ(result.generation.individuals, gen.individuals);
    EXPECT_EQ(result.generation.elite, gen.elite);
  }
}

TEST(EvolutionEngineTest, EvolveRefusesANegativeGenerationCount) {
  RandomGenerator generator(kSeed);
  EvolutionEngine engine(makeParams(1, 0.5, 0.5, 0.1), generator);
  RecordingFitness fm;
  EXPECT_THROW(engine.evolve(randomPopulation(4, 4, 1), fm, -1, 10), std::length_error);
}

TEST(EvolutionEngineTest, MaximisesTheNumberOfOnes) {
  RandomGenerator generator(2024);
  // The monotone history checked below needs an elite of at least 2: the last elite slot is a
  // random member, so only the others are sure to carry the best genome on.
  EvolutionParams params;  // the defaults: elite 5, crossover 0.5, mutation 0.5 / 0.025
  EvolutionEngine engine(params, generator);
  RecordingFitness fm;
  const Genomes initial = randomPopulation(30, 40, 17);
  // 40 is the score of an all-ones genome of 40 bits, so reaching the target means solving the
  // problem; a history shorter than 300 shows the run stopped on that and not on the limit.
  const EvolutionResult result = engine.evolve(initial, fm, 300, 40);
  EXPECT_EQ(result.generation.fitness, 40);
  EXPECT_LT(result.history.size(), 300u);
  EXPECT_EQ(result.generation.individuals.size(), 30u);
  // Elitism keeps the best found: the history never goes down.
  EXPECT_TRUE(std::is_sorted(result.history.begin(), result.history.end()));
}

// Caller errors: an assertion in debug builds, the standard length error or a harmless result
// without assertions; never a stray memory access.
TEST(EvolutionEngineDeathTest, PreconditionsAreChecked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> call;
    // With NDEBUG set, true expects std::length_error and false expects the call to return
    // quietly; in assertion builds the flag is not read.
    bool length_error_without_asserts;
  };
  const Genomes three = population({"01", "10", "11"});
  const std::vector<Case> cases = {
      {"elite larger than the population", [&] { Generation gen(three, 4); }, false},
      {"breeding with an elite larger than the population",
       [&] {
         RandomGenerator generator(1);
         // The generation itself is valid with elite 3; the engine's elite of 4 asks for 3 - 4 =
         // -1 breeders.
         EvolutionEngine engine(makeParams(4, 0.5, 0.5, 0.1), generator);
         RecordingFitness fm;
         engine.nextGeneration(Generation(three, 3), fm);
       },
       true},
      {"negative elite size",
       [&] {
         RandomGenerator generator(1);
         EvolutionEngine engine(makeParams(-1, 0.5, 0.5, 0.1), generator);
         engine.selectElite(three, {1, 2, 3});
       },
       true},
      {"negative number of breeders",
       [&] {
         RandomGenerator generator(1);
         EvolutionEngine engine(makeParams(1, 0.5, 0.5, 0.1), generator);
         engine.selectEvolvers(-2, three, {1, 2, 3});
       },
       true},
      {"empty population",
       [&] {
         RandomGenerator generator(1);
         EvolutionEngine engine(makeParams(0, 0.5, 0.5, 0.1), generator);
         RecordingFitness fm;
         Generation gen(Genomes{}, 0);
         engine.updateGeneration(gen, fm);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef NDEBUG
    if (c.length_error_without_asserts) {
      EXPECT_THROW(c.call(), std::length_error);
    } else {
      EXPECT_NO_THROW(c.call());
    }
#else
    // The call runs in a child process, so its abort does not stop the loop, and the pattern
    // matches the text that assert prints to stderr.
    EXPECT_DEATH(c.call(), "Assertion");
#endif
  }
}

}  // namespace
}  // namespace vantrel
