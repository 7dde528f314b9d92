/*
 * Pins the random generator and the bit helpers to exact values, so that the same seed keeps
 * giving the same numbers and genomes. The generator is held against literal outputs, against
 * std::mt19937 and against a twin of the same seed whose raw outputs are scaled by hand. The bit
 * helpers run on short genomes written as lists of 0 and 1. The twin comparisons depend on call
 * order: both generators must have been read equally often before each expectation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "evolution/genome.h"
#include "evolution/mersenne_twister.h"

using vantrel::Genome;
using vantrel::RandomGenerator;
namespace BitArrayUtils = vantrel::BitArrayUtils;

namespace {

// Brings a 32-bit output into [0, 1): even the largest, 4294967295, stays below 1.
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

Genome bits(const std::vector<int>& values) {
  Genome genome;
  for (int v : values) genome.push_back(v != 0);
  return genome;
}

}  // namespace

TEST(RandomGeneratorTest, ProducesTheReferenceSequences) {
  struct Case {
    int seed;
    std::vector<std::uint32_t> first_outputs;
  };
  const Case cases[] = {
      {5489, {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u}},
      {0, {2357136044u, 2546248239u, 3071714933u, 3626093760u, 2588848963u}},
      {42, {1608637542u, 3421126067u, 4083286876u, 787846414u, 3143890026u}},
      {-1, {419326371u}},  // the seed is taken as an unsigned 32-bit value
  };
  for (const Case& c : cases) {
    RandomGenerator generator(c.seed);
    for (std::uint32_t expected : c.first_outputs) EXPECT_EQ(generator(), expected) << "seed " << c.seed;
  }

  // The C++ standard fixes this 10000th output for std::mt19937 with its default seed 5489. It
  // falls in the seventeenth block of 624 words.
  RandomGenerator generator(5489);
  std::uint32_t output = 0;
  for (int i = 0; i < 10000; ++i) output = generator();
  EXPECT_EQ(output, 4123659995u);
}

TEST(MersenneTwisterTest, GivesTheOutputsOfTheStandardEngine) {
  // Several blocks of 624, so that every part of the twist meets words it has rewritten.
  for (std::uint32_t seed : {0u, 1u, 5489u, 2147483648u, 4294967295u}) {
    vantrel::MersenneTwister ours(seed);
    std::mt19937 standard(seed);
    for (int i = 0; i < 5 * 624 + 3; ++i) ASSERT_EQ(ours(), standard()) << "seed " << seed << ", output " << i;
  }
}

TEST(RandomGeneratorTest, EachDrawUsesOneEngineOutput) {
  RandomGenerator drawn(42);
  RandomGenerator raw(42);
  EXPECT_EQ(drawn.random(), raw() * kTwoToMinus32);
  EXPECT_EQ(drawn.randomInt(0, 10), static_cast<int>(raw() * kTwoToMinus32 * 10));
  // The range is -2 - (-5) = 3 wide and the product is truncated before the minimum is added, so
  // the results are -5, -4 and -3.
  EXPECT_EQ(drawn.randomInt(-5, -2), -5 + static_cast<int>(raw() * kTwoToMinus32 * 3));
  EXPECT_EQ(drawn.randomInt(1, 1), 1);
  // The empty range 1..1 used up an output as well, and the twin has to skip it to stay in step.
  raw();
  EXPECT_EQ(drawn(), raw());
  EXPECT_EQ(RandomGenerator(5489).random(), 3499211612.0 * kTwoToMinus32);
}

TEST(RandomGeneratorTest, RandomIntStaysBelowMax) {
  RandomGenerator generator(7);
  std::vector<int> seen(3, 0);
  for (int i = 0; i < 3000; ++i) {
    const int v = generator.randomInt(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    ++seen[static_cast<size_t>(v)];
  }
  for (int count : seen) EXPECT_GT(count, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_LT(generator.random(), 1.0);
}

TEST(BitArrayUtilsTest, DecodeReadsLeastSignificantFirst) {
  const Genome genome = bits({0, 1, 0, 1, 1, 0});
  struct Case {
    int offset;
    int nb_bits;
    int expected;
  };
  // Bit i of the slice weighs 2^i: from offset 1 the bits 1, 0, 1, 1 give 1 + 4 + 8 = 13. A zero
  // or negative length gives 0.
  const Case cases[] = {{1, 4, 13}, {1, 0, 0}, {1, -2, 0}, {0, 1, 0}, {3, 2, 3}, {0, 6, 26}};
  for (const Case& c : cases) {
    EXPECT_EQ(BitArrayUtils::decode_number(genome.begin() + c.offset, c.nb_bits), c.expected)
        << "offset " << c.offset << " bits " << c.nb_bits;
  }
}

TEST(BitArrayUtilsTest, EncodeWritesOnlyItsBits) {
  struct Case {
    int value;
    int nb_bits;
    Genome expected;  // with a 1 on each side of the written bits
  };
  // 13 is 1101 in binary, so with three bits 1, 0, 1 are written and the leading 1 is dropped. -1
  // sets each requested bit.
  const Case cases[] = {
      {6, 3, bits({1, 0, 1, 1, 1})},
      {13, 3, bits({1, 1, 0, 1, 1})},
      {-1, 4, bits({1, 1, 1, 1, 1, 1})},
      {0, 2, bits({1, 0, 0, 1})},
      {5, 0, bits({1, 1})},
  };
  for (const Case& c : cases) {
    Genome genome(static_cast<size_t>(c.nb_bits) + 2, true);
    BitArrayUtils::encode_number(c.value, genome.begin() + 1, c.nb_bits);
    EXPECT_EQ(genome, c.expected) << "value " << c.value;
  }
}

TEST(BitArrayUtilsTest, EncodeAndDecodeAreInverse) {
  Genome genome(9, false);
  for (int value = 0; value < 64; ++value) {
    BitArrayUtils::encode_number(value, genome.begin() + 2, 6);
    ASSERT_EQ(BitArrayUtils::decode_number(genome.begin() + 2, 6), value);
  }
  // 70 needs seven bits; with six the 64 is lost and 6 is read back.
  BitArrayUtils::encode_number(70, genome.begin() + 2, 6);
  EXPECT_EQ(BitArrayUtils::decode_number(genome.begin() + 2, 6), 70 % 64);
}

TEST(BitArrayUtilsTest, RandomizeDrawsOneBitPerOutputInOrder) {
  RandomGenerator generator(3);
  RandomGenerator reference(3);
  Genome genome(100, false);
  BitArrayUtils::randomize(genome, generator);
  for (size_t i = 0; i < genome.size(); ++i) {
    // The genome bit is the top bit of its output, set from 2^31 upwards.
    EXPECT_EQ(genome[i], reference() >= 2147483648u) << "bit " << i;
  }

  // An empty genome must draw nothing: both generators have given 100 outputs and must agree on
  // the next.
  Genome empty;
  BitArrayUtils::randomize(empty, generator);
  EXPECT_EQ(generator(), reference());

  RandomGenerator twin_a(11);
  RandomGenerator twin_b(11);
  Genome a(37, false);
  Genome b(37, false);
  BitArrayUtils::randomize(a, twin_a);
  BitArrayUtils::randomize(b, twin_b);
  EXPECT_EQ(a, b);
}

TEST(GenomeTest, PrintsBitsAndResets) {
  // Genome is a standard type, so the operator is found only from inside the namespace.
  using vantrel::operator<<;
  std::ostringstream out;
  out << bits({1, 0, 1, 1});
  EXPECT_EQ(out.str(), "1011");

  std::vector<double> values{1.0, 2.0, 3.0};
  vantrel::reset(values, -1.0);
  EXPECT_EQ(values, (std::vector<double>{-1.0, -1.0, -1.0}));
  Genome genome = bits({1, 0, 1});
  vantrel::reset(genome, false);
  EXPECT_EQ(genome, bits({0, 0, 0}));
}
