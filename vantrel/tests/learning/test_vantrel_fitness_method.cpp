/*
 * Scores pairs of genomes, one for rules and one for membership functions, against a small
 * eight-row data set and checks the resulting fitness. A fitness method decodes a pair into the
 * fixture's fuzzy system, predicts with it, and passes the metrics to the fixture's counting
 * fitness. That system is shared: the tests also predict with it or alter it directly, and the
 * method sees the change. Calls without genomes, such as fitMetrics and fitnessImpl, work on the
 * pair loaded last, so a pair has to be loaded first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "codec/vantrel_codec.h"
#include "learning/vantrel_fitness_method.h"
#include "metrics/fuzzy_system_fitness.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::frameOf;

using Conditions = std::vector<std::vector<ConditionIndex>>;

// Two inputs of 3 sets (3 position bits), one output of 3 sets (2 position bits), 2 rule slots of
// 2 conditions. Variable codes have 2 bits, so code 3 names no variable and is dropped on decoding.
VantrelParams makeParams() {
  VantrelParams params;
  params.global_params.nb_rules = 2;
  params.global_params.nb_max_var_per_rule = 2;
  params.input_vars_params.nb_bits_pos = 3;
  params.output_vars_params.nb_bits_pos = 2;
  params.input_vars_params.evaluate_missing(2);
  params.output_vars_params.evaluate_missing(1);
  params.rules_params.pop_size = 6;
  params.rules_params.elite_size = 2;
  // Copies the population settings, so it has to follow the two assignments to rules_params.
  params.mfs_params = params.rules_params;
  params.fitness_params.output_vars_defuzz_thresholds = {0.5};
  return params;
}

// Inputs are numbered 0 and 1, so 3 stays free as "no variable". With four inputs it would name a
// real one, and the padded conditions below would become valid.
constexpr int kNoVar = 3;

// Counts the metrics it is asked to turn into a fitness.
class CountingFitness : public FuzzySystemWeightedFitness {
 public:
  // The expected scores further down rely on these default weights: 1.0 for sensitivity and 0.8
  // for specificity, 1.8 in total.
  CountingFitness() : FuzzySystemWeightedFitness(FitnessParams::defaultMetricsWeights()) {}
  double fitness(const FuzzySystemMetrics& metrics, double extra_numerator,
                 double extra_denominator) const override {
    // Counts, then delegates, so the scores are those of the base class.
    ++calls;
    return FuzzySystemWeightedFitness::fitness(metrics, extra_numerator, extra_denominator);
  }
  // Mutable because the overridden fitness is const.
  mutable int calls = 0;
};

// GoogleTest builds a new fixture for each test, so a changed system or call count does not reach
// the next one. The system is initialised from the column names of both frames and must stay
// declared after them.
class VantrelFitnessMethodTest : public ::testing::Test {
 protected:
  // y is high exactly when x1 is; x2 runs the other way.
  const DataFrame dfin = frameOf({"x1", "x2"}, {{0, 0.2, 0.4, 0.6, 0.8, 1.0, 0.1, 0.9},
                                                {1.0, 0.8, 0.6, 0.4, 0.2, 0.0, 0.5, 0.3}});
  const DataFrame dfout = frameOf({"y"}, {{0, 0, 0, 1, 1, 1, 0, 1}});
  FuzzySystem system{dfin.colnames(), dfout.colnames(), 3, 3};
  CountingFitness fitness;

  // Each rule concludes y IS set 2; missing condition slots and rule slots name no variable.
  static Genome rulesGenome(VantrelCodec& codec, const Conditions& antecedents) {
    Conditions in;
    Conditions out;
    for (int r = 0; r < 2; ++r) {
      std::vector<ConditionIndex> rule =
          r < static_cast<int>(antecedents.size()) ? antecedents[static_cast<size_t>(r)]
                                                   : std::vector<ConditionIndex>{};
      // Pads a short rule: {{(0, 2)}} becomes (0, 2), (3, 0) in the first slot and (3, 0), (3, 0)
      // in the second. The set number in a padded condition has no effect, as its variable is
      // dropped.
      rule.resize(2, ConditionIndex(kNoVar, 0));
      in.push_back(rule);
      out.push_back({ConditionIndex(0, 2)});
    }
    Genome genome;
    codec.encode(in, out, {0}, genome);
    return genome;
  }

  // Inputs at 0, 3/7 and 1; the output at 0, 1/3 and 1: all on the discretizer grids.
  static Genome mfsGenome(VantrelCodec& codec) {
    // Three position bits give 8 grid points, k/7, so 3/7 is point 3; the output's two bits give 4
    // points, k/3, so 1/3 is point 1.
    Matrix<double> in(2, 3);
    in[0] = {0, 3.0 / 7, 1};
    in[1] = {0, 3.0 / 7, 1};
    Matrix<double> out(1, 3);
    out[0] = {0, 1.0 / 3, 1};
    return codec.encode(in, out);
  }
};

TEST_F(VantrelFitnessMethodTest, PairWithoutValidRuleScoresZeroWithoutScoringMetrics) {
  const VantrelParams params = makeParams();
  VantrelFitnessMethod method(system, fitness, dfin, dfout, params);
  VantrelCodec& codec = method.getCodec();
  const Genome rules = rulesGenome(codec, {{ConditionIndex(kNoVar, 1)}, {ConditionIndex(kNoVar, 2)}});
  const int length = codec.getMFsGenomeLength();
  // All bits clear, all bits set and an ordinary genome: the zero must come from the rules alone,
  // whatever the membership functions are.
  for (const Genome& mfs : {Genome(static_cast<size_t>(length), false),
                            Genome(static_cast<size_t>(length), true), mfsGenome(codec)}) {
    EXPECT_FALSE(method.resetFuzzySystem(rules, mfs));
    EXPECT_EQ(method.fitnessImpl(rules, mfs), 0.0);
    EXPECT_EQ(method.fitness(rules, mfs), 0.0);
  }
  EXPECT_EQ(fitness.calls, 0);
  EXPECT_EQ(method.getBestFitness(), 0.0);  // a zero pair is still the best pair seen
  EXPECT_TRUE(method.hasBestPair());
}

TEST_F(VantrelFitnessMethodTest, FeatureWeightsRewardUsedVariablesAndRequireMandatoryOnes) {
  // x1 in its highest set, or x2 in its lowest: either condition goes with a high y, so both rules
  // can score above zero.
  const Conditions uses_x1 = {{ConditionIndex(0, 2)}};
  const Conditions uses_x2 = {{ConditionIndex(1, 0)}};
  // The numerator extra is the sum of the weights of the used variables, the denominator extra the
  // sum of all weights. With zero set, a mandatory variable is unused and the extras are not
  // looked at.
  struct Case {
    const char* label;
    std::map<std::string, double> weights;
    Conditions rules;
    bool zero;
    double extra_numerator;
    double extra_denominator;
    const char* description;
  };
  const std::vector<Case> cases = {
      {"plain, x1 only", {}, uses_x1, false, 0, 0, "VantrelFitnessMethod"},
      {"plain, x2 only", {}, uses_x2, false, 0, 0, "VantrelFitnessMethod"},
      {"x1 mandatory but unused", {{"x1", 1.0}}, uses_x2, true, 0, 0,
       "VantrelFeaturesWeightsFitnessMethod"},
      {"x1 mandatory and used", {{"x1", 1.0}}, uses_x1, false, 1.0, 1.0,
       "VantrelFeaturesWeightsFitnessMethod"},
      {"x1 at 0.999 is not mandatory", {{"x1", 0.999}}, uses_x2, false, 0, 0.999,
       "VantrelFeaturesWeightsFitnessMethod"},
      {"only the used weight goes above the line", {{"x1", 0.5}, {"x2", 0.25}}, uses_x1, false, 0.5,
       0.75, "VantrelFeaturesWeightsFitnessMethod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VantrelParams params = makeParams();
    params.fitness_params.features_weights = c.weights;
    std::unique_ptr<VantrelFitnessMethod> method;
    // Held through the base pointer, so the calls below also check that the weighted variant
    // overrides what it must.
    if (c.weights.empty()) {
      method = std::make_unique<VantrelFitnessMethod>(system, fitness, dfin, dfout, params);
    } else {
      method = std::make_unique<VantrelFeaturesWeightsFitnessMethod>(system, fitness, dfin, dfout, params);
    }
    EXPECT_EQ(method->description(), c.description);
    VantrelCodec& codec = method->getCodec();
    const Genome rules = rulesGenome(codec, c.rules);
    const Genome mfs = mfsGenome(codec);
    // Loads the pair into the system; the argument-free calls below score that same pair.
    const double score = method->fitness(rules, mfs);
    // From the full metrics, with or without cached memberships: the fitness an evaluation reports.
    EXPECT_EQ(method->fitnessOf(method->fitMetrics()), score);
    // Scores with and without the cache must be exactly equal, not just close. The cache is
    // switched back on before the zero cases leave the loop.
    method->setMembershipCache(false);
    EXPECT_EQ(method->fitnessImpl(), score);
    method->setMembershipCache(true);
    if (c.zero) {
      EXPECT_EQ(score, 0.0);
      continue;
    }
    const FuzzySystemMetrics m = method->fitMetrics();
    const double numerator = 1.0 * m.sensitivity + 0.8 * m.specificity;
    // With a numerator of 0 the plain cases would expect 0 and could not be told from a refused
    // pair.
    ASSERT_GT(numerator, 0.0);
    // For weights 0.5 and 0.25 with only x1 used, perfect metrics would give (1.8 + 0.5) / (1.8 +
    // 0.75), about 0.902.
    EXPECT_DOUBLE_EQ(score, (numerator + c.extra_numerator) / (1.8 + c.extra_denominator));
    EXPECT_EQ(method->fitnessImpl(), score);
  }
}

TEST(VantrelFeaturesWeightsFitnessMethodStatics, MandatoryAndUsedWeights) {
  struct Case {
    std::vector<bool> usage;
    std::vector<double> weights;
    bool mandatory_missing;
    double used;
  };
  // Usage and weights are matched by position. In the first case the unused second feature has
  // weight 1.0, so a mandatory one is missing, while the used sum is still 0.5. A weight of 0.999
  // does not make a feature mandatory.
  const std::vector<Case> cases = {
      {{true, false}, {0.5, 1.0}, true, 0.5},
      {{true, true}, {0.5, 1.0}, false, 1.5},
      {{false, false}, {0.999, 0.0}, false, 0.0},
      {{false, true, false}, {0.0, 0.25, 0.0}, false, 0.25},
      {{}, {}, false, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VantrelFeaturesWeightsFitnessMethod::mandatoryFeatureNotUsed(c.usage, c.weights),
              c.mandatory_missing);
    EXPECT_DOUBLE_EQ(VantrelFeaturesWeightsFitnessMethod::sumOfUsedFeaturesWeights(c.usage, c.weights),
                     c.used);
  }
}

TEST_F(VantrelFitnessMethodTest, MetricsCountEveryInputConditionAndMatchAPlainPrediction) {
  const VantrelParams params = makeParams();
  VantrelFitnessMethod method(system, fitness, dfin, dfout, params);
  VantrelCodec& codec = method.getCodec();
  const Genome rules =
      rulesGenome(codec, {{ConditionIndex(0, 2), ConditionIndex(1, 0)}, {ConditionIndex(0, 1)}});
  ASSERT_TRUE(method.resetFuzzySystem(rules, mfsGenome(codec)));
  const FuzzySystemMetrics metrics = method.fitMetrics();
  // Two conditions in the first rule plus one in the second: x1 is counted twice, so this is 3 and
  // not the 2 distinct variables.
  EXPECT_EQ(metrics.nb_vars, 3.0);
  // The method's reused prediction buffers must give what a fresh prediction gives.
  EXPECT_EQ(method.computeMetrics(system.predict(dfin), dfout), metrics);
}

TEST_F(VantrelFitnessMethodTest, SystemWithoutOneDefaultRulePerOutputScoresZero) {
  const VantrelParams params = makeParams();
  VantrelFitnessMethod method(system, fitness, dfin, dfout, params);
  ASSERT_TRUE(method.resetFuzzySystem(rulesGenome(method.getCodec(), {{ConditionIndex(0, 2)}}),
                                      mfsGenome(method.getCodec())));
  const FuzzySystemMetrics metrics = method.fitMetrics();
  // A positive score first, so the zero after the default rules are removed can only come from
  // their removal: the metrics passed are the same.
  EXPECT_GT(VantrelFitnessMethod::computeFuzzySystemFitness(system, fitness, metrics, 0, 0), 0.0);
  system.setDefaultRulesConditions({});
  EXPECT_EQ(VantrelFitnessMethod::computeFuzzySystemFitness(system, fitness, metrics, 0, 0), 0.0);
  EXPECT_EQ(method.fitnessImpl(), 0.0);
}

TEST_F(VantrelFitnessMethodTest, ConstructionRefusesWhatCannotBeScored) {
  struct Case {
    const char* label;
    std::function<void(VantrelParams&)> change;
    bool all_missing_column;
    const char* message;
  };
  // Each entry spoils a valid parameter set, or the data, in one way, except the one that does
  // both to pin down which is reported first.
  const std::vector<Case> cases = {
      {"no nb_rules", [](VantrelParams& p) { p.global_params.nb_rules = MISSING_DATA_INT; }, false,
       "ERROR: some parameters in params are missing!"},
      {"no threshold", [](VantrelParams& p) { p.fitness_params.output_vars_defuzz_thresholds.clear(); },
       false, "ERROR: some parameters in params are missing!"},
      // An incomplete set is refused before the codec would meet the empty column.
      {"missing before bad data", [](VantrelParams& p) { p.input_vars_params.nb_bits_pos = MISSING_DATA_INT; },
       true, "ERROR: some parameters in params are missing!"},
      {"invalid value", [](VantrelParams& p) { p.input_vars_params.nb_bits_pos = 0; }, false,
       "input_vars_params.nb_bits_pos"},
      {"two thresholds for one output",
       [](VantrelParams& p) { p.fitness_params.output_vars_defuzz_thresholds = {0.5, 0.5}; }, false,
       "holds 2 thresholds for 1 output variables"},
      {"unknown feature", [](VantrelParams& p) { p.fitness_params.features_weights = {{"x9", 0.5}}; },
       false, "bad input variable name 'x9'"},
      {"empty column", [](VantrelParams&) {}, true, "empty or all missing data in Discretizer()!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VantrelParams params = makeParams();
    c.change(params);
    // Works on a copy, as the fixture's frame is const.
    DataFrame inputs = dfin;
    if (c.all_missing_column) inputs.fillCol(1, std::vector<double>(8, MISSING_DATA_DOUBLE));
    try {
      // The derived class runs the base constructor first, so refusals from either one are caught
      // here.
      VantrelFeaturesWeightsFitnessMethod method(system, fitness, inputs, dfout, params);
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      // Looks for a fragment, so the full message may carry more text around it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
