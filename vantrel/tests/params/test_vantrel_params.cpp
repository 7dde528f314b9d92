/*
 * Exercises the parameter records through their whole life: reading from named lists, completing
 * derived values, describing, comparing, printing and checking. completeParams() is the common
 * fixture; it returns a new set by value, and many tests change one field of it to see whether a
 * function notices. Its numbers reappear as literals in the reading test and in the expected check
 * messages, so they must be changed together. has_missing() and check() answer different
 * questions: the first looks for required values that are absent, the second for values out of
 * range, and a set can pass one and fail the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/named_list.h"
#include "evolution/evolution_params.h"
#include "params/vantrel_params.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::messageOf;

// Unequal to everything, itself included, so a record that holds it never compares equal and
// results have to be tested with isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Nested descriptions are written from the outside in by nesting calls, record name first and then
// the key inside that record.
NamedList listWith(const std::string& key, const NamedList& child) {
  NamedList list;
  list.add(key, child);
  return list;
}

// A complete set that the check accepts, every value away from its default.
VantrelParams completeParams() {
  // The bit widths are all given, so no test of a complete set depends on evaluate_missing.
  VantrelParams p;
  p.global_params.nb_rules = 5;
  p.global_params.nb_max_var_per_rule = 3;
  p.global_params.max_generations = 40;
  p.global_params.max_fitness = 0.9;
  p.global_params.nb_cooperators = 3;
  p.global_params.influence_rules_initial_population = true;
  p.global_params.influence_evolving_ratio = 0.6;
  p.input_vars_params.nb_sets = 4;
  p.input_vars_params.nb_bits_vars = 3;
  p.input_vars_params.nb_bits_sets = 2;
  p.input_vars_params.nb_bits_pos = 8;
  p.output_vars_params.nb_sets = 2;
  p.output_vars_params.nb_bits_vars = 1;
  p.output_vars_params.nb_bits_sets = 1;
  p.output_vars_params.nb_bits_pos = 6;
  p.rules_params.pop_size = 10;
  p.rules_params.elite_size = 4;
  p.rules_params.cx_prob = 0.7;
  p.rules_params.mut_flip_genome = 0.4;
  p.rules_params.mut_flip_bit = 0.01;
  p.mfs_params.pop_size = 12;
  p.mfs_params.elite_size = 3;
  p.mfs_params.cx_prob = 0.6;
  p.mfs_params.mut_flip_genome = 0.3;
  p.mfs_params.mut_flip_bit = 0.02;
  // The order matters here: thresholds are compared, described and printed as listed, whereas the
  // features weights below come out sorted by name.
  p.fitness_params.output_vars_defuzz_thresholds = {0.5, 0.25};
  // The remaining weights keep their defaults, 1 for sensitivity and 0.8 for specificity, and the
  // reading test relies on that when it names rmse alone.
  p.fitness_params.metrics_weights.rmse = 0.5;
  p.fitness_params.features_weights = {{"x2", 0.5}, {"x1", 1.0}};
  return p;
}

std::string printed(const VantrelParams& p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

// Serves each record type that has a stream operator, which lets the text expected for a whole set
// be put together from the texts of its parts.
template <class T>
std::string printedRecord(const T& record) {
  std::ostringstream out;
  out << record;
  return out.str();
}

}  // namespace

// ------------------------------------------------------------------ EvolutionParams

TEST(EvolutionParamsTest, ReadsWithDefaults) {
  // The braces are needed: with parentheses this line would declare a function and not an object.
  // Of the five fields only pop_size has no default and stays at the marker.
  const EvolutionParams defaults{NamedList()};
  EXPECT_EQ(defaults.pop_size, MISSING_DATA_INT);
  EXPECT_EQ(defaults.elite_size, 5);
  EXPECT_EQ(defaults.cx_prob, 0.5);
  EXPECT_EQ(defaults.mut_flip_genome, 0.5);
  EXPECT_EQ(defaults.mut_flip_bit, 0.025);
  EXPECT_EQ(defaults, EvolutionParams());

  NamedList list;
  list.add("pop_size", 20.0);  // an R number without the integer suffix
  list.add("elite_size", 2);
  list.add("cx_prob", 0.1);
  list.add("mut_flip_genome", 0.2);
  // Zero is a given value, not an absent one, so it must replace the default 0.025.
  list.add("mut_flip_bit", 0.0);
  const EvolutionParams p(list);
  EXPECT_EQ(p.pop_size, 20);
  EXPECT_EQ(p.elite_size, 2);
  EXPECT_EQ(p.cx_prob, 0.1);
  EXPECT_EQ(p.mut_flip_genome, 0.2);
  EXPECT_EQ(p.mut_flip_bit, 0.0);
}

// Conversion works in one direction only. A whole double such as 20.0 is taken for an integer
// field, but the integer 1 is refused for a probability, even though it lies in range.
TEST(EvolutionParamsTest, ProbabilitiesMustBeReals) {
  for (const char* key : {"cx_prob", "mut_flip_genome", "mut_flip_bit"}) {
    // A new list for each key, so that a refusal can only come from the key under test.
    NamedList list;
    list.add(key, 1);
    EXPECT_THROW(EvolutionParams{list}, std::bad_variant_access) << key;
  }
  NamedList fraction;
  fraction.add("elite_size", 2.5);
  // The number appears with six decimals, as std::to_string writes it.
  EXPECT_EQ(messageOf<std::runtime_error>([&] { EvolutionParams{fraction}; }),
            "numeric value is not an integer: 2.500000");
}

TEST(EvolutionParamsTest, DescribesAndReadsBack) {
  const EvolutionParams p = completeParams().rules_params;
  const NamedList list = p.describe();
  // Names are compared as a vector, so the order of the fields is fixed as well as their spelling.
  EXPECT_EQ(list.names(), (std::vector<std::string>{"pop_size", "elite_size", "cx_prob",
                                                    "mut_flip_genome", "mut_flip_bit"}));
  // The kinds matter for reading back: a probability described as an integer would be refused by
  // the constructor used below.
  EXPECT_EQ(list.fetch("pop_size").scalar().index(), Scalar::INT);
  EXPECT_EQ(list.fetch("elite_size").scalar().index(), Scalar::INT);
  EXPECT_EQ(list.fetch("mut_flip_bit").scalar().index(), Scalar::DOUBLE);
  EXPECT_EQ(EvolutionParams(list), p);
  // A missing size is written out as its marker and not left out, so the list keeps the same keys
  // in either case.
  EXPECT_EQ(EvolutionParams().describe().fetch("pop_size").scalar().get<int>(), MISSING_DATA_INT);
}

TEST(EvolutionParamsTest, EqualityComparesEveryField) {
  const EvolutionParams base = completeParams().rules_params;
  // Every new value has to differ from the fixture, for example pop_size 10 becomes 11 and
  // elite_size 4 becomes 5. A field added to the record needs an entry here.
  std::vector<std::function<void(EvolutionParams&)>> changes = {
      [](EvolutionParams& p) { p.pop_size = 11; },
      [](EvolutionParams& p) { p.elite_size = 5; },
      [](EvolutionParams& p) { p.cx_prob = 0.71; },
      [](EvolutionParams& p) { p.mut_flip_genome = 0.41; },
      [](EvolutionParams& p) { p.mut_flip_bit = NaN; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    // Starts again from the base each time. If the changes piled up, the first one would hide a
    // later field that the comparison ignores.
    EvolutionParams changed = base;
    changes[i](changed);
    EXPECT_NE(changed, base) << "change " << i;
  }
}

TEST(EvolutionParamsTest, PrintsAOneRowTable) {
  // Each column is as wide as its header with the value on the right, a missing integer prints as
  // NA, and an empty line ends the table.
  EXPECT_EQ(printedRecord(EvolutionParams()),
            " | pop_size | elite_size | cx_prob | mut_flip_genome | mut_flip_bit |\n"
            " |----------|------------|---------|-----------------|--------------|\n"
            " |       NA |          5 |     0.5 |             0.5 |        0.025 |\n"
            "\n");
}

// ------------------------------------------------------------------ reading

TEST(VantrelParamsTest, EmptyListGivesTheDefaults) {
  const VantrelParams p{NamedList()};
  const GlobalParams& g = p.global_params;
  EXPECT_EQ(g.nb_rules, MISSING_DATA_INT);
  EXPECT_EQ(g.nb_max_var_per_rule, MISSING_DATA_INT);
  EXPECT_EQ(g.max_generations, 100);
  EXPECT_EQ(g.max_fitness, 1.0);
  EXPECT_EQ(g.nb_cooperators, 2);
  EXPECT_FALSE(g.influence_rules_initial_population);
  EXPECT_EQ(g.influence_evolving_ratio, 0.8);
  // Inputs and outputs share one record type and the same defaults: three sets, with all bit
  // widths still to be given or derived.
  for (const VarsParams* vars : {&p.input_vars_params, &p.output_vars_params}) {
    EXPECT_EQ(vars->nb_sets, 3);
    EXPECT_EQ(vars->nb_bits_vars, MISSING_DATA_INT);
    EXPECT_EQ(vars->nb_bits_sets, MISSING_DATA_INT);
    EXPECT_EQ(vars->nb_bits_pos, MISSING_DATA_INT);
  }
  EXPECT_EQ(p.rules_params, EvolutionParams());
  EXPECT_EQ(p.mfs_params, EvolutionParams());
  EXPECT_TRUE(p.fitness_params.output_vars_defuzz_thresholds.empty());
  // Default metrics count as zero weights, so just these two differ from a plain
  // FuzzySystemMetrics.
  FuzzySystemMetrics weights;
  weights.sensitivity = 1.0;
  weights.specificity = 0.8;
  EXPECT_EQ(p.fitness_params.metrics_weights, weights);
  EXPECT_TRUE(p.fitness_params.features_weights.empty());
  // The defaults alone are not a usable set, since values such as nb_rules and pop_size have to
  // come from the caller.
  EXPECT_TRUE(p.has_missing());
  EXPECT_EQ(p, VantrelParams());
}

TEST(VantrelParamsTest, ReadsEveryKeyIntoItsField) {
  // The values repeat those of completeParams() field by field, because the result is compared
  // with that set as a whole.
  NamedList global;
  global.add("nb_rules", 5);
  // A whole double is accepted for an integer field, as with nb_bits_pos further down.
  global.add("nb_max_var_per_rule", 3.0);
  global.add("max_generations", 40);
  global.add("max_fitness", 0.9);
  global.add("nb_cooperators", 3);
  global.add("influence_rules_initial_population", true);
  global.add("influence_evolving_ratio", 0.6);
  NamedList in;
  in.add("nb_sets", 4);
  in.add("nb_bits_vars", 3);
  in.add("nb_bits_sets", 2);
  in.add("nb_bits_pos", 8);
  NamedList out;
  out.add("nb_sets", 2);
  out.add("nb_bits_vars", 1);
  out.add("nb_bits_sets", 1);
  out.add("nb_bits_pos", 6.0);
  NamedList fitness;
  fitness.add("output_vars_defuzz_thresholds", std::vector<double>{0.5, 0.25});
  NamedList weights;
  weights.add("rmse", 0.5);
  fitness.add("metrics_weights", weights);
  fitness.add("features_weights", std::map<std::string, double>{{"x2", 0.5}, {"x1", 1.0}});

  NamedList list;  // records in another order than their members: read by name
  list.add("fitness_params", fitness);
  // Taken from describe(), so these two records are read through the same keys that describe()
  // writes.
  list.add("mfs_params", completeParams().mfs_params.describe());
  list.add("rules_params", completeParams().rules_params.describe());
  list.add("output_vars_params", out);
  list.add("input_vars_params", in);
  list.add("global_params", global);

  const VantrelParams p(list);
  EXPECT_EQ(p, completeParams());
  EXPECT_EQ(p.global_params.influence_evolving_ratio, 0.6);  // not part of the equality
  EXPECT_FALSE(p.has_missing());
}

TEST(VantrelParamsTest, ReadErrors) {
  struct Case {
    const char* what;
    NamedList list;
    std::string message;
  };
  // Builds a description with a single value, record first, then key. Taking a Scalar lets the
  // same helper carry integers, reals, booleans and text.
  const auto with = [](const std::string& record, const std::string& key, const Scalar& value) {
    NamedList sub;
    sub.add(key, NamedList(key, value));
    return listWith(record, sub);
  };
  // The first threshold is valid and the second is text, so the expected message names item 1: the
  // count starts at 0 there, although the keys start at 1.
  NamedList bad_thresholds;
  bad_thresholds.add("1", 0.5);
  bad_thresholds.add("2", "high");
  // The child is itself a list, which is refused with another message than a scalar of the wrong
  // kind.
  NamedList nested_thresholds;
  nested_thresholds.add("1", NamedList());

  // Messages are compared whole. The marker for a missing real gets no special treatment in an
  // integer field: it fails like any other number that is not an integer, and its text is computed
  // here so that the test does not depend on the value of the marker.
  const std::vector<Case> runtime_cases = {
      {"fractional int", with("global_params", "nb_rules", 5.5),
       "numeric value is not an integer: 5.500000"},
      {"NaN int", with("input_vars_params", "nb_bits_pos", NaN),
       "numeric value is not an integer: nan"},
      {"missing real for an int", with("output_vars_params", "nb_sets", MISSING_DATA_DOUBLE),
       "numeric value is not an integer: " + std::to_string(MISSING_DATA_DOUBLE)},
      {"text threshold", listWith("fitness_params", listWith("output_vars_defuzz_thresholds",
                                                             bad_thresholds)),
       "item #1 is not numeric!"},
      {"nested threshold", listWith("fitness_params", listWith("output_vars_defuzz_thresholds",
                                                               nested_thresholds)),
       "item is not a scalar!"},
      {"features weights not a list", with("fitness_params", "features_weights", 0.5),
       "not a list!"},
  };
  for (const Case& c : runtime_cases) {
    EXPECT_EQ(messageOf<std::runtime_error>([&] { VantrelParams{c.list}; }), c.message) << c.what;
  }

  NamedList integer_weight;
  integer_weight.add("sensitivity", 1);
  // Each value is of the wrong scalar kind, so only the exception type is checked. Nothing is
  // converted on the way: a whole 1 is no real, 1.0 is no boolean and the text "5" is not parsed
  // into a number.
  const std::vector<NamedList> kind_errors = {
      with("global_params", "max_fitness", 1),
      with("global_params", "influence_evolving_ratio", 1),
      with("global_params", "influence_rules_initial_population", 1.0),
      with("global_params", "nb_rules", "5"),
      with("rules_params", "cx_prob", 1),
      listWith("fitness_params", listWith("metrics_weights", integer_weight)),
  };
  for (size_t i = 0; i < kind_errors.size(); ++i) {
    EXPECT_THROW(VantrelParams{kind_errors[i]}, std::bad_variant_access) << "case " << i;
  }
}

TEST(VantrelParamsTest, ScalarRecordsAndSingleThresholds) {
  NamedList list;
  list.add("global_params", 3);  // a scalar has no children: every read keeps its default
  NamedList fitness;
  // A bare number is accepted in place of a list and read as a list of one threshold.
  fitness.add("output_vars_defuzz_thresholds", 0.5);
  list.add("fitness_params", fitness);
  const VantrelParams p(list);
  EXPECT_EQ(p.global_params, GlobalParams());
  EXPECT_EQ(p.fitness_params.output_vars_defuzz_thresholds, std::vector<double>{0.5});

  NamedList integer_threshold;
  // Thresholds also accept an integer and turn it into 1.0, unlike the probabilities and the
  // metrics weights, which refuse it.
  integer_threshold.add("output_vars_defuzz_thresholds", 1);
  EXPECT_EQ(FitnessParams(integer_threshold).output_vars_defuzz_thresholds, std::vector<double>{1.0});
}

TEST(VantrelParamsTest, MetricsWeightsOverrideOnlyTheNamedMetrics) {
  NamedList weights;
  weights.add("rmse", 0.5);
  // The default weights are in place before the list is applied, so a metric that is not named
  // keeps its default and is not reset to 0.
  const FitnessParams p(listWith("metrics_weights", weights));
  EXPECT_EQ(p.metrics_weights.sensitivity, 1.0);
  EXPECT_EQ(p.metrics_weights.specificity, 0.8);
  EXPECT_EQ(p.metrics_weights.rmse, 0.5);
  EXPECT_EQ(p.metrics_weights.mse, 0);

  NamedList zero;
  // An explicit zero must win over the default of 1, or a caller could not switch this metric off.
  zero.add("sensitivity", 0.0);
  EXPECT_EQ(FitnessParams(listWith("metrics_weights", zero)).metrics_weights.sensitivity, 0.0);
}

// ------------------------------------------------------------------ completion

TEST(VarsParamsTest, EvaluateMissing) {
  struct Case {
    int nb_vars, nb_sets, bits_vars, bits_sets;  // given widths, MISSING_DATA_INT when absent
    int expected_vars, expected_sets;
  };
  const int NA = MISSING_DATA_INT;
  // The expected widths equal the base-2 logarithm rounded up, plus one extra bit for variables.
  // Five variables give 3 + 1 = 4 bits, five sets give 3, and 1025 sets are just past 1024 and
  // give 11. A count of 0 is treated like 1, with 1 bit for the variables and 0 for the sets.
  const std::vector<Case> cases = {
      {1, 1, NA, NA, 1, 0},   {8, 5, NA, NA, 4, 3},   {4, 3, NA, NA, 3, 2},
      {5, 4, NA, NA, 4, 2},   {2, 2, NA, NA, 2, 1},   {0, 0, NA, NA, 1, 0},
      {1024, 1025, NA, NA, 11, 11}, {100, 3, 1, NA, 1, 2},  {3, 9, NA, 1, 3, 1},
  };
  for (const Case& c : cases) {
    VarsParams p;
    p.nb_sets = c.nb_sets;
    p.nb_bits_vars = c.bits_vars;
    p.nb_bits_sets = c.bits_sets;
    // Only the number of variables is passed in; the number of sets comes from the record. A width
    // that is already given is kept, even a narrow one: 100 variables with 1 bit stay at 1.
    p.evaluate_missing(c.nb_vars);
    EXPECT_EQ(p.nb_bits_vars, c.expected_vars) << c.nb_vars << " vars";
    EXPECT_EQ(p.nb_bits_sets, c.expected_sets) << c.nb_sets << " sets";
    EXPECT_EQ(p.nb_sets, c.nb_sets);
    // The position width cannot be derived from the counts, so it stays missing until the caller
    // gives it.
    EXPECT_EQ(p.nb_bits_pos, MISSING_DATA_INT);
  }
}

TEST(VantrelParamsTest, HasMissingTestsEveryRequiredValue) {
  using Change = std::function<void(VantrelParams&)>;
  const int NA = MISSING_DATA_INT;
  // Lists the values has_missing() must look at, each one cleared in an otherwise complete set.
  // Thresholds have no marker, so an empty vector counts as missing. A new required field needs an
  // entry here.
  const std::vector<std::pair<const char*, Change>> missing = {
      {"nb_rules", [&](VantrelParams& p) { p.global_params.nb_rules = NA; }},
      {"nb_max_var_per_rule", [&](VantrelParams& p) { p.global_params.nb_max_var_per_rule = NA; }},
      {"max_generations", [&](VantrelParams& p) { p.global_params.max_generations = NA; }},
      {"max_fitness", [&](VantrelParams& p) { p.global_params.max_fitness = MISSING_DATA_DOUBLE; }},
      {"nb_cooperators", [&](VantrelParams& p) { p.global_params.nb_cooperators = NA; }},
      {"in nb_sets", [&](VantrelParams& p) { p.input_vars_params.nb_sets = NA; }},
      {"in nb_bits_vars", [&](VantrelParams& p) { p.input_vars_params.nb_bits_vars = NA; }},
      {"in nb_bits_pos", [&](VantrelParams& p) { p.input_vars_params.nb_bits_pos = NA; }},
      {"out nb_sets", [&](VantrelParams& p) { p.output_vars_params.nb_sets = NA; }},
      {"out nb_bits_vars", [&](VantrelParams& p) { p.output_vars_params.nb_bits_vars = NA; }},
      {"out nb_bits_pos", [&](VantrelParams& p) { p.output_vars_params.nb_bits_pos = NA; }},
      {"rules pop_size", [&](VantrelParams& p) { p.rules_params.pop_size = NA; }},
      {"rules elite_size", [&](VantrelParams& p) { p.rules_params.elite_size = NA; }},
      {"rules cx_prob", [&](VantrelParams& p) { p.rules_params.cx_prob = MISSING_DATA_DOUBLE; }},
      {"rules mut_flip_genome",
       [&](VantrelParams& p) { p.rules_params.mut_flip_genome = MISSING_DATA_DOUBLE; }},
      {"rules mut_flip_bit",
       [&](VantrelParams& p) { p.rules_params.mut_flip_bit = MISSING_DATA_DOUBLE; }},
      {"thresholds", [&](VantrelParams& p) { p.fitness_params.output_vars_defuzz_thresholds.clear(); }},
      {"mfs pop_size", [&](VantrelParams& p) { p.mfs_params.pop_size = NA; }},
      {"mfs elite_size", [&](VantrelParams& p) { p.mfs_params.elite_size = NA; }},
      {"mfs cx_prob", [&](VantrelParams& p) { p.mfs_params.cx_prob = MISSING_DATA_DOUBLE; }},
      {"mfs mut_flip_genome",
       [&](VantrelParams& p) { p.mfs_params.mut_flip_genome = MISSING_DATA_DOUBLE; }},
      {"mfs mut_flip_bit", [&](VantrelParams& p) { p.mfs_params.mut_flip_bit = MISSING_DATA_DOUBLE; }},
  };
  // The baseline for the loop: if the fixture itself lacked a value, every case below would pass
  // without testing anything.
  EXPECT_FALSE(completeParams().has_missing());
  for (const auto& m : missing) {
    VantrelParams p = completeParams();
    m.second(p);
    EXPECT_TRUE(p.has_missing()) << m.first;
  }

  // Never required: the set widths (always derived), the influence settings, the weights.
  VantrelParams optional = completeParams();
  // These changes are made to the same set, so a single value wrongly treated as required is
  // enough to fail the expectation below.
  optional.input_vars_params.nb_bits_sets = NA;
  optional.output_vars_params.nb_bits_sets = NA;
  optional.global_params.influence_evolving_ratio = MISSING_DATA_DOUBLE;
  optional.fitness_params.features_weights.clear();
  optional.fitness_params.metrics_weights = FuzzySystemMetrics();
  EXPECT_FALSE(optional.has_missing());

  // Empty thresholds are enough to make the default record incomplete, as its weights are not
  // required.
  EXPECT_TRUE(FitnessParams().has_missing());
  EXPECT_FALSE(completeParams().fitness_params.has_missing());
}

TEST(FitnessParamsTest, FixOutputThresholds) {
  struct Case {
    std::vector<double> given;
    int nb_out_vars;
    std::vector<double> expected;
  };
  // A single threshold is repeated for each output, so {0.5} with three outputs becomes three
  // times 0.5. With no outputs it is kept and not dropped. Any other number of thresholds is left
  // alone, even when it does not match: {0.3, 0.6} with three outputs still holds two.
  const std::vector<Case> cases = {
      {{0.5}, 3, {0.5, 0.5, 0.5}}, {{0.5}, 2, {0.5, 0.5}}, {{0.5}, 1, {0.5}},
      {{0.5}, 0, {0.5}},           {{0.3, 0.6}, 3, {0.3, 0.6}}, {{}, 3, {}},
      {{0.1, 0.2, 0.3}, 2, {0.1, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    FitnessParams p;
    p.output_vars_defuzz_thresholds = c.given;
    p.fix_output_thresholds(c.nb_out_vars);
    EXPECT_EQ(p.output_vars_defuzz_thresholds, c.expected)
        << c.given.size() << " thresholds, " << c.nb_out_vars << " outputs";
  }
  // No threshold is made up for an empty vector, so has_missing() still reports the gap after the
  // call.
  FitnessParams none;
  none.fix_output_thresholds(3);
  EXPECT_TRUE(none.has_missing());
}

TEST(FeaturesWeightsTest, ConvertsByPosition) {
  const std::vector<std::string> names = {"x1", "x2", "x3"};
  // The result has one entry per name, in the order of the names and not of the map, with 0 for a
  // name without a weight.
  EXPECT_EQ(convertFeaturesWeights(names, {{"x3", 1.0}, {"x1", 0.25}}),
            (std::vector<double>{0.25, 0, 1}));
  EXPECT_EQ(convertFeaturesWeights(names, {}), (std::vector<double>{0, 0, 0}));
  // When a name is repeated, only its last position receives the weight: index 2 gets 0.5 and
  // index 0 stays at 0.
  EXPECT_EQ(convertFeaturesWeights({"a", "b", "a"}, {{"a", 0.5}}), (std::vector<double>{0, 0, 0.5}));
  EXPECT_EQ(convertFeaturesWeights(names, {{"x2", 0.0}, {"x3", 1.0}}), (std::vector<double>{0, 0, 1}));
  // NaN is carried through to its position, while numbers outside 0 to 1 are refused in the next
  // test.
  EXPECT_TRUE(std::isnan(convertFeaturesWeights(names, {{"x2", NaN}})[1]));
}

TEST(FeaturesWeightsTest, Refusals) {
  const std::vector<std::string> names = {"x1", "x2", "x3"};
  struct Case {
    std::map<std::string, double> weights;
    std::string message;
  };
  // The whole message is compared, so these texts must match the thrown ones letter for letter,
  // with the value at six decimals: 1.5 is shown as 1.500000.
  const std::vector<Case> cases = {
      {{{"x4", 0.5}}, "bad input variable name 'x4'"},
      {{{"x1", 1.5}}, "bad features weight value, mut be in [0,1]: '1.500000'"},
      {{{"x1", -0.25}}, "bad features weight value, mut be in [0,1]: '-0.250000'"},
      // The name is tested first, and entries in ascending name order.
      {{{"x4", 1.5}}, "bad input variable name 'x4'"},
      {{{"x2", 2.0}, {"x0", 0.5}}, "bad input variable name 'x0'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf<std::runtime_error>([&] { convertFeaturesWeights(names, c.weights); }),
              c.message);
  }
}

// ------------------------------------------------------------------ describe and equality

TEST(VantrelParamsTest, DescribesEveryRecord) {
  const NamedList list = completeParams().describe();
  // The order is fixed for the output only; reading goes by name and accepts the records in
  // another order.
  EXPECT_EQ(list.names(),
            (std::vector<std::string>{"global_params", "input_vars_params", "output_vars_params",
                                      "rules_params", "mfs_params", "fitness_params"}));

  const NamedList& global = list.fetch("global_params");
  EXPECT_EQ(global.names(), (std::vector<std::string>{
                                "nb_rules", "nb_max_var_per_rule", "max_generations", "max_fitness",
                                "nb_cooperators", "influence_rules_initial_population",
                                "influence_evolving_ratio"}));
  // One kind per field, in the order of the names above. The loop runs over the size of the
  // described record, so this vector must grow with it or be read past its end.
  const std::vector<int> global_kinds = {Scalar::INT, Scalar::INT,  Scalar::INT,   Scalar::DOUBLE,
                                         Scalar::INT, Scalar::BOOL, Scalar::DOUBLE};
  for (int i = 0; i < global.size(); ++i) EXPECT_EQ(global.at(i).scalar().index(), global_kinds[i]);

  const NamedList& in = list.fetch("input_vars_params");
  EXPECT_EQ(in.names(),
            (std::vector<std::string>{"nb_sets", "nb_bits_vars", "nb_bits_sets", "nb_bits_pos"}));
  for (const NamedList& child : in.children()) EXPECT_EQ(child.scalar().index(), Scalar::INT);

  const NamedList& fitness = list.fetch("fitness_params");
  EXPECT_EQ(fitness.names(), (std::vector<std::string>{"output_vars_defuzz_thresholds",
                                                       "metrics_weights", "features_weights"}));
  // The thresholds have no names of their own, so their position, counted from 1, serves as the
  // key.
  EXPECT_EQ(fitness.fetch("output_vars_defuzz_thresholds").names(),
            (std::vector<std::string>{"1", "2"}));
  // The same 16 metrics appear in the text expected by PrintsFitnessParams, so adding a metric
  // changes both tests.
  EXPECT_EQ(fitness.fetch("metrics_weights").size(), 16);
  EXPECT_EQ(fitness.fetch("features_weights").names(), (std::vector<std::string>{"x1", "x2"}));

  // Missing values are described by their markers.
  const NamedList defaults = VantrelParams().describe();
  EXPECT_EQ(defaults.fetch("global_params").fetch("nb_rules").scalar().get<int>(), MISSING_DATA_INT);
  // Missing thresholds are described as an empty list, which reads back as an empty vector and so
  // stays missing.
  EXPECT_TRUE(defaults.fetch("fitness_params").fetch("output_vars_defuzz_thresholds").empty());
}

TEST(VantrelParamsTest, DescribedSetsReadBackEqual) {
  // The default set goes through as well, so that missing markers and empty lists are also shown
  // to survive the round trip.
  for (const VantrelParams& p : {completeParams(), VantrelParams()}) {
    const VantrelParams back(p.describe());
    EXPECT_EQ(back, p);
    // Needs its own line because the comparison of two sets passes over this ratio.
    EXPECT_EQ(back.global_params.influence_evolving_ratio, p.global_params.influence_evolving_ratio);
    EXPECT_EQ(back.describe(), p.describe());
  }
}

TEST(VantrelParamsTest, EqualityComparesEveryRecord) {
  using Change = std::function<void(VantrelParams&)>;
  // The changes reach all six records and each of the three parts of the fitness record. Each
  // value has to differ from the fixture, such as nb_bits_pos going from 8 to 9.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"nb_rules", [](VantrelParams& p) { p.global_params.nb_rules = 6; }},
      {"max_fitness NaN", [](VantrelParams& p) { p.global_params.max_fitness = NaN; }},
      {"influence", [](VantrelParams& p) { p.global_params.influence_rules_initial_population = false; }},
      {"input nb_bits_pos", [](VantrelParams& p) { p.input_vars_params.nb_bits_pos = 9; }},
      {"output nb_bits_sets", [](VantrelParams& p) { p.output_vars_params.nb_bits_sets = 2; }},
      {"rules", [](VantrelParams& p) { p.rules_params.elite_size = 1; }},
      {"mfs", [](VantrelParams& p) { p.mfs_params.cx_prob = 0.1; }},
      {"thresholds", [](VantrelParams& p) { p.fitness_params.output_vars_defuzz_thresholds.push_back(1); }},
      {"metrics weights", [](VantrelParams& p) { p.fitness_params.metrics_weights.TP = 1; }},
      {"features weights", [](VantrelParams& p) { p.fitness_params.features_weights["x1"] = 0.5; }},
  };
  for (const auto& c : changes) {
    VantrelParams p = completeParams();
    c.second(p);
    EXPECT_NE(p, completeParams()) << c.first;
  }
  // The ratio is left out of the comparison, both for the whole set and for the global record. Two
  // sets that compare equal may therefore differ in it, and code that cares has to compare it
  // separately.
  VantrelParams ratio = completeParams();
  ratio.global_params.influence_evolving_ratio = 0.1;
  EXPECT_EQ(ratio, completeParams());
  EXPECT_EQ(ratio.global_params, completeParams().global_params);
}

// ------------------------------------------------------------------ printing

TEST(VantrelParamsTest, PrintsRecordsAsTables) {
  EXPECT_EQ(printedRecord(VarsParams()),
            " | nb_sets | nb_bits_vars | nb_bits_sets | nb_bit_pos |\n"
            " |---------|--------------|--------------|------------|\n"
            " |       3 |           NA |           NA |         NA |\n"
            "\n");
  // The boolean prints as 0 and a max_fitness of 1.0 as 1. The evolving ratio has no column, so a
  // printed table does not show the full record.
  EXPECT_EQ(printedRecord(GlobalParams()),
            " | nb_rules | nb_max_var_per_rule | max_generations | max_fitness | nb_cooperators | "
            "influence_rules_initial_population |\n"
            " |----------|---------------------|-----------------|-------------|----------------|"
            "------------------------------------|\n"
            " |       NA |                  NA |             100 |           1 |              2 | "
            "                                 0 |\n"
            "\n");
  GlobalParams influenced;
  influenced.influence_rules_initial_population = true;
  // Looks only at the end of the row, where the boolean is the last column, so the other columns
  // need not be spelled out again.
  EXPECT_NE(printedRecord(influenced).find("  1 |\n"), std::string::npos);
}

TEST(VantrelParamsTest, PrintsFitnessParams) {
  // Used for both expectations below, because the second record changes only thresholds and
  // features weights. Metrics with a weight of 0 are printed too.
  const std::string weights =
      "(sensitivity=1, specificity=0.8, accuracy=0, ppv=0, rmse=0, rrse=0, rae=0, mse=0, "
      "distanceThreshold=0, distanceMinThreshold=0, nb_vars=0, overLearn=0, TP=0, FP=0, TN=0, "
      "FN=0)\n";
  // Without thresholds the braces stay empty, and without features weights the word None takes the
  // place of the table.
  EXPECT_EQ(printedRecord(FitnessParams()), "output_vars_defuzz_thresholds:{}\nFitness Metric Weights:\n" +
                                                weights + "Features Weights:None\n");

  FitnessParams p;
  p.output_vars_defuzz_thresholds = {0.5, 0.25};
  // Given out of order, but printed by ascending name, so x1 comes before x10. Names are aligned
  // on the right to the longest one.
  p.features_weights = {{"x10", 1.0}, {"x1", 0.25}};
  EXPECT_EQ(printedRecord(p), "output_vars_defuzz_thresholds:{0.5, 0.25}\nFitness Metric Weights:\n" +
                                  weights +
                                  "Features Weights:\n"
                                  "    | weight |\n"
                                  "--- |--------|\n"
                                  " x1 |   0.25 |\n"
                                  "x10 |      1 |\n"
                                  "\n");
}

TEST(VantrelParamsTest, PrintsTheSectionsInOrder) {
  const VantrelParams p = completeParams();
  const std::string text = printed(p);
  // Put together from the separately printed records, whose layout has its own tests, so this one
  // fixes only the titles and their order. The fitness record comes before rules and MFs here,
  // whereas describe() puts it last.
  const std::string expected = "Vantrel Params:\n===================\nGlobal params:\n" +
                               printedRecord(p.global_params) + "Input Variables:\n" +
                               printedRecord(p.input_vars_params) + "Output Variables:\n" +
                               printedRecord(p.output_vars_params) + "Fitness params:\n" +
                               printedRecord(p.fitness_params) + "Rules params\n" +
                               printedRecord(p.rules_params) +
                               "MFs (Membership Functions) params\n" + printedRecord(p.mfs_params);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.find("influence_evolving_ratio"), std::string::npos);
}

// ------------------------------------------------------------------ the parameter check

TEST(VantrelParamsCheckTest, AcceptsCompleteValidSets) {
  // The fixture must pass as it stands, or the refusals in the next test could come from some
  // other field.
  EXPECT_NO_THROW(completeParams().check());

  // Every bound reached, plus values that are odd but harmless.
  VantrelParams edge = completeParams();
  // One rule is the least allowed, while variables per rule, generations and cooperators may go
  // down to 0.
  edge.global_params.nb_rules = 1;
  edge.global_params.nb_max_var_per_rule = 0;
  edge.global_params.max_generations = 0;
  edge.global_params.nb_cooperators = 0;
  // NaN is accepted for these two values, although a NaN probability is refused in the next test.
  edge.global_params.max_fitness = NaN;
  edge.global_params.influence_evolving_ratio = NaN;
  edge.input_vars_params.nb_sets = 1;
  edge.input_vars_params.nb_bits_vars = 0;
  // Widths for variables and sets may run from 0 to 31, but a position needs at least 1 bit. The
  // ends of these ranges are spread over the input and output records.
  edge.input_vars_params.nb_bits_sets = 31;
  edge.input_vars_params.nb_bits_pos = 1;
  edge.output_vars_params.nb_bits_vars = 31;
  edge.output_vars_params.nb_bits_sets = 0;
  edge.output_vars_params.nb_bits_pos = 31;
  edge.rules_params.pop_size = 1;
  // The elite may be as large as the population, so with the smallest population of 1 this is the
  // upper bound, and the 0 for the MFs below is the lower one.
  edge.rules_params.elite_size = 1;
  edge.rules_params.cx_prob = 0;
  edge.rules_params.mut_flip_genome = 1;
  edge.rules_params.mut_flip_bit = 0;
  edge.mfs_params.elite_size = 0;
  edge.mfs_params.cx_prob = 1;
  edge.mfs_params.mut_flip_genome = 0;
  edge.mfs_params.mut_flip_bit = 1;
  // One NaN still counts as a threshold, since only an empty vector is missing.
  edge.fitness_params.output_vars_defuzz_thresholds = {NaN};
  edge.fitness_params.metrics_weights = FuzzySystemMetrics();
  // Also shows that NaN is not taken for the missing marker, neither in max_fitness nor in the
  // thresholds.
  EXPECT_FALSE(edge.has_missing());
  EXPECT_NO_THROW(edge.check());
}

TEST(VantrelParamsCheckTest, RefusesValuesThatWouldBreakLearning) {
  using Change = std::function<void(VantrelParams&)>;
  // The full message is compared: it names record and field, quotes the rejected value and states
  // the allowed range.
  struct Case {
    Change change;
    std::string message;
  };
  // The upper bound of elite_size is the pop_size of the same record: 12 is refused for the rules,
  // whose population is 10, though it would equal the 12 of the MFs. A missing set width prints as
  // NA and is refused here even though has_missing() does not report it, so the widths must be
  // given or derived before the check. The value 1.0000001 is quoted with its digits, since
  // rounding to 1 would make the message contradict itself.
  const std::vector<Case> cases = {
      {[](VantrelParams& p) { p.global_params.nb_rules = 0; },
       "invalid parameter global_params.nb_rules = 0: must be at least 1"},
      {[](VantrelParams& p) { p.global_params.nb_rules = -3; },
       "invalid parameter global_params.nb_rules = -3: must be at least 1"},
      {[](VantrelParams& p) { p.global_params.nb_max_var_per_rule = -1; },
       "invalid parameter global_params.nb_max_var_per_rule = -1: must be at least 0"},
      {[](VantrelParams& p) { p.global_params.max_generations = -1; },
       "invalid parameter global_params.max_generations = -1: must be at least 0"},
      {[](VantrelParams& p) { p.global_params.nb_cooperators = -2; },
       "invalid parameter global_params.nb_cooperators = -2: must be at least 0"},
      {[](VantrelParams& p) { p.input_vars_params.nb_sets = 0; },
       "invalid parameter input_vars_params.nb_sets = 0: must be at least 1"},
      {[](VantrelParams& p) { p.output_vars_params.nb_sets = -1; },
       "invalid parameter output_vars_params.nb_sets = -1: must be at least 1"},
      {[](VantrelParams& p) { p.input_vars_params.nb_bits_vars = -1; },
       "invalid parameter input_vars_params.nb_bits_vars = -1: must be between 0 and 31"},
      {[](VantrelParams& p) { p.output_vars_params.nb_bits_vars = 32; },
       "invalid parameter output_vars_params.nb_bits_vars = 32: must be between 0 and 31"},
      {[](VantrelParams& p) { p.input_vars_params.nb_bits_sets = 32; },
       "invalid parameter input_vars_params.nb_bits_sets = 32: must be between 0 and 31"},
      {[](VantrelParams& p) { p.output_vars_params.nb_bits_sets = MISSING_DATA_INT; },
       "invalid parameter output_vars_params.nb_bits_sets = NA: must be between 0 and 31"},
      {[](VantrelParams& p) { p.input_vars_params.nb_bits_pos = 0; },
       "invalid parameter input_vars_params.nb_bits_pos = 0: must be between 1 and 31"},
      {[](VantrelParams& p) { p.output_vars_params.nb_bits_pos = 32; },
       "invalid parameter output_vars_params.nb_bits_pos = 32: must be between 1 and 31"},
      {[](VantrelParams& p) { p.rules_params.pop_size = 0; },
       "invalid parameter rules_params.pop_size = 0: must be at least 1"},
      {[](VantrelParams& p) { p.mfs_params.pop_size = -5; },
       "invalid parameter mfs_params.pop_size = -5: must be at least 1"},
      {[](VantrelParams& p) { p.rules_params.elite_size = 12; },
       "invalid parameter rules_params.elite_size = 12: must be between 0 and rules_params.pop_size "
       "(10)"},
      {[](VantrelParams& p) { p.mfs_params.elite_size = -1; },
       "invalid parameter mfs_params.elite_size = -1: must be between 0 and mfs_params.pop_size (12)"},
      {[](VantrelParams& p) { p.rules_params.cx_prob = 1.5; },
       "invalid parameter rules_params.cx_prob = 1.5: must be between 0 and 1"},
      {[](VantrelParams& p) { p.rules_params.mut_flip_genome = -0.1; },
       "invalid parameter rules_params.mut_flip_genome = -0.1: must be between 0 and 1"},
      {[](VantrelParams& p) { p.rules_params.mut_flip_bit = NaN; },
       "invalid parameter rules_params.mut_flip_bit = nan: must be between 0 and 1"},
      {[](VantrelParams& p) { p.mfs_params.cx_prob = std::numeric_limits<double>::infinity(); },
       "invalid parameter mfs_params.cx_prob = inf: must be between 0 and 1"},
      {[](VantrelParams& p) { p.mfs_params.mut_flip_genome = NaN; },
       "invalid parameter mfs_params.mut_flip_genome = nan: must be between 0 and 1"},
      {[](VantrelParams& p) { p.mfs_params.mut_flip_bit = 1.0000001; },
       "invalid parameter mfs_params.mut_flip_bit = 1.0000001: must be between 0 and 1"},
  };
  for (const Case& c : cases) {
    // Each case breaks one field of a new set, because check() stops with an exception and a
    // second bad value could hide the one under test.
    VantrelParams p = completeParams();
    c.change(p);
    // A refused value raises invalid_argument, which is a logic_error, so a handler for the
    // runtime_error thrown while reading does not catch it.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { p.check(); }), c.message);
  }
}
