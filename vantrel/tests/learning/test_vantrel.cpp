/*
 * Runs the learner from data and parameters to a described fuzzy system, and checks that
 * searching, stepping, evaluating and predicting agree with one another. Most tests start from one
 * small parameter list, complete it for the number of columns, change what they need and run a
 * search with a fixed seed. Others split the data and drive the steps themselves: construct,
 * start, advance the engine, rebuild the best system, describe it. Exact equality is expected
 * because a run depends on its data, parameters and seed alone. A fixture covers the biasing of
 * the first rules by counting random draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/logging.h"
#include "base/named_list.h"
#include "codec/vantrel_codec.h"
#include "learning/vantrel.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"
#include "test_support.h"

#ifndef VANTREL_TEST_DATA_DIR
// This fallback is a relative path, so without a definition from the build the tests must start in
// the directory that contains vantrel.
#define VANTREL_TEST_DATA_DIR "vantrel/tests/data"
#endif

using namespace vantrel;

namespace {

const std::string kDataDir = VANTREL_TEST_DATA_DIR;

using testing_support::frameOf;
using testing_support::LogCapture;
using testing_support::messageOf;
using testing_support::uniqueTempPath;

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// 30 rows: inputs x1, x2, x3 in [0, 1] and y = 1 exactly when x1 + x2 > 1 (x3 is noise).
DataFrame smallData() { return DataFrame::load(kDataDir + "/vantrel_small.csv", false); }

// The parameter list as a user gives it; the bit widths of indices are derived from the data.
NamedList paramsList() {
  NamedList global;
  global.add("nb_rules", 3);
  global.add("nb_max_var_per_rule", 2);
  global.add("max_generations", 6);
  NamedList inputs;
  inputs.add("nb_bits_pos", 3);
  NamedList outputs;
  outputs.add("nb_bits_pos", 2);
  // One population list serves both the rules and the membership functions: 12 genomes, of which 3
  // are elite.
  NamedList population;
  population.add("pop_size", 12);
  population.add("elite_size", 3);
  NamedList fitness;
  fitness.add("output_vars_defuzz_thresholds", 0.5);
  NamedList list;
  list.add("global_params", global);
  list.add("input_vars_params", inputs);
  list.add("output_vars_params", outputs);
  list.add("rules_params", population);
  list.add("mfs_params", population);
  list.add("fitness_params", fitness);
  return list;
}

// Works on its own copy, so the caller's parameters stay incomplete. The counts must be those of
// the data the parameters will be used with.
VantrelParams completed(VantrelParams params, int nb_inputs, int nb_outputs) {
  params.input_vars_params.evaluate_missing(nb_inputs);
  params.output_vars_params.evaluate_missing(nb_outputs);
  return params;
}

// The defaults fit smallData(), with three inputs and one output. Each call builds a fresh set
// that a test can change freely.
VantrelParams searchParams(int nb_inputs = 3, int nb_outputs = 1) {
  return completed(VantrelParams(paramsList()), nb_inputs, nb_outputs);
}

// Feature weights select the other fitness method and, with influence, bias the first rules.
VantrelParams influencedParams() {
  // x2 is left without a weight, and the noise column x3 gets half the weight of x1.
  VantrelParams params = searchParams();
  params.fitness_params.features_weights = {{"x1", 0.5}, {"x3", 0.25}};
  params.global_params.influence_rules_initial_population = true;
  return params;
}

// An evaluation runs no generations and reports none, so this entry is dropped from a search's fit
// before the two are compared. The other children keep their order and names.
NamedList withoutGenerations(const NamedList& fit) {
  NamedList copy;
  for (const NamedList& child : fit.children()) {
    if (child.name() != "generations") copy.add(child.name(), child);
  }
  return copy;
}

TEST(Vantrel, SplitsTheLastColumnsOffAsOutputs) {
  // frameOf takes columns, so this is a frame of two rows and three columns.
  DataFrame data = frameOf({"a", "b", "c"}, {{1, 2}, {3, 4}, {5, 6}});
  data.rownames({"r1", "r2"});
  struct Case {
    int nb_out_vars;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    const char* error;
  };
  const std::vector<Case> cases = {
      {1, {"a", "b"}, {"c"}, nullptr},
      {2, {"a"}, {"b", "c"}, nullptr},
      {0, {}, {}, "nb_out_vars must be >= 1 !!"},
      {-1, {}, {}, "nb_out_vars must be >= 1 !!"},
      {3, {}, {}, "bad column index -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nb_out_vars);
    DataFrame dfin;
    DataFrame dfout;
    // The frames are not looked at after a refusal. Asking for 3 outputs out of 3 columns leaves
    // no input, which shows up as the column index -1.
    if (c.error != nullptr) {
      EXPECT_TRUE(contains(messageOf([&] { Vantrel::split_dataset(data, c.nb_out_vars, dfin, dfout); }), c.error));
      continue;
    }
    Vantrel::split_dataset(data, c.nb_out_vars, dfin, dfout);
    EXPECT_EQ(dfin.colnames(), c.inputs);
    EXPECT_EQ(dfout.colnames(), c.outputs);
    EXPECT_EQ(dfin.rownames(), data.rownames());
    // The first output column sits at 3 minus the number of outputs: with 2 outputs that is index
    // 1, column b.
    EXPECT_EQ(dfout.column(0), data.column(3 - c.nb_out_vars));
  }
}

// Pins whole search results, so that any change of draw order or arithmetic shows. After a
// deliberate change, rerun with VANTREL_UPDATE_GOLDEN=1 to rewrite the file, and review the diff.
TEST(Vantrel, SearchResultsMatchTheGoldenFile) {
  const DataFrame data = smallData();
  NamedList results;
  // Both searches share one seed, so their entries differ through the feature weights and the
  // influence alone.
  results.add("plain", Vantrel::searchBestFuzzySystem(data, 1, searchParams(), 2024));
  results.add("feature_weights", Vantrel::searchBestFuzzySystem(data, 1, influencedParams(), 2024));
  const std::string text = results.to_string();

  const std::string path = kDataDir + "/vantrel_search_golden.txt";
  const char* update = std::getenv("VANTREL_UPDATE_GOLDEN");
  // Just the value 1 rewrites the file. The test then reports itself as skipped, so a rewriting
  // run is not mistaken for a passing comparison.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path) << text;
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path);
  // Stops here with the path when the file cannot be opened, instead of showing a long difference
  // against an empty text.
  ASSERT_TRUE(in.good()) << "missing " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

TEST(Vantrel, SearchIsAPureFunctionOfDataParametersAndSeed) {
  const DataFrame data = smallData();
  for (const VantrelParams& params : {searchParams(), influencedParams()}) {
    // The same search is run outside and inside a log capture. Equal results show that capturing
    // the log neither uses random draws nor changes the arithmetic.
    const NamedList silent = Vantrel::searchBestFuzzySystem(data, 1, params, 11);
    NamedList verbose;
    std::string log_text;
    {
      LogCapture log;
      verbose = Vantrel::searchBestFuzzySystem(data, 1, params, 11);
      log_text = log.str();
    }
    EXPECT_EQ(silent, verbose);
    // A different seed must change the result; otherwise the equality above could hold for a
    // search that ignores its seed.
    EXPECT_NE(silent, Vantrel::searchBestFuzzySystem(data, 1, params, 12));
    EXPECT_EQ(silent.names(), (std::vector<std::string>{"fit", "fuzzy_system", "params"}));
    EXPECT_EQ(silent.fetch("fit").names(), (std::vector<std::string>{"fitness", "metrics", "generations"}));
    // 6 is the max_generations of paramsList(), so these runs go the full length.
    EXPECT_EQ(silent.fetch("fit").fetch("generations").scalar().get<int>(), 6);
    // The parameters survive the round trip through the description. With one output the single
    // threshold needs no replication, so they come back equal to what was passed in.
    EXPECT_EQ(VantrelParams(silent.fetch("params")), params);
    EXPECT_TRUE(contains(log_text, "Vantrel::searchBestFuzzySystem()...\n"));
    EXPECT_TRUE(contains(log_text, "Exiting Vantrel::searchBestFuzzySystem()\n"));
  }
}

TEST(Vantrel, EvalOfASearchResultReproducesItsFit) {
  const DataFrame data = smallData();
  for (const VantrelParams& params : {searchParams(), influencedParams()}) {
    const NamedList result = Vantrel::searchBestFuzzySystem(data, 1, params, 5);
    ASSERT_FALSE(result.empty());
    // The system is loaded from the list in memory, not from its text, so no digits are lost and
    // the reports can be compared exactly.
    const FuzzySystem system = FuzzySystem::load(result.fetch("fuzzy_system"));
    const NamedList report = Vantrel::eval(data, system, VantrelParams(result.fetch("params")));
    EXPECT_EQ(report.names(), (std::vector<std::string>{"fitness", "metrics"}));
    EXPECT_EQ(report, withoutGenerations(result.fetch("fit")));
    EXPECT_GT(report.fetch("fitness").scalar().get<double>(), 0.0);
  }
}

TEST(Vantrel, ThresholdsAreOnePerOutputOrASingleOneForAll) {
  // Three inputs and three outputs; the outputs are y, 1 - y and y again.
  const DataFrame small = smallData();
  // Column 3 of the small data is y, whose values are 0 or 1, so 1 - y swaps the two classes.
  std::vector<double> flipped;
  for (double y : small.column(3)) flipped.push_back(1 - y);
  const DataFrame data = frameOf({"x1", "x2", "x3", "y", "not_y", "y_again"},
                                 {small.column(0), small.column(1), small.column(2), small.column(3), flipped,
                                  small.column(3)});

  VantrelParams params = searchParams(3, 3);
  // One generation is enough, since the test is about thresholds and not about the quality of the
  // system.
  params.global_params.max_generations = 1;
  const NamedList result = Vantrel::searchBestFuzzySystem(data, 3, params, 3);
  ASSERT_FALSE(result.empty());
  // The described parameters hold the replicated list: one 0.5 given for three outputs comes back
  // as three.
  EXPECT_EQ(VantrelParams(result.fetch("params")).fitness_params.output_vars_defuzz_thresholds,
            (std::vector<double>{0.5, 0.5, 0.5}));

  // eval replicates a single threshold as the search does.
  const FuzzySystem system = FuzzySystem::load(result.fetch("fuzzy_system"));
  // params still holds the single threshold here, so eval has to replicate it to reach the fit of
  // the search.
  EXPECT_EQ(Vantrel::eval(data, system, params), withoutGenerations(result.fetch("fit")));

  // Two thresholds for three outputs are neither one for all nor one each. The search and the
  // evaluation must refuse them with the same message.
  params.fitness_params.output_vars_defuzz_thresholds = {0.3, 0.6};
  const std::string message = "holds 2 thresholds for 3 output variables";
  EXPECT_TRUE(contains(messageOf([&] { Vantrel::searchBestFuzzySystem(data, 3, params, 3); }), message));
  EXPECT_TRUE(contains(messageOf([&] { Vantrel::eval(data, system, params); }), message));
}

// A search of k generations that cannot reach max_fitness is the same run as a driver started
// and stepped k times, as the stepwise learner does; with k = 0 it is the best of the first scoring.
TEST(Vantrel, SearchEqualsAStartedDriverSteppedAsManyGenerations) {
  const DataFrame data = smallData();
  DataFrame dfin;
  DataFrame dfout;
  Vantrel::split_dataset(data, 1, dfin, dfout);
  for (int k : {0, 3}) {
    SCOPED_TRACE(k);
    for (const VantrelParams& base : {searchParams(), influencedParams()}) {
      VantrelParams params = base;
      params.global_params.max_generations = k;
      // Set out of reach, so that the search cannot stop early and its generation count is exactly
      // k.
      params.global_params.max_fitness = 2.0;
      const NamedList result = Vantrel::searchBestFuzzySystem(data, 1, params, 8);
      EXPECT_EQ(result.fetch("fit").fetch("generations").scalar().get<int>(), k);

      // Takes the seed of the search above. The same generator goes to the constructor and then to
      // start, so the draws come in one sequence; another order of calls could give another first
      // generation.
      RandomGenerator generator(8);
      Vantrel driver(dfin, dfout, params, generator);
      CoevGeneration generation = driver.start(generator, params.global_params.influence_rules_initial_population,
                                               params.global_params.influence_evolving_ratio);
      EXPECT_EQ(generation.generation_number, 0);
      for (int i = 0; i < k; ++i) generation = driver.getEngine().next(generation);
      // Done once after the last step and before describe. For k = 0 the loop does nothing, and
      // the best pair of the first scoring is what gets rebuilt.
      driver.getEngine().rebuildBestFuzzySystem();
      EXPECT_EQ(result, driver.describe(generation.generation_number));
    }
  }
}

TEST(Vantrel, SearchWithoutAPositiveFitnessReturnsAnEmptyList) {
  const DataFrame data = smallData();
  struct Case {
    const char* label;
    std::function<void(VantrelParams&)> change;
  };
  const std::vector<Case> cases = {
      // No target reaches the threshold: sensitivity is 0 for every pair, the only weight.
      {"every pair scores 0",
       [](VantrelParams& p) {
         p.fitness_params.output_vars_defuzz_thresholds = {2.0};
         // Specificity could still reward pairs that stay below the threshold, so its weight is
         // removed to keep the score at 0.
         p.fitness_params.metrics_weights.specificity = 0;
       }},
      {"no pair is scored", [](VantrelParams& p) { p.global_params.nb_cooperators = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VantrelParams params = searchParams();
    params.global_params.max_generations = 2;
    c.change(params);
    LogCapture log;
    // Finding nothing is reported by an empty list and a log line, not by an exception, so callers
    // have to test for empty() before they fetch entries.
    EXPECT_TRUE(Vantrel::searchBestFuzzySystem(data, 1, params, 1).empty());
    EXPECT_TRUE(contains(log.str(), "Vantrel::searchBestFuzzySystem(): No Fuzzy system found!!!\n"));
  }
}

TEST(Vantrel, MandatoryFeatureIsUsedByTheLearntSystem) {
  VantrelParams params = searchParams();
  // Because x3 says nothing about y, its weight is what gives the search a reason to use it.
  params.fitness_params.features_weights = {{"x3", 1.0}};  // x3 is noise
  const NamedList result = Vantrel::searchBestFuzzySystem(smallData(), 1, params, 4);
  ASSERT_FALSE(result.empty());
  bool uses_x3 = false;
  for (const NamedList& rule : result.fetch("fuzzy_system").fetch("rules").children()) {
    // One condition on x3 in any rule is enough; the flag stays set once it has been found.
    for (const NamedList& condition : rule.fetch("antecedents").children()) uses_x3 |= condition.name() == "x3";
  }
  EXPECT_TRUE(uses_x3);
}

// Holds the small data split into inputs and output. GoogleTest constructs the fixture anew for
// each test, so the frames are not shared between tests.
class InfluenceTest : public ::testing::Test {
 protected:
  InfluenceTest() { Vantrel::split_dataset(smallData(), 1, dfin, dfout); }

  // Fills n genomes of the codec's length with random bits. It has a generator of its own, so
  // preparing the genomes does not advance the one whose draws a test counts.
  Genomes randomRules(VantrelCodec& codec, int n, int seed) const {
    RandomGenerator generator(seed);
    Genomes genomes(static_cast<size_t>(n), Genome(static_cast<size_t>(codec.getRulesGenomeLength())));
    for (Genome& genome : genomes) BitArrayUtils::randomize(genome, generator);
    return genomes;
  }

  // The variable codes of every input-condition slot of a genome.
  static std::vector<int> variablesOf(VantrelCodec& codec, const Genome& genome) {
    // decode fills the input conditions, the output conditions and the defaults together; just the
    // first are used here.
    std::vector<std::vector<ConditionIndex>> in;
    std::vector<std::vector<ConditionIndex>> out;
    std::vector<int> defaults;
    codec.decode(genome, in, out, defaults);
    std::vector<int> vars;
    for (const auto& rule : in) {
      for (const ConditionIndex& condition : rule) vars.push_back(condition.var_idx);
    }
    return vars;
  }

  DataFrame dfin;
  DataFrame dfout;
};

TEST_F(InfluenceTest, EachWeightedVariableCostsOneDrawPerGenomePlusTwoPerRewrite) {
  const VantrelParams params = searchParams();
  VantrelCodec codec(dfin, dfout, params);
  const Genomes initial = randomRules(codec, 10, 1);
  struct Case {
    const char* label;
    std::vector<double> weights;
    double evolving_ratio;
    // For ten genomes, two weighted variables without a rewrite cost 2 x 10 = 20 draws. One
    // variable that is rewritten every time costs 1 + 2 = 3 draws per genome, so 30.
    int expected_draws;
    bool x2_everywhere;
  };
  const std::vector<Case> cases = {
      {"no weights", {}, 0.8, 0, false},
      {"zero weights", {0, 0, 0}, 0.8, 0, false},
      {"two weighted variables, no rewrite", {0.5, 0, 0.25}, 0.0, 20, false},
      {"a certain rewrite in every genome", {0, 1, 0}, 1.0, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from the same genomes, and initial stays untouched for the comparison
    // below.
    Genomes genomes = initial;
    RandomGenerator generator(99);
    std::string log_text;
    {
      LogCapture log;
      Vantrel::influence_rules_genomes(genomes, c.weights, codec, generator, c.evolving_ratio);
      log_text = log.str();
    }
    // A twin with the same seed is advanced by the expected number of draws. If the next values of
    // both generators agree, the call used that many draws; one more or one fewer would put them
    // out of step.
    RandomGenerator twin(99);
    for (int i = 0; i < c.expected_draws; ++i) twin.random();
    EXPECT_EQ(generator(), twin());
    if (!c.x2_everywhere) {
      EXPECT_EQ(genomes, initial);
      continue;
    }
    for (const Genome& genome : genomes) {
      const std::vector<int> vars = variablesOf(codec, genome);
      // Variable codes count from 0, so 1 stands for x2, the variable with weight 1.
      EXPECT_NE(std::find(vars.begin(), vars.end(), 1), vars.end());
    }
    EXPECT_TRUE(contains(log_text, "features_weights={0, 1, 0}\n"));
    EXPECT_TRUE(contains(log_text, "Vantrel::influence_rules_genomes(): setting var_idx=1 to ant_idx "));
    // Genome 9 is the last of the ten, so the rewriting reached the end of the population.
    EXPECT_TRUE(contains(log_text, " of genome 9\n"));
  }
}

TEST_F(InfluenceTest, RulesWithoutConditionSlotsAreLeftAlone) {
  VantrelParams params = searchParams();
  // With no variables per rule there is no condition slot to write into. Weights of 1 and a ratio
  // of 1.0 would otherwise force a rewrite in every genome.
  params.global_params.nb_max_var_per_rule = 0;
  VantrelCodec codec(dfin, dfout, params);
  ASSERT_EQ(codec.getRulesCodec().in_nb_conditions, 0);
  const Genomes initial = randomRules(codec, 4, 2);
  Genomes genomes = initial;
  RandomGenerator generator(5);
  Vantrel::influence_rules_genomes(genomes, {1, 1, 1}, codec, generator, 1.0);
  EXPECT_EQ(genomes, initial);
  RandomGenerator twin(5);
  // The twin is fresh, so equal next values mean that the call drew nothing at all.
  EXPECT_EQ(generator(), twin());
}

// Influence without weights must behave like no influence. Each driver has a separate generator
// with the same seed, so a single extra draw in the influenced start would separate the two first
// generations.
TEST_F(InfluenceTest, StartWithInfluenceButNoFeatureWeightsKeepsTheDrawnRules) {
  const VantrelParams params = searchParams();
  RandomGenerator plain_generator(6);
  Vantrel plain(dfin, dfout, params, plain_generator);
  RandomGenerator influenced_generator(6);
  Vantrel influenced(dfin, dfout, params, influenced_generator);

  std::string log_text;
  CoevGeneration first;
  {
    LogCapture log;
    first = influenced.start(influenced_generator, true, 0.8);
    log_text = log.str();
  }
  EXPECT_EQ(first, plain.start(plain_generator, false, 0.8));
  EXPECT_TRUE(contains(log_text, "Vantrel::start(): influence=1, evolving_ratio=0.8\n"));
  // Without feature weights the influence step sees one zero per input, the case shown above to
  // cost no draws.
  EXPECT_TRUE(contains(log_text, "features_weights={0, 0, 0}\n"));
}

TEST(Vantrel, RefusesParametersBeforeBuildingAnything) {
  DataFrame data = smallData();
  // Column 1 is x2, and all 30 rows become missing. The first three cases must still report their
  // parameter, which shows that parameters are checked before the data; the complete one gets past
  // that check and fails on the column.
  data.fillCol(1, std::vector<double>(30, MISSING_DATA_DOUBLE));  // the codec could not be built
  DataFrame dfin;
  DataFrame dfout;
  Vantrel::split_dataset(data, 1, dfin, dfout);
  struct Case {
    const char* label;
    std::function<void(VantrelParams&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no position bits", [](VantrelParams& p) { p.output_vars_params.nb_bits_pos = MISSING_DATA_INT; },
       "ERROR: some parameters in params are missing!"},
      {"no sets", [](VantrelParams& p) { p.input_vars_params.nb_sets = MISSING_DATA_INT; },
       "ERROR: some parameters in params are missing!"},
      {"no sets at all", [](VantrelParams& p) { p.input_vars_params.nb_sets = 0; }, "input_vars_params.nb_sets"},
      {"complete", [](VantrelParams&) {}, "empty or all missing data in Discretizer()!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VantrelParams params = searchParams();
    c.change(params);
    RandomGenerator generator(1);
    const std::string error = messageOf([&] { Vantrel driver(dfin, dfout, params, generator); });
    EXPECT_TRUE(contains(error, c.message)) << error;
  }
}

TEST(Vantrel, PredictsAndEvaluatesFromDescriptionsAndFiles) {
  const DataFrame data = smallData();
  const NamedList result = Vantrel::searchBestFuzzySystem(data, 1, searchParams(), 9);
  ASSERT_FALSE(result.empty());
  const std::string path = (uniqueTempPath("vantrel_test_search_result") += ".txt").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read back.
  std::ofstream(path) << result.to_string();

  // The file holds the text form, whose reals have six decimals.
  const NamedList from_file = Vantrel::loadFuzzyFile(path);
  // Compared with the parsed text and not with result itself, whose reals may hold more digits
  // than the file.
  EXPECT_EQ(from_file, NamedList::parse(result.to_string()));
  const DataFrame predicted = Vantrel::loadAndPredict(data, path);
  EXPECT_EQ(predicted.colnames(), std::vector<std::string>{"y"});
  // Predicting from the path and from the list already loaded must give the same column.
  EXPECT_EQ(predicted.column(0), Vantrel::loadAndPredict(data, from_file).column(0));

  std::ostringstream saved;
  Vantrel::evalAndSave(data, path, saved);
  // The system and the parameters both come from the file's list, so this evaluation starts from
  // the same rounded numbers as evalAndSave.
  const FuzzySystem system = FuzzySystem::load(from_file.fetch("fuzzy_system"));
  EXPECT_EQ(saved.str(), Vantrel::eval(data, system, VantrelParams(from_file.fetch("params"))).to_string());
  std::filesystem::remove(path);

  // A list with parameters but no system must fail with an error that names the absent entry.
  NamedList no_system;
  no_system.add("params", result.fetch("params"));
  EXPECT_TRUE(contains(messageOf([&] { Vantrel::loadAndPredict(data, no_system); }),
                       "name not found in list: fuzzy_system"));
}

TEST(Vantrel, PrintsLikeItsEngine) {
  DataFrame dfin;
  DataFrame dfout;
  Vantrel::split_dataset(smallData(), 1, dfin, dfout);
  RandomGenerator generator(1);
  Vantrel driver(dfin, dfout, searchParams(), generator);
  std::ostringstream of_driver;
  of_driver << driver;
  std::ostringstream of_engine;
  of_engine << driver.getEngine();
  // Compares the driver's printed text with its engine's own, then looks for the codec line to
  // make sure that the text really describes three inputs.
  EXPECT_EQ(of_driver.str(), of_engine.str());
  EXPECT_TRUE(contains(of_driver.str(), "# MFs Codec DiscretizedFuzzySystemSetPositionsCodec: [getNbInputVars=3"));
}

}  // namespace
