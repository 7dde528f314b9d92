// A search scores its populations on one thread or several with the same results, bit for bit, and
// the same log lines: the fitness of every individual of every generation, the best pair, the
// described system and every line of the log (time stamps aside).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/dataframe.h"
#include "base/named_list.h"
#include "learning/vantrel.h"
#include "params/vantrel_params.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using testing_support::LogCapture;

// Copies the doubles' bytes into integers of the same size, so that two runs are compared by bit
// pattern: 0.0 and -0.0 differ, and a NaN equals a NaN with the same bits. An empty input skips
// the copy, since data() of an empty vector may be null and memcpy must not get a null pointer.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

// Rows of inputs in 0 .. 10 with some missing cells; each output is 1 when a sum of two inputs is
// large, with some noise.
DataFrame randomData(int nb_rows, int nb_inputs, int nb_outputs, unsigned seed) {
  // The engine is seeded by the caller, so repeated calls with the same arguments in one build
  // give the same table.
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> value(0, 40);
  std::uniform_real_distribution<double> unit(0, 1);
  DataFrame data(nb_rows, nb_inputs + nb_outputs);
  std::vector<std::string> names;
  for (int c = 0; c < nb_inputs; ++c) names.push_back("x" + std::to_string(c + 1));
  for (int c = 0; c < nb_outputs; ++c) names.push_back("y" + std::to_string(c + 1));
  data.colnames(names);
  for (int r = 0; r < nb_rows; ++r) {
    // The first draw decides whether the cell is missing, about one in twenty; a value is drawn
    // just for the others. Values are whole quarters from 0 to 10, which a double holds exactly.
    for (int c = 0; c < nb_inputs; ++c) data.at(r, c) = unit(engine) < 0.05 ? MISSING_DATA_DOUBLE : value(engine) * 0.25;
    for (int o = 0; o < nb_outputs; ++o) {
      // Output 0 looks at inputs 0 and 1, output 1 at inputs 1 and 2; the remainder wraps round
      // when there are more outputs than inputs.
      const double a = data.at(r, o % nb_inputs), b = data.at(r, (o + 1) % nb_inputs);
      // The inequality acts as an exclusive or that flips about one label in ten. With a = 6 and b
      // = 5 the sum 11 passes 10, so the label is 1, but a noise draw of 0.05 turns it into 0.
      data.at(r, nb_inputs + o) = (a + b > 10) != (unit(engine) < 0.1) ? 1.0 : 0.0;
    }
  }
  return data;
}

// One search configuration; the name goes into the failure messages.
struct SearchCase {
  const char* name;
  int nb_outputs;
  int rules_pop;  // neither population a multiple of 2 or 7
  int mfs_pop;
  int nb_cooperators;
  bool feature_weights;
  bool rmse_weight;
};

// Completes the parameters for nb_inputs columns. The position bits are set before
// evaluate_missing fills in what depends on the number of variables.
VantrelParams paramsFor(const SearchCase& c, int nb_inputs) {
  VantrelParams params;
  params.global_params.nb_rules = 4;
  params.global_params.nb_max_var_per_rule = 3;
  params.global_params.nb_cooperators = c.nb_cooperators;
  params.global_params.max_generations = 7;
  params.input_vars_params.nb_bits_pos = 5;
  params.output_vars_params.nb_bits_pos = 3;
  params.input_vars_params.evaluate_missing(nb_inputs);
  params.output_vars_params.evaluate_missing(c.nb_outputs);
  params.rules_params.pop_size = c.rules_pop;
  params.rules_params.elite_size = 4;
  params.mfs_params.pop_size = c.mfs_pop;
  params.mfs_params.elite_size = 3;
  // A single threshold, even for two outputs: run() spreads it over the outputs for its own
  // driver, while the complete search receives it as it is.
  params.fitness_params.output_vars_defuzz_thresholds = {0.5};
  // The weighted names x2 and x4 need data with at least four inputs; the case that sets this flag
  // is run on five.
  if (c.feature_weights) {
    params.fitness_params.features_weights = {{"x2", 0.5}, {"x4", 0.25}};
    params.global_params.influence_rules_initial_population = true;
  }
  if (c.rmse_weight) params.fitness_params.metrics_weights.rmse = 0.5;
  return params;
}

// Everything a run shows, from the first scoring to the described best system.
struct RunRecord {
  // Kept as bit patterns, so that comparing two records tolerates no rounding difference.
  std::vector<std::vector<std::uint64_t>> fitnesses;  // per generation: rules, then MFs individuals
  std::vector<std::uint64_t> history;
  Genome best_rules, best_mfs;
  std::string described;
  std::string searched;
  std::vector<std::string> log;
};

// Log lines without their time stamps.
std::vector<std::string> linesOf(const LogCapture& capture) {
  std::vector<std::string> lines = capture.lines();
  // A stamp such as 2024-01-02 03:04:05 takes 19 characters, which puts the tab at index 19, a
  // dash at 4 and a colon at 13. Testing the tab first guarantees that the other two indexes
  // exist. Lines of another shape stay whole.
  for (std::string& line : lines) {
    const size_t tab = line.find('\t');
    if (tab == 19 && line[4] == '-' && line[13] == ':') line.erase(0, tab + 1);
  }
  return lines;
}

// threads: the thread counts of the successive generations (the first for the first scoring).
RunRecord run(const DataFrame& data, int nb_outputs, const VantrelParams& params, const std::vector<int>& threads) {
  // The capture is opened before the driver is built and read after the complete search, so the
  // log covers both the stepped run and the search.
  RunRecord record;
  LogCapture capture;
  DataFrame dfin, dfout;
  Vantrel::split_dataset(data, nb_outputs, dfin, dfout);
  // The thresholds are fixed on a copy, which leaves the caller's parameters as they were for the
  // search below.
  VantrelParams run_params = params;
  run_params.fitness_params.fix_output_thresholds(nb_outputs);
  RandomGenerator generator(5);
  Vantrel driver(dfin, dfout, run_params, generator, threads.front());
  const GlobalParams& global = run_params.global_params;
  CoevGeneration generation =
      driver.start(generator, global.influence_rules_initial_population, global.influence_evolving_ratio);
  // Stores one generation as a single row, the left population followed by the right one.
  const auto keep = [&record](const CoevGeneration& g) {
    std::vector<std::uint64_t> all = bitsOf(g.left_gen.fitnesses);
    const std::vector<std::uint64_t> right = bitsOf(g.right_gen.fitnesses);
    all.insert(all.end(), right.begin(), right.end());
    record.fitnesses.push_back(all);
  };
  keep(generation);
  for (int g = 1; g <= global.max_generations; ++g) {
    // With {3, 1, 2} the driver is built with 3 threads, generation 1 uses 1, generation 2 uses 2,
    // generation 3 uses 3 again, and so on. A list of one count keeps that count throughout.
    driver.getEngine().setThreads(threads[static_cast<size_t>(g) % threads.size()]);
    generation = driver.getEngine().next(generation);
    keep(generation);
    record.history.push_back(bitsOf({generation.fitness}).front());
  }
  record.best_rules = driver.getFitnessMethod().getBestLeft();
  record.best_mfs = driver.getFitnessMethod().getBestRight();
  // The best system is rebuilt before it is described, the order that the stepped driver in
  // test_vantrel.cpp also follows.
  driver.getEngine().rebuildBestFuzzySystem();
  record.described = driver.describe(generation.generation_number).to_string();
  // Runs the complete search with the driver's seed, 5, and the last thread count of the list, so
  // for {3, 1, 2} it uses 2 threads.
  record.searched = Vantrel::searchBestFuzzySystem(data, nb_outputs, params, 5, threads.back()).to_string();
  record.log = linesOf(capture);
  return record;
}

}  // namespace

// The run on one thread is the reference for the others. The last list changes the count between
// generations, which would reveal a result that depends on how earlier generations were shared
// out.
TEST(ParallelScoring, EveryThreadCountGivesTheSameRunAndLog) {
  const SearchCase cases[] = {
      {"one output, 2 cooperators", 1, 13, 11, 2, false, false},
      {"two outputs, 3 cooperators, feature weights", 2, 9, 17, 3, true, false},
      {"more cooperators than the elite, rmse weighted", 1, 15, 19, 5, false, true},
  };
  for (const SearchCase& c : cases) {
    const DataFrame data = randomData(150, 5, c.nb_outputs, 3);
    const VantrelParams params = paramsFor(c, 5);
    const RunRecord one = run(data, c.nb_outputs, params, {1});
    // Guards the log comparison below, which would also succeed on two empty logs.
    ASSERT_GT(one.log.size(), 20u) << c.name;
    for (const std::vector<int>& threads : std::vector<std::vector<int>>{{2}, {7}, {3, 1, 2}}) {
      const std::string where = std::string(c.name) + ", " + std::to_string(threads.front()) + " threads" +
                                (threads.size() > 1 ? " changed between generations" : "");
      const RunRecord other = run(data, c.nb_outputs, params, threads);
      EXPECT_EQ(one.fitnesses, other.fitnesses) << where;
      EXPECT_EQ(one.history, other.history) << where;
      EXPECT_EQ(one.best_rules, other.best_rules) << where;
      EXPECT_EQ(one.best_mfs, other.best_mfs) << where;
      EXPECT_EQ(one.described, other.described) << where;
      EXPECT_EQ(one.searched, other.searched) << where;
      EXPECT_EQ(one.log, other.log) << where;
    }
  }
}

// Both ways in, the constructor and the complete search, must refuse counts just outside the range
// 1 to MAX_THREADS.
TEST(ParallelScoring, ThreadCountsOutsideTheRangeAreRefused) {
  const SearchCase c{"", 1, 6, 6, 2, false, false};
  const DataFrame data = randomData(20, 3, 1, 1);
  DataFrame dfin, dfout;
  Vantrel::split_dataset(data, 1, dfin, dfout);
  const VantrelParams params = paramsFor(c, 3);
  RandomGenerator generator(1);
  for (const int threads : {0, -1, MAX_THREADS + 1}) {
    EXPECT_THROW(Vantrel(dfin, dfout, params, generator, threads), std::invalid_argument) << threads;
    EXPECT_THROW(Vantrel::searchBestFuzzySystem(data, 1, params, 1, threads), std::invalid_argument) << threads;
  }
  Vantrel driver(dfin, dfout, params, generator, 3);
  EXPECT_EQ(driver.getEngine().getThreads(), 3);
  // A refused count must leave the previous one in force, hence the second reading of 3.
  EXPECT_THROW(driver.getEngine().setThreads(0), std::invalid_argument);
  EXPECT_EQ(driver.getEngine().getThreads(), 3);
}
