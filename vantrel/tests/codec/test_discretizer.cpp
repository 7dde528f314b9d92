/*
 * Checks how positions on a range become integer codes and how a set of such codes is laid out as
 * bits in a genome. A Discretizer maps a value to a step count from its minimum, and the codec
 * writes these codes for the inputs first and then for the outputs. Both encode and decode move
 * the caller's iterator past the bits they handle, so codecs can be chained on one genome. Most
 * codec tests share one 18-bit layout whose steps are whole numbers, so the expected positions can
 * be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common.h"
#include "codec/discretizer.h"

using namespace vantrel;

namespace {

// An ordinary NaN is distinct from the missing-data marker, and the tests below depend on the two
// being treated differently.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// "1011" gives the genome whose bit 0 is 1, bit 1 is 0, and so on.
Genome bitsOf(const std::string& text) {
  Genome genome;
  for (char c : text) genome.push_back(c == '1');
  return genome;
}

std::string textOf(const Genome& genome) {
  std::string text;
  for (bool bit : genome) text += bit ? '1' : '0';
  return text;
}

// Two inputs of 3 sets on 2 bits, one output of 2 sets on 3 bits: an 18-bit genome.
// Input 0 spans [0, 30] (step 10), input 1 [-1, 2] (step 1), the output [0, 70] (step 10).
DiscretizedFuzzySystemSetPositionsCodec exampleCodec() {
  // The first two groups give variables, sets and bits per position, so the length is 2 * 3 * 2 +
  // 1 * 2 * 3 = 18. A step is the range divided by the highest code, such as 30 / (4 - 1) = 10.
  return DiscretizedFuzzySystemSetPositionsCodec({2, 3, 2}, {1, 2, 3}, {Discretizer(0, 30, 2), Discretizer(-1, 2, 2)},
                                                 {Discretizer(0, 70, 3)});
}

}  // namespace

TEST(DiscretizerTest, FromDataTakesRangeOfNonMissingValues) {
  struct Case {
    const char* name;
    std::vector<double> values;
    int nb_bits;
    double min, max, step;
  };
  const double big = std::numeric_limits<double>::max();
  const double low = std::numeric_limits<double>::lowest();
  // The step is (max - min) / (2^bits - 1), so 2 to 8 on 2 bits gives 6 / 3 = 2. Equal extremes
  // give a step of 0. With 31 bits the highest code is 2147483647, the largest int.
  const std::vector<Case> cases = {
      {"missing skipped", {2, MISSING_DATA_DOUBLE, 8}, 2, 2, 8, 2},
      {"constant column", {5, 5, 5}, 3, 5, 5, 0},
      {"NaN counts but is never an extreme", {NaN, 3, 1}, 1, 1, 3, 2},
      {"single value", {-4}, 4, -4, -4, 0},
      {"31 bits", {0, 2147483647.0}, 31, 0, 2147483647.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Discretizer d = Discretizer::fromData(c.values, c.nb_bits);
    EXPECT_EQ(d.min, c.min);
    EXPECT_EQ(d.max, c.max);
    EXPECT_EQ(d.nb_bits, c.nb_bits);
    EXPECT_EQ(d.step, c.step);
  }

  // Only NaN: passes the missing-data test and keeps the starting extremes.
  const Discretizer only_nan = Discretizer::fromData({NaN, MISSING_DATA_DOUBLE}, 2);
  // Comparisons with NaN are false, so neither extreme is ever updated and the range stays
  // inverted, with the minimum above the maximum.
  EXPECT_EQ(only_nan.min, big);
  EXPECT_EQ(only_nan.max, low);
}

TEST(DiscretizerTest, FromDataRefusesColumnsWithoutData) {
  // No values and only missing values leave nothing to take a range from, and both raise the same
  // error.
  for (const std::vector<double>& values : {std::vector<double>{}, std::vector<double>{MISSING_DATA_DOUBLE}}) {
    try {
      Discretizer::fromData(values, 2);
      FAIL() << "no error for " << values.size() << " values";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "empty or all missing data in Discretizer()!");
    }
  }
}

TEST(DiscretizerTest, RefusesWidthsWithoutAFiniteStep) {
  // A width of 0 would leave a highest code of 0 to divide by, and codes of more than 31 bits do
  // not fit a signed int.
  for (int nb_bits : {0, -1, 32, 33, MISSING_DATA_INT}) {
    SCOPED_TRACE(nb_bits);
    try {
      Discretizer(0, 1, nb_bits);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("nb_bits must be in 1..31"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Discretizer(0, 1, 1).step, 1);
}

TEST(DiscretizerTest, DiscretizeRoundsHalvesAwayFromZeroWithoutClamping) {
  const Discretizer unit(0, 7, 3);  // step 1
  const Discretizer tens(-10, 20, 2);  // step 10
  // This is 2 to the power 32, so adding multiples of it leaves the low 32 bits of a code
  // unchanged.
  const double two32 = 4294967296.0;
  struct Case {
    // Refers to one of the two discretizers above, which must outlive the cases.
    const Discretizer& d;
    double x;
    int code;
  };
  // The value 5 on the range from -10 lies 1.5 steps up and gives 2, and -15 lies half a step
  // below and gives -1. Codes outside the range are kept, so 9 stays 9 although 7 is the highest.
  // NaN and infinity give 0.
  const std::vector<Case> cases = {
      {unit, 0, 0},      {unit, 7, 7},       {unit, 2.5, 3},     {unit, -2.5, -3}, {unit, 3.49, 3},
      {unit, 9, 9},      {tens, -10, 0},     {tens, 5, 2},       {tens, -15, -1},  {tens, 14.9, 2},
      {unit, NaN, 0},    {unit, std::numeric_limits<double>::infinity(), 0},
      // Beyond the int range the code keeps its 32 low-order bits.
      {unit, 256 * two32 + 6, 6}, {unit, -(256 * two32) - 3, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.d.discretize(c.x), c.code);
  }
}

TEST(DiscretizerTest, ConstantDataDecodesEveryCodeToTheValueAndEncodesToZero) {
  // Equal extremes make the step 0, so encoding cannot divide by it and gives 0 for values on
  // either side as well.
  const Discretizer constant = Discretizer::fromData({5, 5}, 2);
  for (int code = 0; code < 4; ++code) EXPECT_EQ(constant.undiscretize(code), 5);
  EXPECT_EQ(constant.discretize(-100), 0);
  EXPECT_EQ(constant.discretize(5), 0);
  EXPECT_EQ(constant.discretize(100), 0);
}

TEST(SetPositionsCodecTest, ExampleLayoutOf18Bits) {
  const auto codec = exampleCodec();
  EXPECT_EQ(codec.getGenomeLength(), 18);
  EXPECT_EQ(codec.getNbInputVars(), 2);
  EXPECT_EQ(codec.getNbOutputVars(), 1);

  // input 0: codes 1, 2, 3; input 1: codes 0, 3, 1; output: codes 5, 2
  const Genome genome = bitsOf("10" "01" "11" "00" "11" "10" "101" "010");
  ASSERT_EQ(genome.size(), 18u);
  Matrix<double> in, out;
  Genome::const_iterator pos = genome.begin();
  // The lowest bit of a code comes first, so "10" is 1 and "01" is 2. Input 1 starts at -1 with
  // step 1, so its codes 0, 3, 1 give -1, 2, 0. The output codes 5 and 2 give 50 and 20.
  codec.decode(pos, in, out);
  EXPECT_EQ(pos, genome.end());
  EXPECT_EQ(in.rows(), (std::vector<std::vector<double>>{{10, 20, 30}, {-1, 2, 0}}));
  EXPECT_EQ(out.rows(), (std::vector<std::vector<double>>{{50, 20}}));

  Genome encoded(18);
  Genome::iterator wpos = encoded.begin();
  codec.encode(in, out, wpos);
  EXPECT_EQ(wpos, encoded.end());
  EXPECT_EQ(textOf(encoded), textOf(genome));
}

TEST(SetPositionsCodecTest, CodecsWorkOneAfterAnotherOnOneGenome) {
  // The position is advanced past exactly the consumed bits, whatever comes after them.
  const auto codec = exampleCodec();
  // Four ones and fourteen zeros fill the 18 bits, and the final one lies just beyond them, where
  // the iterator must stop.
  const Genome genome = bitsOf("1111" + std::string(14, '0') + "1");
  Genome::const_iterator pos = genome.begin();
  Matrix<double> in, out;
  codec.decode(pos, in, out);
  EXPECT_EQ(pos - genome.begin(), 18);
  EXPECT_EQ(*pos, true);
  EXPECT_EQ(in.rows(), (std::vector<std::vector<double>>{{30, 30, 0}, {-1, -1, -1}}));
}

TEST(SetPositionsCodecTest, DecodeReshapesTheMatrices) {
  const auto codec = exampleCodec();
  const Genome genome(18, true);
  struct Case {
    const char* name;
    Matrix<double> in, out;
  };
  // The matrices start empty, too large or too small, and decode must give them the layout's shape
  // each time.
  std::vector<Case> cases = {{"empty", {}, {}}, {"too big", {3, 5}, {2, 1}}, {"too small", {1, 1}, {1, 1}}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills in a value that no code decodes to, so a cell left over from before would show.
    c.in.fill(-7);
    Genome::const_iterator pos = genome.begin();
    codec.decode(pos, c.in, c.out);
    EXPECT_EQ(c.in.rows(), (std::vector<std::vector<double>>{{30, 30, 30}, {2, 2, 2}}));
    EXPECT_EQ(c.out.rows(), (std::vector<std::vector<double>>{{70, 70}}));
  }
}

TEST(SetPositionsCodecTest, DecodeThenEncodeReproducesAnyGenome) {
  const auto codec = exampleCodec();
  RandomGenerator generator(42);
  Matrix<double> in, out;
  for (int i = 0; i < 20; ++i) {
    Genome genome(18);
    BitArrayUtils::randomize(genome, generator);
    Genome::const_iterator pos = genome.begin();
    // The round trip is exact because no range in the layout is constant: each code has a position
    // of its own and rounding leads back to it.
    codec.decode(pos, in, out);
    Genome encoded(18);
    Genome::iterator wpos = encoded.begin();
    codec.encode(in, out, wpos);
    EXPECT_EQ(textOf(encoded), textOf(genome));
  }
}

TEST(SetPositionsCodecTest, PositionsOffTheRangeComeBackAsOtherPositions) {
  // [0, 7] on 3 bits: -2.5 gives the code -3, whose low-order bits are those of 5.
  const DiscretizedFuzzySystemSetPositionsCodec codec({1, 3, 3}, {0, 2, 3}, {Discretizer(0, 7, 3)}, {});
  Matrix<double> in(1, 3), out;
  // The codes are 3, -3 and 9, of which only the low three bits are written. That leaves 3, 5 and
  // 1, or "110", "101" and "100" with the lowest bit first.
  in[0] = {2.5, -2.5, 9};
  Genome genome(9);
  Genome::iterator wpos = genome.begin();
  codec.encode(in, out, wpos);
  EXPECT_EQ(textOf(genome), "110" "101" "100");
  Genome::const_iterator pos = genome.begin();
  codec.decode(pos, in, out);
  EXPECT_EQ(in.rows(), (std::vector<std::vector<double>>{{3, 5, 1}}));
  EXPECT_EQ(out.nbrows(), 0);
}

TEST(SetPositionsCodecTest, SidesWithoutVariablesContributeNoBits) {
  const DiscretizedFuzzySystemSetPositionsCodec none({0, 3, 2}, {0, 2, 3}, {}, {});
  EXPECT_EQ(none.getGenomeLength(), 0);
  const Genome empty;
  // The matrices start with rows, so decode has to shrink them to none.
  Matrix<double> in(2, 2), out(1, 1);
  Genome::const_iterator pos = empty.begin();
  none.decode(pos, in, out);
  EXPECT_EQ(in.nbrows(), 0);
  EXPECT_EQ(out.nbrows(), 0);
  Genome written;
  Genome::iterator wpos = written.begin();
  EXPECT_NO_THROW(none.encode(in, out, wpos));

  // The number of bits depends on the variables: inputs with none add nothing although 3 sets are
  // given, which leaves 1 * 2 * 3 = 6.
  const DiscretizedFuzzySystemSetPositionsCodec outputs_only({0, 3, 2}, {1, 2, 3}, {}, {Discretizer(0, 70, 3)});
  EXPECT_EQ(outputs_only.getGenomeLength(), 6);
}

TEST(SetPositionsCodecTest, RefusesShapesThatDifferFromTheLayout) {
  const auto codec = exampleCodec();
  const Matrix<double> in(2, 3), out(1, 2);
  Matrix<double> ragged(2, 3);
  // Makes the second row longer than the first, so checking only the first row would miss it.
  ragged[1].push_back(0);
  struct Case {
    const char* name;
    Matrix<double> in, out;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"input rows", Matrix<double>(3, 3), out, "input positions have 3 rows, the layout needs 2"},
      {"input sets", Matrix<double>(2, 2), out, "input positions have 2 positions in a row, the layout needs 3"},
      {"ragged input", ragged, out, "input positions have 4 positions in a row, the layout needs 3"},
      {"output rows", in, Matrix<double>(), "output positions have 0 rows, the layout needs 1"},
      {"output sets", in, Matrix<double>(1, 3), "output positions have 3 positions in a row, the layout needs 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with all bits set so that the comparison after the error can reveal a write. The
    // shapes of both sides must therefore be checked before the first bit goes out, even when only
    // the output is wrong.
    Genome genome(18, true);
    Genome::iterator wpos = genome.begin();
    try {
      codec.encode(c.in, c.out, wpos);
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("DiscretizedFuzzySystemSetPositionsCodec::encode: ") + c.message);
    }
    EXPECT_EQ(genome, Genome(18, true)) << "a refused encode wrote bits";
  }

  // One side alone: the rows must match the discretizers and be equally long.
  Genome genome(18, true);
  Genome::iterator wpos = genome.begin();
  // The static form handles one side by itself, and here one row of positions meets an empty list
  // of discretizers.
  EXPECT_THROW(DiscretizedFuzzySystemSetPositionsCodec::encode(Matrix<double>(1, 3), wpos, {}, IntCodec{2}),
               std::runtime_error);
  EXPECT_THROW(DiscretizedFuzzySystemSetPositionsCodec::encode(ragged, wpos, codec.getInputDiscretizers(), IntCodec{2}),
               std::runtime_error);
  EXPECT_EQ(genome, Genome(18, true));

  // Two input variables with only one discretizer are refused at construction, before any genome
  // is involved.
  EXPECT_THROW(DiscretizedFuzzySystemSetPositionsCodec({2, 3, 2}, {1, 2, 3}, {Discretizer(0, 1, 2)},
                                                       {Discretizer(0, 1, 3)}),
               std::runtime_error);
}

TEST(SetPositionsCodecTest, StreamOutput) {
  std::ostringstream out;
  out << exampleCodec();
  EXPECT_EQ(out.str(), "DiscretizedFuzzySystemSetPositionsCodec: [getNbInputVars=2, getNbOutputVars=1]");
}
