/*
 * Exercises the co-evolution engine on a tiny ten-row data set: when a run stops, how the seed
 * fixes its result, what it logs and describes, and which parameters it refuses. Each test builds
 * a Rig, which owns the data, parameters, generator, fuzzy system and fitness method, and takes an
 * engine from it. Most then pass the generation from start() to run() or next(), and read results
 * back from the engine, the rig's method or captured log text. Engine and rig share the method and
 * its fuzzy system, so scoring through the engine changes what the rig shows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "base/logging.h"
#include "learning/vantrel_engine.h"
#include "learning/vantrel_fitness_method.h"
#include "metrics/fuzzy_system_fitness.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::frameOf;

using testing_support::LogCapture;

int countOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit rather than after the whole match, so
  // overlapping hits count: "aa" is found twice in "aaa".
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

VantrelParams makeParams(int nb_outputs) {
  VantrelParams params;
  params.global_params.nb_rules = 3;
  params.global_params.nb_max_var_per_rule = 2;
  params.global_params.max_generations = 4;
  params.input_vars_params.nb_bits_pos = 3;
  params.output_vars_params.nb_bits_pos = 2;
  // These counts have to agree with the data: kInputs has three columns, and nb_outputs must be
  // the column count of the output frame given to the Rig.
  params.input_vars_params.evaluate_missing(3);
  params.output_vars_params.evaluate_missing(nb_outputs);
  params.rules_params.pop_size = 8;
  params.rules_params.elite_size = 3;
  // Copied once both sizes are set, so the MFs population also gets 8 genomes and 3 elites. A
  // later change to rules_params does not reach mfs_params.
  params.mfs_params = params.rules_params;
  // A single threshold even when nb_outputs is 2; the description test expects it to be repeated
  // for each output.
  params.fitness_params.output_vars_defuzz_thresholds = {0.5};
  return params;
}

const DataFrame kInputs = frameOf({"x1", "x2", "x3"}, {{0, 0.2, 0.4, 0.6, 0.8, 1.0, 0.1, 0.9, 0.3, 0.7},
                                                      {0.5, 0.1, 0.9, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6, 0.0},
                                                      {1.0, 0.8, 0.6, 0.4, 0.2, 0.0, 0.5, 0.3, 0.9, 0.1}});
// y is 1 exactly where x1 is at least 0.6, so conditions on x1 alone can separate the classes. In
// the two-output frame z is 1 - y.
const DataFrame kOutput = frameOf({"y"}, {{0, 0, 0, 1, 1, 1, 0, 1, 0, 1}});
const DataFrame kTwoOutputs = frameOf({"y", "z"}, {{0, 0, 0, 1, 1, 1, 0, 1, 0, 1}, {1, 1, 1, 0, 0, 0, 1, 0, 1, 0}});

// The objects a driver would own around an engine, seeded alike for alike seeds.
struct Rig {
  // Members are initialised in the order they are declared, not in the order of this list, and
  // later ones read earlier ones: system needs outputs, method_params needs params and outputs,
  // and method needs all of these. Keep the declarations in that order when adding a field.
  explicit Rig(const VantrelParams& p, int seed = 1, const DataFrame& dfout = kOutput)
      : params(p),
        outputs(dfout),
        generator(seed),
        system(kInputs.colnames(), outputs.colnames(), 3, 3),
        fitness(params.fitness_params.metrics_weights),
        method_params(checkedParamsCopy(params, outputs.nbcols())),
        method(system, fitness, kInputs, outputs, method_params) {}

  // Built on request rather than in the constructor, so a test can alter params between making the
  // Rig and making the engine. The tests declare the rig before the engine, so the engine is
  // destroyed first.
  std::unique_ptr<VantrelEngine> engine() {
    return std::make_unique<VantrelEngine>(kInputs, outputs, method, params, generator);
  }

  VantrelParams params;
  DataFrame outputs;
  RandomGenerator generator;
  FuzzySystem system;
  FuzzySystemWeightedFitness fitness;
  VantrelParams method_params;  // the method uses its thresholds in place
  VantrelFitnessMethod method;
};

// Limits of 0 and -2 both mean that no generation runs. A max_fitness of 2.0 is not reached, and
// NaN compares false with any fitness, so both of those runs go on to their limit of 3.
TEST(VantrelEngine, StopsAfterMaxGenerationsOrWhenMaxFitnessIsReached) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int max_generations;
    double max_fitness;
    int expected_generations;
  };
  // Fitnesses are never negative here, so a max_fitness of 0 is reached at once.
  const std::vector<Case> cases = {{0, 1.0, 0}, {-2, 1.0, 0}, {3, 2.0, 3}, {3, 0.0, 1}, {3, nan, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_generations);
    SCOPED_TRACE(c.max_fitness);
    Rig rig(makeParams(1));
    auto engine = rig.engine();
    CoevGeneration generation = engine->start(8, 8);
    // run() updates the generation it is given, so the starting state has to be copied before the
    // call.
    const CoevGeneration initial = generation;
    // The initial rules are those of the best pair of the first scoring (rebuilding draws nothing).
    const std::string rules_text =
        "initial rules: " +
        FuzzyRule::describeRules(engine->rebuildBestFuzzySystem().getRules(), true).to_string();
    // Capture begins after start() and the rebuild, so the text searched below comes from run()
    // alone.
    LogCapture log;
    const CoevGeneration result = engine->run(generation, c.max_generations, c.max_fitness);
    EXPECT_EQ(result.generation_number, c.expected_generations);
    // The returned generation and the argument updated in place must agree; with no generation to
    // run, both must still equal the starting state.
    EXPECT_EQ(result, generation);
    if (c.expected_generations == 0) {
      EXPECT_EQ(result, initial);
    }

    const std::string text = log.str();
    // Built with stream formatting, so that 1.0 is expected as "1" and NaN in the form the stream
    // gives it.
    std::ostringstream run_line;
    run_line << "VantrelEngine::run() " << c.max_generations << " generations, max_fit=" << c.max_fitness
             << "\n";
    EXPECT_NE(text.find(run_line.str()), std::string::npos) << text;
    // One fitness entry is expected for each generation run, hence none at all for limits of 0 and
    // -2.
    EXPECT_EQ(countOccurrences(text, ": fitness="), c.expected_generations);
    EXPECT_NE(text.find(rules_text), std::string::npos) << text;
  }
}

TEST(VantrelEngine, AFitnessEqualToMaxFitnessStopsTheRun) {
  // The probe finds out what the first generation scores with seed 2. A second rig with the same
  // seed repeats that score bit for bit, so it can serve as an exact limit: stopping after 1
  // generation of 3 shows that the comparison includes equality.
  Rig probe(makeParams(1), 2);
  auto probe_engine = probe.engine();
  const double first_fitness = probe_engine->next(probe_engine->start(8, 8)).fitness;

  Rig rig(makeParams(1), 2);
  auto engine = rig.engine();
  CoevGeneration generation = engine->start(8, 8);
  EXPECT_EQ(engine->run(generation, 3, first_fitness).generation_number, 1);
}

TEST(VantrelEngine, RunsArePureFunctionsOfTheSeedWithRulesDrawnFirst) {
  Rig first(makeParams(1), 7);
  Rig second(makeParams(1), 7);
  Rig third(makeParams(1), 7);
  auto first_engine = first.engine();
  auto second_engine = second.engine();
  auto third_engine = third.engine();

  const CoevGeneration a = first_engine->run();
  CoevGeneration b;
  {
    LogCapture log;  // logging must not change anything
    b = second_engine->run();
  }
  // run() without arguments takes its limit from max_generations, which makeParams sets to 4.
  EXPECT_EQ(a.generation_number, 4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(first_engine->describeBestFuzzySystem(), second_engine->describeBestFuzzySystem());

  // The rules are drawn before the MFs, in two separate statements, because start(8, 8) must
  // consume the random stream in that order. Calls nested in one argument list would have no fixed
  // order, and swapping them would give other genomes for the same seed.
  const Genomes rules = third_engine->buildRulesGenomes(8);
  const Genomes mfs = third_engine->buildMFsGenomes(8);
  Rig fourth(makeParams(1), 7);
  EXPECT_EQ(fourth.engine()->start(8, 8), third_engine->start(rules, mfs));
}

TEST(VantrelEngine, BuildsRandomGenomesOfTheCodecLengths) {
  Rig rig(makeParams(1));
  auto engine = rig.engine();
  const Genomes rules = engine->buildRulesGenomes(3);
  const Genomes mfs = engine->buildMFsGenomes(2);
  ASSERT_EQ(rules.size(), 3u);
  ASSERT_EQ(mfs.size(), 2u);
  EXPECT_EQ(static_cast<int>(rules[0].size()), rig.method.getCodec().getRulesGenomeLength());
  EXPECT_EQ(static_cast<int>(mfs[1].size()), rig.method.getCodec().getMFsGenomeLength());
  // Successive genomes must come from fresh draws; the fixed seed keeps this inequality from
  // failing by chance.
  EXPECT_NE(rules[0], rules[1]);
  EXPECT_TRUE(engine->buildRulesGenomes(0).empty());
  // A count of zero gives an empty population, but a negative one has to raise an error.
  EXPECT_THROW(engine->buildMFsGenomes(-1), std::length_error);
}

TEST(VantrelEngine, DescribesTheBestSystemWithOneThresholdPerOutput) {
  for (const DataFrame* outputs : {&kOutput, &kTwoOutputs}) {
    SCOPED_TRACE(outputs->nbcols());
    const VantrelParams params = makeParams(outputs->nbcols());
    Rig rig(params, 3, *outputs);
    auto engine = rig.engine();
    CoevGeneration generation = engine->start(8, 8);
    engine->run(generation, 2, 1.0);

    // The system holds the last pair scored until the best pair is applied again.
    const NamedList rebuilt = engine->rebuildBestFuzzySystem().describe();
    ASSERT_TRUE(rig.method.resetFuzzySystem(rig.method.getBestLeft(), rig.method.getBestRight()));
    EXPECT_EQ(rebuilt, rig.system.describe());

    const NamedList description = engine->describeBestFuzzySystem();
    EXPECT_EQ(description.names(),
              (std::vector<std::string>{"fitness", "fitness_metrics_weights", "fuzzy_system", "defuzz_thresholds"}));
    EXPECT_EQ(description.fetch("fitness").scalar().get<double>(), rig.method.getBestFitness());
    EXPECT_EQ(description.fetch("fitness_metrics_weights").children(),
              params.fitness_params.metrics_weights.describe().children());
    EXPECT_EQ(description.fetch("fuzzy_system").children(), rig.system.describe().children());
    const NamedList& thresholds = description.fetch("defuzz_thresholds");
    EXPECT_EQ(thresholds.names(), outputs->colnames());
    // The single 0.5 from makeParams must appear under each output name: once for y alone, twice
    // for y and z.
    for (const NamedList& threshold : thresholds.children()) EXPECT_EQ(threshold.scalar().get<double>(), 0.5);
  }
}

TEST(VantrelEngine, WithoutCooperatorsThereIsNoBestSystemToRebuild) {
  VantrelParams params = makeParams(1);
  // With no cooperators no genome pair gets scored, so the run completes but leaves no best pair
  // behind.
  params.global_params.nb_cooperators = 0;
  Rig rig(params);
  auto engine = rig.engine();
  CoevGeneration generation = engine->start(8, 8);
  EXPECT_NO_THROW(engine->run(generation, 2, 1.0));
  EXPECT_FALSE(rig.method.hasBestPair());
  // Both calls depend on a best pair, so both must refuse with the same message. An exception of
  // another type would pass the handler below and fail the test.
  for (const auto& call : {std::function<void()>([&] { engine->rebuildBestFuzzySystem(); }),
                           std::function<void()>([&] { engine->describeBestFuzzySystem(); })}) {
    try {
      call();
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("no genome pair has been scored"), std::string::npos) << e.what();
    }
  }
}

TEST(VantrelEngine, RefusesParametersItCannotRunWith) {
  struct Case {
    const char* label;
    std::function<void(VantrelParams&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no nb_rules", [](VantrelParams& p) { p.global_params.nb_rules = MISSING_DATA_INT; },
       "ERROR: some parameters in params are missing!"},
      {"no MFs population size", [](VantrelParams& p) { p.mfs_params.pop_size = MISSING_DATA_INT; },
       "ERROR: some parameters in params are missing!"},
      {"elite larger than population", [](VantrelParams& p) { p.rules_params.elite_size = 9; },
       "rules_params.elite_size"},
      {"two thresholds for one output",
       [](VantrelParams& p) { p.fitness_params.output_vars_defuzz_thresholds = {0.4, 0.6}; },
       "holds 2 thresholds for 1 output variables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig(makeParams(1));
    // The change comes after the Rig has built its method from a valid checked copy, so the
    // refusal has to come from the engine's constructor. An elite of 9, for example, exceeds the
    // population of 8.
    c.change(rig.params);
    try {
      rig.engine();
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(VantrelEngine, PrintsItsParametersAndCodecs) {
  Rig rig(makeParams(1));
  auto engine = rig.engine();
  std::ostringstream expected;
  expected << "Vantrel:\n" << std::string(56, '-') << "\n# PARAMS\n" << engine->getParams() << "\n"
           << "# Rules Codec " << rig.method.getCodec().getRulesCodec() << "\n"
           << "# MFs Codec " << rig.method.getCodec().getMFsCodec() << "\n";
  std::ostringstream printed;
  printed << *engine;
  EXPECT_EQ(printed.str(), expected.str());
  // The expected text above uses the same printing operators as the engine, so a codec that
  // printed nothing would still match it. This literal checks that real content appears, with the
  // 3 rules set in makeParams.
  EXPECT_NE(printed.str().find("# Rules Codec RulesCodec: [nb_rules=3, "), std::string::npos);
}

}  // namespace
