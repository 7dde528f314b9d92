/*
 * Pins down how RulesCodec maps a rule base to a flat bit genome and back. A genome holds the rule
 * slots one after another, each with its input conditions followed by its output conditions, and
 * the default rules come last. The helpers decodeAll and encodeAll run one direction each and also
 * check that the iterator moved over exactly getGenomeLength() bits, so the tests that use them
 * cover the length as well. Decoding applies no range check to the codes, while encoding throws
 * when a list does not have the size the layout asks for.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/rules_codec.h"

using namespace vantrel;

namespace {

using Conditions = std::vector<std::vector<ConditionIndex>>;

// 4 inputs of 3 sets, 1 output of 2 sets, 5 rules of at most 3 conditions: 17 bits per rule, 86 in all.
RulesCodec exampleCodec() {
  // One input condition takes 3 + 2 = 5 bits, so a rule takes 3 * 5 for its inputs plus 1 + 1 for
  // its output, which is 17. Five rules fill bits 0-84 and the default rule is bit 85. The literal
  // offsets in the tests below rest on these numbers.
  RulesCodec codec;
  codec.in_nb_bits_vars = 3;
  codec.in_nb_bits_sets = 2;
  codec.in_nb_conditions = 3;
  codec.out_nb_bits_vars = 1;
  codec.out_nb_bits_sets = 1;
  codec.out_nb_conditions = 1;
  codec.default_nb_bits = 1;
  codec.nb_default_rules = 1;
  codec.nb_rules = 5;
  return codec;
}

// In both condition lists the outer index is the rule and the inner one the condition slot within
// that rule. The order of the members matters, because some tests fill the struct with a
// positional initializer.
struct Decoded {
  Conditions in, out;
  std::vector<int> defaults;
};

Decoded decodeAll(const RulesCodec& codec, const Genome& genome) {
  Decoded d;
  // decode advances pos itself, so its distance from begin() afterwards is the number of bits
  // read.
  Genome::const_iterator pos = genome.begin();
  codec.decode(pos, d.in, d.out, d.defaults);
  EXPECT_EQ(pos - genome.begin(), codec.getGenomeLength());
  return d;
}

Genome encodeAll(const RulesCodec& codec, const Decoded& d) {
  // encode writes through an iterator and cannot grow the genome, so the full length has to be
  // there before the call.
  Genome genome(static_cast<size_t>(codec.getGenomeLength()));
  Genome::iterator pos = genome.begin();
  codec.encode(d.in, d.out, d.defaults, pos);
  EXPECT_EQ(pos, genome.end());
  return genome;
}

}  // namespace

TEST(RulesCodecTest, ExampleLayoutOf86Bits) {
  const RulesCodec codec = exampleCodec();
  ASSERT_EQ(codec.getGenomeLength(), 86);

  Genome genome(86);
  BitArrayUtils::encode_number(5, genome.begin(), 3);       // bits 0-2: variable of rule 0, condition 0
  BitArrayUtils::encode_number(2, genome.begin() + 3, 2);   // bits 3-4: its set
  // Two conditions of 5 bits come before this one, hence offset 10. Its set bits stay 0, so it
  // decodes to {6, 0}.
  BitArrayUtils::encode_number(6, genome.begin() + 10, 3);  // rule 0, condition 2
  // The output condition starts after the three input conditions, at 3 * 5 = 15.
  genome[15] = true;                                        // rule 0's output variable
  BitArrayUtils::encode_number(3, genome.begin() + 17, 3);  // bits 17-19: rule 1, condition 0
  // Rule 1 starts at bit 17 and its output condition at 17 + 15 = 32, where the variable bit stays
  // 0. The set bit is the next one.
  genome[33] = true;                                        // rule 1's output set
  genome[85] = true;                                        // the default rule

  const Decoded d = decodeAll(codec, genome);
  ASSERT_EQ(d.in.size(), 5u);
  ASSERT_EQ(d.out.size(), 5u);
  EXPECT_EQ(d.in[0], (std::vector<ConditionIndex>{{5, 2}, {0, 0}, {6, 0}}));
  EXPECT_EQ(d.out[0], (std::vector<ConditionIndex>{{1, 0}}));
  EXPECT_EQ(d.in[1], (std::vector<ConditionIndex>{{3, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(d.out[1], (std::vector<ConditionIndex>{{0, 1}}));
  for (size_t r = 2; r < 5; ++r) {
    EXPECT_EQ(d.in[r], (std::vector<ConditionIndex>(3, {0, 0})));
    EXPECT_EQ(d.out[r], (std::vector<ConditionIndex>{{0, 0}}));
  }
  EXPECT_EQ(d.defaults, std::vector<int>{1});

  // Encoding the decoded lists must give the same bits back, which ties the two directions to one
  // layout.
  EXPECT_EQ(encodeAll(codec, d), genome);
}

TEST(RulesCodecTest, UniformGenomesDecodeToTheExtremeCodes) {
  const RulesCodec codec = exampleCodec();
  struct Case {
    bool bit;
    ConditionIndex in, out;
    int default_rule;
  };
  // With all bits set, 3 bits read as 7 and 2 bits as 3, although the example has only 4 inputs
  // and 3 sets. The codec hands such codes on unchanged, so callers have to expect indices that
  // name nothing.
  for (const Case& c : {Case{false, {0, 0}, {0, 0}, 0}, Case{true, {7, 3}, {1, 1}, 1}}) {
    SCOPED_TRACE(c.bit);
    const Decoded d = decodeAll(codec, Genome(86, c.bit));
    ASSERT_EQ(d.in.size(), 5u);
    for (size_t r = 0; r < 5; ++r) {
      EXPECT_EQ(d.in[r], std::vector<ConditionIndex>(3, c.in));
      EXPECT_EQ(d.out[r], std::vector<ConditionIndex>(1, c.out));
    }
    EXPECT_EQ(d.defaults, std::vector<int>{c.default_rule});
  }
}

TEST(RulesCodecTest, ZeroWidthsAndCountsReadNothing) {
  RulesCodec no_set_bits = exampleCodec();
  // A width of 0 takes no bits, so a condition shrinks from 5 bits to 3 and the genome to 5 * 11 +
  // 1 = 56.
  no_set_bits.in_nb_bits_sets = 0;
  ASSERT_EQ(no_set_bits.getGenomeLength(), 5 * (3 * 3 + 2) + 1);
  Genome genome(no_set_bits.getGenomeLength());
  BitArrayUtils::encode_number(2, genome.begin() + 3, 3);  // rule 0, condition 1 follows right after condition 0
  Decoded d = decodeAll(no_set_bits, genome);
  EXPECT_EQ(d.in[0], (std::vector<ConditionIndex>{{0, 0}, {2, 0}, {0, 0}}));
  // Even in a genome of ones the set index is 0, because no bit is read for it.
  d = decodeAll(no_set_bits, Genome(genome.size(), true));
  EXPECT_EQ(d.in[4], std::vector<ConditionIndex>(3, {7, 0}));

  RulesCodec no_inputs = exampleCodec();
  // Each rule keeps only its 2 output bits. The input list still has one entry per rule, and those
  // entries are empty.
  no_inputs.in_nb_conditions = 0;
  ASSERT_EQ(no_inputs.getGenomeLength(), 5 * 2 + 1);
  d = decodeAll(no_inputs, Genome(11, true));
  ASSERT_EQ(d.in.size(), 5u);
  for (const auto& conditions : d.in) EXPECT_TRUE(conditions.empty());
  EXPECT_EQ(d.out[4], (std::vector<ConditionIndex>{{1, 1}}));
  EXPECT_EQ(d.defaults, std::vector<int>{1});
}

TEST(RulesCodecTest, DecodeTrimsLargerContainersToTheLayout) {
  const RulesCodec codec = exampleCodec();
  // The containers start with too many rules, too many conditions and nonzero values, so leftovers
  // of an earlier decode would show up in the comparison.
  Conditions in(7, std::vector<ConditionIndex>(5, {9, 9}));
  Conditions out(6, std::vector<ConditionIndex>(2, {9, 9}));
  std::vector<int> defaults(3, 9);
  const Genome genome(86);
  Genome::const_iterator pos = genome.begin();
  codec.decode(pos, in, out, defaults);
  EXPECT_EQ(in, Conditions(5, std::vector<ConditionIndex>(3)));
  EXPECT_EQ(out, Conditions(5, std::vector<ConditionIndex>(1)));
  EXPECT_EQ(defaults, std::vector<int>{0});
}

TEST(RulesCodecTest, DecodeThenEncodeReproducesAnyGenome) {
  // A rule now takes 3 * 5 + 2 * (2 + 1) = 21 bits, and with two default rules the genome has 5 *
  // 21 + 2 = 107. This covers the loops over several output conditions and several default rules,
  // which the example codec runs just once.
  RulesCodec two_outputs = exampleCodec();
  two_outputs.out_nb_bits_vars = 2;
  two_outputs.out_nb_conditions = 2;
  two_outputs.nb_default_rules = 2;
  RandomGenerator generator(7);
  for (const RulesCodec& codec : {exampleCodec(), two_outputs}) {
    for (int i = 0; i < 10; ++i) {
      Genome genome(static_cast<size_t>(codec.getGenomeLength()));
      BitArrayUtils::randomize(genome, generator);
      EXPECT_EQ(encodeAll(codec, decodeAll(codec, genome)), genome);
    }
  }
}

TEST(RulesCodecTest, EncodeWritesTheLowOrderBits) {
  const RulesCodec codec = exampleCodec();
  // Everything starts at zero and fits the layout in size, so only the values changed below can
  // make a difference.
  Decoded d{Conditions(5, std::vector<ConditionIndex>(3)), Conditions(5, std::vector<ConditionIndex>(1)), {0}};
  d.in[0][0] = {9, -1};  // 9 -> 1 on 3 bits, -1 -> 3 on 2 bits
  d.defaults[0] = 2;     // 2 -> 0 on 1 bit
  const Decoded back = decodeAll(codec, encodeAll(codec, d));
  EXPECT_EQ(back.in[0][0], ConditionIndex(1, 3));
  EXPECT_EQ(back.defaults, std::vector<int>{0});
}

TEST(RulesCodecTest, EncodeRefusesListsThatDifferFromTheLayout) {
  const RulesCodec codec = exampleCodec();
  const Decoded good{Conditions(5, std::vector<ConditionIndex>(3)), Conditions(5, std::vector<ConditionIndex>(1)), {0}};
  struct Case {
    const char* name;
    Decoded d;
    const char* message;
  };
  // Each case starts from lists that fit and then spoils one of them, so the expected message can
  // name the list, the size given and the size needed.
  std::vector<Case> cases(7, Case{"", good, ""});
  cases[0] = {"fewer rules", good, "input condition lists: 4 given, the layout needs 5"};
  cases[0].d.in.pop_back();
  cases[1] = {"more output rules", good, "output condition lists: 6 given, the layout needs 5"};
  // The added list has the one condition the layout asks for, which leaves the number of lists as
  // the only mismatch.
  cases[1].d.out.emplace_back(1);
  cases[2] = {"fewer input conditions", good, "input conditions of rule 2: 2 given, the layout needs 3"};
  cases[2].d.in[2].pop_back();
  cases[3] = {"more input conditions", good, "input conditions of rule 4: 4 given, the layout needs 3"};
  cases[3].d.in[4].emplace_back();
  cases[4] = {"no output condition", good, "output conditions of rule 0: 0 given, the layout needs 1"};
  cases[4].d.out[0].clear();
  cases[5] = {"no default rule", good, "default rules: 0 given, the layout needs 1"};
  cases[5].d.defaults.clear();
  cases[6] = {"two default rules", good, "default rules: 2 given, the layout needs 1"};
  cases[6].d.defaults.push_back(1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists hold mostly zeros, so a genome of ones would reveal bits written before the error
    // was raised.
    Genome genome(86, true);
    Genome::iterator pos = genome.begin();
    try {
      codec.encode(c.d.in, c.d.out, c.d.defaults, pos);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("RulesCodec: ") + c.message);
    }
    EXPECT_EQ(genome, Genome(86, true)) << "a refused encode wrote bits";
  }
}

TEST(RulesCodecTest, StreamOutput) {
  std::ostringstream out;
  out << exampleCodec();
  EXPECT_EQ(out.str(), "RulesCodec: [nb_rules=5, nb_input_vars=3, nb_output_vars=1, nb default rules=1]");
}
