/*
 * Tests VantrelCodec, which derives the rules layout and the membership function layout from the
 * data and the parameters, then carries genomes into a FuzzySystem and model objects back into
 * genomes. Its plain encode and decode keep the codes as they are, whereas setRulesGenome drops
 * conditions and rules that name nothing in the system, and setMFsGenome sorts the positions of
 * each variable. setUsedMFsGenome depends on the rules already in the system, so the rules genome
 * has to be set first. Sizes are checked both ways: short genomes and lists that do not fill the
 * layout throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "base/dataframe.h"
#include "codec/vantrel_codec.h"
#include "model/fuzzy_default_rule.h"
#include "model/fuzzy_rule.h"
#include "model/fuzzy_system.h"
#include "params/vantrel_params.h"
#include "test_support.h"

using namespace vantrel;

namespace {

using vantrel::testing_support::frameOf;

using Conditions = std::vector<std::vector<ConditionIndex>>;

// 4 inputs of 3 sets, 5 rules of at most 3 conditions: with 2 output sets the rules genome has 86 bits
// (17 per rule, 1 for the default rule). Positions: 2 bits per input, 3 bits for the output.
VantrelParams makeParams(int nb_output_sets) {
  // The bit widths of the variable and set codes are not given here. evaluate_missing receives the
  // variable counts, 4 and 1, which must match the columns of the fixture's frames.
  VantrelParams params;
  params.global_params.nb_rules = 5;
  params.global_params.nb_max_var_per_rule = 3;
  params.input_vars_params.nb_sets = 3;
  params.input_vars_params.nb_bits_pos = 2;
  params.output_vars_params.nb_sets = nb_output_sets;
  params.output_vars_params.nb_bits_pos = 3;
  params.input_vars_params.evaluate_missing(4);
  params.output_vars_params.evaluate_missing(1);
  return params;
}

// Each inner list passed to frameOf is one column. A position code c stands for min + c * step,
// where step is (max - min) / (2^bits - 1): 30 / 3 = 10 for input 0 and 70 / 7 = 10 for the
// output. Input 1 has a missing value and input 2 is constant, which covers both special columns.
class VantrelCodecTest : public ::testing::Test {
 protected:
  // Input 0 spans [0, 30] (step 10), input 3 [-3, 3] (step 2); the output [0, 70] (step 10).
  const DataFrame dfin = frameOf({{0, 30, 10}, {1, 2, MISSING_DATA_DOUBLE}, {5, 5, 5}, {3, -3, 0}});
  const DataFrame dfout = frameOf({{0, 70, 35}});

  // Writes one rule slot of the 86-bit layout: three input conditions, then the output condition.
  static void writeRule(Genome& genome, int rule, const std::vector<ConditionIndex>& in, ConditionIndex out) {
    // The 17 bits per slot hold for three input conditions and two output sets. The output is
    // written wherever the loop leaves pos, so a list of any other length would put it in the
    // wrong place.
    auto pos = genome.begin() + 17 * rule;
    for (const ConditionIndex& c : in) {
      BitArrayUtils::encode_number(c.var_idx, pos, 3);
      BitArrayUtils::encode_number(c.set_idx, pos + 3, 2);
      pos += 5;
    }
    BitArrayUtils::encode_number(out.var_idx, pos, 1);
    BitArrayUtils::encode_number(out.set_idx, pos + 1, 1);
  }

  // Returns the positions in the order in which the variable holds its sets, so comparisons also
  // check the sorting.
  static std::vector<double> positionsOf(const FuzzyVariable& var) {
    std::vector<double> positions;
    for (const FuzzySet& set : var.getSets()) positions.push_back(set.position);
    return positions;
  }
};

}  // namespace

TEST_F(VantrelCodecTest, LayoutFollowsDataAndParameters) {
  const VantrelCodec codec(dfin, dfout, makeParams(2));
  EXPECT_EQ(codec.getRulesGenomeLength(), 86);
  EXPECT_EQ(codec.getMFsGenomeLength(), 4 * 3 * 2 + 1 * 2 * 3);

  const RulesCodec& rules = codec.getRulesCodec();
  // Three bits for 4 inputs leave the codes 4 to 7 without a variable. The tests below use them to
  // write condition slots that setRulesGenome drops.
  EXPECT_EQ(rules.in_nb_bits_vars, 3);
  EXPECT_EQ(rules.in_nb_bits_sets, 2);
  EXPECT_EQ(rules.out_nb_bits_vars, 1);
  EXPECT_EQ(rules.out_nb_bits_sets, 1);
  EXPECT_EQ(rules.out_nb_conditions, 1);
  EXPECT_EQ(rules.default_nb_bits, 1);
  EXPECT_EQ(rules.nb_default_rules, 1);
  EXPECT_EQ(rules.nb_rules, 5);

  const DiscretizedFuzzySystemSetPositionsCodec& mfs = codec.getMFsCodec();
  EXPECT_EQ(mfs.getNbInputVars(), 4);
  EXPECT_EQ(mfs.getNbOutputVars(), 1);
  ASSERT_EQ(mfs.getInputDiscretizers().size(), 4u);
  // The missing value in this column counts neither for the minimum nor for the maximum.
  const Discretizer& with_missing = mfs.getInputDiscretizers()[1];
  EXPECT_EQ(with_missing.min, 1);
  EXPECT_EQ(with_missing.max, 2);
  // The range from -3 to 3 is cut into 2^2 - 1 = 3 steps of 2.
  EXPECT_EQ(mfs.getInputDiscretizers()[3].step, 2);
  EXPECT_EQ(mfs.getOutputDiscretizers().at(0).nb_bits, 3);

  // The condition slots per rule are capped by the number of inputs.
  for (const auto& c : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {4, 4}, {9, 4}}) {
    VantrelParams params = makeParams(2);
    params.global_params.nb_max_var_per_rule = c.first;
    EXPECT_EQ(VantrelCodec(dfin, dfout, params).getRulesCodec().in_nb_conditions, c.second) << c.first;
  }
}

TEST_F(VantrelCodecTest, ConstructionFailures) {
  try {
    VantrelCodec(dfin, frameOf({{MISSING_DATA_DOUBLE}}), makeParams(2));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "empty or all missing data in Discretizer()!");
  }
  // Columns without rows have no range and throw, while a frame without columns just gives an
  // empty list.
  EXPECT_THROW(VantrelCodec::createDiscretizersForData(DataFrame(0, 2), 2), std::runtime_error);
  EXPECT_TRUE(VantrelCodec::createDiscretizersForData(DataFrame(), 2).empty());

  VantrelParams no_rules = makeParams(2);
  // A rule count that is still the missing marker must stop the construction with length_error.
  no_rules.global_params.nb_rules = MISSING_DATA_INT;
  EXPECT_THROW(VantrelCodec(dfin, dfout, no_rules), std::length_error);
}

TEST_F(VantrelCodecTest, SetRulesGenomeKeepsOnlyValidConditionsAndRules) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  FuzzySystem system(4, 3, 1, 2);
  Genome genome(86);
  writeRule(genome, 0, {{2, 1}, {2, 0}, {0, 2}}, {0, 1});  // repeated variable dropped
  writeRule(genome, 1, {{4, 0}, {7, 1}, {5, 2}}, {0, 0});  // no input variable exists: no rule
  writeRule(genome, 2, {{1, 0}, {3, 2}, {0, 0}}, {1, 1});  // no such output variable: no rule
  writeRule(genome, 3, {{1, 3}, {6, 0}, {3, 1}}, {0, 1});  // set 3 does not exist
  writeRule(genome, 4, {{0, 3}, {1, 3}, {2, 3}}, {0, 0});  // no input set exists: no rule
  genome[85] = true;

  codec.setRulesGenome(system, genome);
  const std::vector<FuzzyRule>& rules = system.getRules();
  // Only slots 0 and 3 survive, and they become rules 0 and 1, so the index of a rule in the
  // system is not its slot in the genome.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].getInputConditions(), (std::vector<ConditionIndex>{{2, 1}, {0, 2}}));
  EXPECT_EQ(rules[0].getOutputConditions(), (std::vector<ConditionIndex>{{0, 1}}));
  EXPECT_EQ(rules[1].getInputConditions(), (std::vector<ConditionIndex>{{3, 1}}));
  EXPECT_EQ(system.getDefaultRulesConditions(), std::vector<int>{1});

  // The next genome replaces every rule.
  Genome unused(86, true);
  codec.setRulesGenome(system, unused);
  EXPECT_TRUE(system.getRules().empty());
  EXPECT_EQ(system.getDefaultRulesConditions(), std::vector<int>{1});
}

TEST_F(VantrelCodecTest, DefaultRulesBeyondTheOutputSetsBecomeSetZero) {
  // Three output sets need 2 bits, which can also hold the code 3, one past the last set. A
  // default rule cannot be dropped like an ordinary rule, so this code falls back to set 0.
  VantrelCodec codec(dfin, dfout, makeParams(3));
  ASSERT_EQ(codec.getRulesCodec().default_nb_bits, 2);
  const int length = codec.getRulesGenomeLength();
  // A rule has 18 bits here, giving 5 * 18 + 2 = 92, with the default rule in bits 90-91.
  ASSERT_EQ(length, 5 * (3 * 5 + 1 + 2) + 2);
  FuzzySystem system(4, 3, 1, 3);
  for (const auto& c : std::vector<std::pair<int, int>>{{3, 0}, {2, 2}, {1, 1}, {0, 0}}) {
    Genome genome(static_cast<size_t>(length));
    BitArrayUtils::encode_number(c.first, genome.begin() + (length - 2), 2);
    codec.setRulesGenome(system, genome);
    EXPECT_EQ(system.getDefaultRulesConditions(), std::vector<int>{c.second}) << "code " << c.first;
  }
}

TEST_F(VantrelCodecTest, SetMFsGenomeSortsEachVariablesPositions) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  FuzzySystem system(4, 3, 1, 2);
  // Each input takes 3 sets * 2 bits = 6 bits, so input 3 starts at bit 18 and the output at bit
  // 24.
  Genome genome(30);
  BitArrayUtils::encode_number(3, genome.begin(), 2);  // input 0: codes 3, 0, 2
  BitArrayUtils::encode_number(2, genome.begin() + 4, 2);
  BitArrayUtils::encode_number(1, genome.begin() + 18, 2);  // input 3: codes 1, 0, 0
  BitArrayUtils::encode_number(6, genome.begin() + 24, 3);  // output: codes 6, 2
  BitArrayUtils::encode_number(2, genome.begin() + 27, 3);

  codec.setMFsGenome(system, genome);
  const FuzzyVariablesDB& db = system.getDB();
  EXPECT_EQ(positionsOf(db.getInputVariable(0)), (std::vector<double>{0, 20, 30}));
  // The step of a constant column is 0, so each code maps to 5.
  EXPECT_EQ(positionsOf(db.getInputVariable(2)), (std::vector<double>{5, 5, 5}));
  // Codes 1, 0, 0 give -3 + 1 * 2 = -1 and twice -3, which are then put in ascending order. Equal
  // positions are kept.
  EXPECT_EQ(positionsOf(db.getInputVariable(3)), (std::vector<double>{-3, -3, -1}));
  EXPECT_EQ(positionsOf(db.getOutputVariable(0)), (std::vector<double>{20, 60}));

  // decode itself leaves the genome order.
  Matrix<double> in, out;
  codec.decode(genome, in, out);
  EXPECT_EQ(in[0], (std::vector<double>{30, 0, 20}));
  EXPECT_EQ(out[0], (std::vector<double>{60, 20}));
}

TEST_F(VantrelCodecTest, SetUsedMFsGenomeDecodesOnlyTheInputsOfTheRules) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  Genome rules(86);
  writeRule(rules, 0, {{3, 1}, {3, 0}, {7, 0}}, {0, 1});  // input 3 only; the other slots are dropped
  writeRule(rules, 1, {{4, 0}, {5, 0}, {6, 0}}, {0, 0});
  writeRule(rules, 2, {{4, 0}, {5, 0}, {6, 0}}, {0, 0});
  writeRule(rules, 3, {{1, 2}, {5, 0}, {6, 0}}, {0, 0});  // and input 1
  writeRule(rules, 4, {{4, 0}, {5, 0}, {6, 0}}, {0, 0});
  Genome mfs(30);
  // A pattern of set bits spread over the genome gives codes that differ from the starting
  // positions of the system.
  for (size_t bit = 0; bit < mfs.size(); bit += 3) mfs[bit] = true;

  FuzzySystem full(4, 3, 1, 2);
  codec.setRulesGenome(full, rules);
  codec.setMFsGenome(full, mfs);
  FuzzySystem used(4, 3, 1, 2);
  // Inputs 0 and 2 get recognizable positions, which must still be there after the partial decode.
  Matrix<double> before(4, 3), out(1, 2);
  before[0] = {7, 8, 9};
  before[2] = {-1, -2, -3};
  used.setVariablesSetPositions(before, out);
  // The rules must be in place first, because setUsedMFsGenome takes the inputs to decode from
  // them.
  codec.setRulesGenome(used, rules);
  codec.setUsedMFsGenome(used, mfs);

  for (int v : {1, 3})
    EXPECT_EQ(positionsOf(used.getDB().getInputVariable(v)), positionsOf(full.getDB().getInputVariable(v))) << v;
  EXPECT_EQ(positionsOf(used.getDB().getOutputVariable(0)), positionsOf(full.getDB().getOutputVariable(0)));
  EXPECT_EQ(positionsOf(used.getDB().getInputVariable(0)), (std::vector<double>{7, 8, 9}));
  // setVariablesSetPositions had already sorted this row. The partial decode then left it alone.
  EXPECT_EQ(positionsOf(used.getDB().getInputVariable(2)), (std::vector<double>{-3, -2, -1}));
  // No rule reads inputs 0 and 2, so their different positions cannot change a prediction.
  EXPECT_EQ(used.predict(dfin).column(0), full.predict(dfin).column(0));
  EXPECT_THROW(codec.setUsedMFsGenome(used, Genome(29)), std::runtime_error);
}

TEST_F(VantrelCodecTest, EncodedGridPositionsComeBack) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  Matrix<double> in(4, 3), out(1, 2);
  // The rows are ascending because setMFsGenome sorts, and their values lie on the grid, so no
  // rounding gets in the way. Input 3, for example, has codes 0, 2 and 3, since -3 + 2 * 2 = 1.
  in[0] = {0, 10, 30};
  in[1] = {1, 1, 2};
  in[2] = {5, 5, 5};
  in[3] = {-3, 1, 3};
  out[0] = {10, 70};
  const Genome genome = codec.encode(in, out);
  ASSERT_EQ(genome.size(), 30u);

  FuzzySystem system(4, 3, 1, 2);
  codec.setMFsGenome(system, genome);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(positionsOf(system.getDB().getInputVariable(v)), in[v]) << v;
  EXPECT_EQ(positionsOf(system.getDB().getOutputVariable(0)), out[0]);

  // One row per input variable is required, and three rows for four inputs are refused.
  EXPECT_THROW(codec.encode(Matrix<double>(3, 3), out), std::runtime_error);
}

TEST_F(VantrelCodecTest, RulesEncodeRoundTrips) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  const FuzzyVariablesDB db(4, 3, 1, 2);
  // Some conditions, such as {7, 3} and {4, 0}, name no input. They must come back too, because
  // encoding and plain decoding do not filter.
  const Conditions in = {{{0, 1}, {2, 2}, {3, 0}}, {{1, 1}, {4, 0}, {7, 3}}, {{3, 2}, {2, 1}, {1, 0}},
                         {{0, 0}, {0, 0}, {0, 0}}, {{6, 2}, {5, 1}, {2, 2}}};
  const Conditions out = {{{0, 1}}, {{0, 0}}, {{1, 1}}, {{0, 1}}, {{1, 0}}};
  std::vector<FuzzyRule> rules;
  for (size_t r = 0; r < in.size(); ++r) rules.emplace_back(db, in[r], out[r], false);

  Genome from_lists(3, true);  // resized to the layout, whatever it held
  codec.encode(in, out, {1}, from_lists);
  ASSERT_EQ(from_lists.size(), 86u);
  EXPECT_EQ(codec.encode(rules, std::vector<int>{1}), from_lists);
  // The default rule is given as the condition {0, 1}, and only its set index, 1, goes into the
  // genome. That makes this overload agree with the plain code above.
  EXPECT_EQ(codec.encode(rules, FuzzyDefaultRule(db, {0, 1})), from_lists);
  EXPECT_EQ(codec.encode(rules, std::vector<FuzzyDefaultRule>{FuzzyDefaultRule(db, {0, 1})}), from_lists);

  Conditions in_back, out_back;
  std::vector<int> defaults_back;
  codec.decode(from_lists, in_back, out_back, defaults_back);
  EXPECT_EQ(in_back, in);
  EXPECT_EQ(out_back, out);
  EXPECT_EQ(defaults_back, std::vector<int>{1});

  Genome longer(100, true);
  codec.encode(in, out, {1}, longer);
  EXPECT_EQ(longer, from_lists);
}

TEST_F(VantrelCodecTest, EncodingRefusesListsThatDoNotFillTheLayout) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  const FuzzyVariablesDB db(4, 3, 1, 2);
  // Five rules of three conditions fill the layout exactly, so each change below makes just one
  // list too short.
  std::vector<FuzzyRule> rules(5, FuzzyRule(db, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}}, false));

  std::vector<FuzzyRule> four_rules(rules.begin(), rules.begin() + 4);
  EXPECT_THROW(codec.encode(four_rules, std::vector<int>{0}), std::runtime_error);
  std::vector<FuzzyRule> short_rule = rules;
  // A rule with fewer conditions is a normal model object, but encoding does not pad it to three
  // slots.
  short_rule[3] = FuzzyRule(db, {{0, 0}}, {{0, 0}}, false);
  EXPECT_THROW(codec.encode(short_rule, std::vector<int>{0}), std::runtime_error);
  EXPECT_THROW(codec.encode(rules, std::vector<int>{}), std::runtime_error);
  EXPECT_THROW(codec.encode(rules, std::vector<FuzzyDefaultRule>{}), std::runtime_error);

  Genome kept(10, true);
  // Input lists for five rules meet output lists for four. The check has to come before the genome
  // is resized, which is why kept must still hold its ten ones.
  EXPECT_THROW(codec.encode(Conditions(5, std::vector<ConditionIndex>(3)), Conditions(4, std::vector<ConditionIndex>(1)),
                            {0}, kept),
               std::runtime_error);
  EXPECT_EQ(kept, Genome(10, true)) << "a refused encode changed the genome";
}

TEST_F(VantrelCodecTest, DecodingRefusesShortGenomes) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  FuzzySystem system(4, 3, 1, 2);
  EXPECT_THROW(codec.setRulesGenome(system, Genome(85)), std::runtime_error);
  EXPECT_THROW(codec.setMFsGenome(system, Genome(29)), std::runtime_error);
  // A genome longer than the layout is accepted, and one shorter by a single bit is not.
  EXPECT_NO_THROW(codec.setRulesGenome(system, Genome(87)));
}

TEST_F(VantrelCodecTest, ModifyRuleAntecedentTouchesOnlyTheVariableBitsOfOneSlot) {
  VantrelCodec codec(dfin, dfout, makeParams(2));
  RandomGenerator generator(3);
  struct Case {
    int rule_idx, condition_idx, var_idx;
    int first_bit;
    const char* bits;
  };
  // The first bit is 17 * rule + 5 * condition, so rule 4, condition 1 starts at 68 + 5 = 73. The
  // number goes in with its least significant bit first and loses what does not fit: 9 keeps its
  // low three bits, 1, written as 100.
  const std::vector<Case> cases = {{1, 0, 2, 17, "010"}, {0, 2, 7, 10, "111"}, {4, 1, 9, 73, "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_bit);
    Genome genome(90);  // longer than the layout: the extra bits stay
    // Random surroundings make a write to a neighbouring bit visible.
    BitArrayUtils::randomize(genome, generator);
    Genome expected = genome;
    for (int j = 0; j < 3; ++j) expected[static_cast<size_t>(c.first_bit + j)] = c.bits[j] == '1';
    codec.modifyRuleAntecedent(genome, c.rule_idx, c.condition_idx, c.var_idx);
    EXPECT_EQ(genome, expected);
  }

  Genome genome(86);
  // Valid rules are 0 to 4 and valid conditions 0 to 2, so these slots lie just outside on either
  // end. The variable index 1 would set a bit in the zero genome if a write got through.
  for (const auto& slot : std::vector<std::pair<int, int>>{{5, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
    EXPECT_THROW(codec.modifyRuleAntecedent(genome, slot.first, slot.second, 1), std::out_of_range);
  }
  EXPECT_EQ(genome, Genome(86));
}
