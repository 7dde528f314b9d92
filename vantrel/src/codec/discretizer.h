#ifndef VANTREL_DISCRETIZER_H
#define VANTREL_DISCRETIZER_H

#include <iosfwd>
#include <vector>

#include "base/matrix.h"
#include "evolution/genome.h"

namespace vantrel {

// Linear map between the codes 0 … 2^nb_bits - 1 and the data range [min, max] of one variable.
struct Discretizer {
  double min = 0;
  double max = 0;
  int nb_bits = 0;
  double step = 0;

  Discretizer() = default;
  // Refuses nb_bits outside 1…31: 0 would divide by zero and 32 overflows the int code range.
  Discretizer(double min, double max, int nb_bits);

  // Built from the non-missing values of a data column; NaN counts as data but never becomes min or max.
  static Discretizer fromData(const std::vector<double>& values, int nb_bits);

  // Nearest code, halves away from zero, not clamped: out-of-range positions give out-of-range codes.
  // A step of 0 (constant data) and non-finite positions give 0.
  int discretize(double x) const;
  double undiscretize(int code) const { return static_cast<double>(code) * step + min; }
};

// The shape of one side (inputs or outputs) of a membership-function genome.
struct PosParams {
  int nb_vars = 0;
  int nb_sets = 0;
  int nb_bits = 0;
};

// Reads and writes one fixed-width unsigned code, advancing the genome position past it.
struct IntCodec {
  int nb_bits = 0;

  int decode(Genome::const_iterator& pos) const {
    const int value = BitArrayUtils::decode_number(pos, nb_bits);
    if (nb_bits > 0) pos += nb_bits;
    return value;
  }
  // Writes the nb_bits low-order bits of value (two's complement for negative values).
  void encode(int value, Genome::iterator& pos) const {
    BitArrayUtils::encode_number(value, pos, nb_bits);
    if (nb_bits > 0) pos += nb_bits;
  }
};

// Codec between a membership-function genome and the set positions of every input and output variable.
// Layout: for each input variable, for each of its sets, one code of the input width; then the same for
// the outputs. Positions come out in genome order, not sorted.
class DiscretizedFuzzySystemSetPositionsCodec {
 public:
  DiscretizedFuzzySystemSetPositionsCodec(const PosParams& in, const PosParams& out,
                                          const std::vector<Discretizer>& in_discretizers,
                                          const std::vector<Discretizer>& out_discretizers);

  // Reshapes the matrices to nb_vars x nb_sets (no allocation once shaped) and fills them.
  void decode(Genome::const_iterator& pos, Matrix<double>& in_positions, Matrix<double>& out_positions) const;
  // The genome must already have room for the whole layout from pos onward. Matrices whose shape
  // differs from the layout are refused.
  void encode(const Matrix<double>& in_positions, const Matrix<double>& out_positions, Genome::iterator& pos) const;

  // One side, in the matrix's current shape (the column count taken from the first row). Its rows must
  // match the discretizers: unchecked when decoding, refused when encoding.
  static void decode(Genome::const_iterator& pos, Matrix<double>& positions,
                     const std::vector<Discretizer>& discretizers, const IntCodec& codec);
  // decode, but the rows that `rows` does not flag are skipped: their bits are passed over and their
  // cells keep what they held.
  static void decodeRows(Genome::const_iterator& pos, Matrix<double>& positions,
                         const std::vector<Discretizer>& discretizers, const IntCodec& codec,
                         const std::vector<bool>& rows);
  // The whole layout, with only the input rows that `input_rows` flags.
  void decodeUsed(Genome::const_iterator& pos, Matrix<double>& in_positions, Matrix<double>& out_positions,
                  const std::vector<bool>& input_rows) const;
  static void encode(const Matrix<double>& positions, Genome::iterator& pos,
                     const std::vector<Discretizer>& discretizers, const IntCodec& codec);

  int getNbInputVars() const { return in_params_.nb_vars; }
  int getNbOutputVars() const { return out_params_.nb_vars; }
  const PosParams& getInputPosParams() const { return in_params_; }
  const PosParams& getOutputPosParams() const { return out_params_; }
  const std::vector<Discretizer>& getInputDiscretizers() const { return in_discretizers_; }
  const std::vector<Discretizer>& getOutputDiscretizers() const { return out_discretizers_; }
  // Bits of a whole membership-function genome.
  int getGenomeLength() const;

 private:
  PosParams in_params_;
  PosParams out_params_;
  IntCodec in_codec_;
  IntCodec out_codec_;
  std::vector<Discretizer> in_discretizers_;
  std::vector<Discretizer> out_discretizers_;
};

std::ostream& operator<<(std::ostream& out, const DiscretizedFuzzySystemSetPositionsCodec& codec);

}  // namespace vantrel

#endif
