/*
 * Turns set positions into fixed-width integer codes in a genome and back. A Discretizer holds the
 * linear map of one variable, and the codec applies one of them per matrix row. A single iterator,
 * passed by reference, carries the place in the genome from the input side to the output side, so
 * inputs go first and each code must advance it by its full width. Encoding checks shapes before
 * it writes, while decoding a whole genome relies on the counts checked at construction.
 */
#include "codec/discretizer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/common.h"

namespace vantrel {

namespace {

// The int holding the 32 low-order bits (two's complement) of an integral double, so that codes beyond the
// int range still contribute exactly their low-order bits to the genome.
int wrapToInt(double integral) {
  if (integral >= static_cast<double>(INT_MIN) && integral <= static_cast<double>(INT_MAX)) {
    return static_cast<int>(integral);
  }
  constexpr double two_pow_32 = 4294967296.0;
  double low = std::fmod(integral, two_pow_32);  // exact for any integral double
  // fmod keeps the sign of its first argument, so a negative remainder is moved into 0 to 2^32 - 1
  // before the unsigned cast: -2147483649 becomes 2147483647.
  if (low < 0) low += two_pow_32;
  return static_cast<int>(static_cast<std::uint32_t>(low));
}

std::string shapeError(const char* side, const std::string& what, int found, int expected) {
  return std::string("DiscretizedFuzzySystemSetPositionsCodec::encode: ") + side + " positions have " +
         std::to_string(found) + " " + what + ", the layout needs " + std::to_string(expected);
}

// Looks at every row because each is a vector with its own length, and one short row would shift
// all the codes after it.
void checkShape(const Matrix<double>& positions, const PosParams& params, const char* side) {
  if (positions.nbrows() != params.nb_vars) {
    throw std::runtime_error(shapeError(side, "rows", positions.nbrows(), params.nb_vars));
  }
  for (const auto& row : positions.rows()) {
    const int nb = static_cast<int>(row.size());
    if (nb != params.nb_sets) throw std::runtime_error(shapeError(side, "positions in a row", nb, params.nb_sets));
  }
}

}  // namespace

Discretizer::Discretizer(double min_value, double max_value, int bits) : min(min_value), max(max_value), nb_bits(bits) {
  if (bits < 1 || bits > 31) {
    throw std::runtime_error("Discretizer: nb_bits must be in 1..31, got " + std::to_string(bits));
  }
  // There is one interval fewer than there are codes, so the lowest code lands on min and the
  // highest on max: 3 bits over 0 to 14 give 7 intervals and a step of 2. The shift is unsigned
  // because 2^31 does not fit an int.
  const int nb_intervals = static_cast<int>((1u << bits) - 1u);
  step = (max - min) / static_cast<double>(nb_intervals);
}

Discretizer Discretizer::fromData(const std::vector<double>& values, int nb_bits) {
  double lo = std::numeric_limits<double>::max();
  double hi = std::numeric_limits<double>::lowest();
  bool has_data = false;
  for (const double x : values) {
    if (is_na(x)) continue;
    has_data = true;
    // Two separate tests, not an else-if: the first number has to replace both starting bounds. A
    // column holding just 3 gives min = max = 3.
    if (x < lo) lo = x;
    if (x > hi) hi = x;
  }
  if (!has_data) throw std::runtime_error("empty or all missing data in Discretizer()!");
  return Discretizer(lo, hi, nb_bits);
}

// With 3 bits, min 0 and step 2, a position of 5 gives 2.5, rounds to code 3 and reads back as 6.
// A position of -2 gives code -1, whose 3 low-order bits are 111, so it reads back from a genome
// as code 7, position 14.
int Discretizer::discretize(double x) const {
  if (step == 0) return 0;
  const double code = std::round((x - min) / step);
  // Tested after the division, so one check covers a non-finite x and a quotient that overflows;
  // wrapToInt needs a finite value.
  if (!std::isfinite(code)) return 0;
  return wrapToInt(code);
}

// The code width on the genome comes from PosParams, but each step was computed from the
// discretizer's own nb_bits, so the two have to agree for the codes to span min to max. Entry v of
// a discretizer list serves row v.
DiscretizedFuzzySystemSetPositionsCodec::DiscretizedFuzzySystemSetPositionsCodec(
    const PosParams& in, const PosParams& out, const std::vector<Discretizer>& in_discretizers,
    const std::vector<Discretizer>& out_discretizers)
    : in_params_(in),
      out_params_(out),
      in_codec_{in.nb_bits},
      out_codec_{out.nb_bits},
      in_discretizers_(in_discretizers),
      out_discretizers_(out_discretizers) {
  // Checked once here so that decoding, which runs for every evaluation, can index without checks.
  if (static_cast<int>(in_discretizers_.size()) != in.nb_vars ||
      static_cast<int>(out_discretizers_.size()) != out.nb_vars) {
    throw std::runtime_error("DiscretizedFuzzySystemSetPositionsCodec: " + std::to_string(in_discretizers_.size()) +
                             " input and " + std::to_string(out_discretizers_.size()) +
                             " output discretizers for " + std::to_string(in.nb_vars) + " input and " +
                             std::to_string(out.nb_vars) + " output variables");
  }
}

int DiscretizedFuzzySystemSetPositionsCodec::getGenomeLength() const {
  return in_params_.nb_vars * in_params_.nb_sets * in_params_.nb_bits +
         out_params_.nb_vars * out_params_.nb_sets * out_params_.nb_bits;
}

void DiscretizedFuzzySystemSetPositionsCodec::decode(Genome::const_iterator& pos, Matrix<double>& in_positions,
                                                     Matrix<double>& out_positions) const {
  in_positions.redim(in_params_.nb_vars, in_params_.nb_sets);
  decode(pos, in_positions, in_discretizers_, in_codec_);
  out_positions.redim(out_params_.nb_vars, out_params_.nb_sets);
  decode(pos, out_positions, out_discretizers_, out_codec_);
}

void DiscretizedFuzzySystemSetPositionsCodec::encode(const Matrix<double>& in_positions,
                                                     const Matrix<double>& out_positions,
                                                     Genome::iterator& pos) const {
  // Both sides are checked before either is written; otherwise a bad output matrix would be
  // noticed after the input bits had been overwritten.
  checkShape(in_positions, in_params_, "input");
  checkShape(out_positions, out_params_, "output");
  encode(in_positions, pos, in_discretizers_, in_codec_);
  encode(out_positions, pos, out_discretizers_, out_codec_);
}

void DiscretizedFuzzySystemSetPositionsCodec::decode(Genome::const_iterator& pos, Matrix<double>& positions,
                                                     const std::vector<Discretizer>& discretizers,
                                                     const IntCodec& codec) {
  const int nbrows = positions.nbrows();
  const int nbcols = positions.nbcols();
  assert(nbrows <= static_cast<int>(discretizers.size()));
  for (int v = 0; v < nbrows; ++v) {
    std::vector<double>& row = positions[v];
    const Discretizer& discretizer = discretizers[static_cast<size_t>(v)];
    for (int s = 0; s < nbcols; ++s) row[static_cast<size_t>(s)] = discretizer.undiscretize(codec.decode(pos));
  }
}

// Leaves pos exactly where decode would. Unflagged input rows do not hold this genome's positions
// afterwards and must not be read as such.
void DiscretizedFuzzySystemSetPositionsCodec::decodeUsed(Genome::const_iterator& pos, Matrix<double>& in_positions,
                                                         Matrix<double>& out_positions,
                                                         const std::vector<bool>& input_rows) const {
  in_positions.redim(in_params_.nb_vars, in_params_.nb_sets);
  decodeRows(pos, in_positions, in_discretizers_, in_codec_, input_rows);
  out_positions.redim(out_params_.nb_vars, out_params_.nb_sets);
  decode(pos, out_positions, out_discretizers_, out_codec_);
}

void DiscretizedFuzzySystemSetPositionsCodec::decodeRows(Genome::const_iterator& pos, Matrix<double>& positions,
                                                         const std::vector<Discretizer>& discretizers,
                                                         const IntCodec& codec, const std::vector<bool>& rows) {
  const int nbrows = positions.nbrows();
  const int nbcols = positions.nbcols();
  assert(nbrows <= static_cast<int>(discretizers.size()));
  // Bits of one row, 12 for 3 sets of 4 bits. A negative width counts as 0 because
  // IntCodec::decode does not move pos then either: a skipped row must advance as far as a decoded
  // one.
  const std::ptrdiff_t row_bits = static_cast<std::ptrdiff_t>(nbcols) * std::max(0, codec.nb_bits);
  for (int v = 0; v < nbrows; ++v) {
    const size_t var = static_cast<size_t>(v);
    // A flag list shorter than the matrix leaves the remaining rows unflagged, so an empty list
    // skips every row.
    if (var >= rows.size() || !rows[var]) {
      pos += row_bits;
      continue;
    }
    std::vector<double>& row = positions[v];
    const Discretizer& discretizer = discretizers[var];
    for (int s = 0; s < nbcols; ++s) row[static_cast<size_t>(s)] = discretizer.undiscretize(codec.decode(pos));
  }
}

void DiscretizedFuzzySystemSetPositionsCodec::encode(const Matrix<double>& positions, Genome::iterator& pos,
                                                     const std::vector<Discretizer>& discretizers,
                                                     const IntCodec& codec) {
  const int nbrows = positions.nbrows();
  const int nbcols = positions.nbcols();
  // Checked before the first bit is written, so a refused call leaves the genome untouched.
  if (nbrows != static_cast<int>(discretizers.size())) {
    throw std::runtime_error("DiscretizedFuzzySystemSetPositionsCodec::encode: " + std::to_string(nbrows) +
                             " rows of positions for " + std::to_string(discretizers.size()) + " discretizers");
  }
  // Unequal rows could not be read back, since decoding takes the same number of codes for every
  // row.
  for (int v = 0; v < nbrows; ++v) {
    if (static_cast<int>(positions[v].size()) != nbcols) {
      throw std::runtime_error("DiscretizedFuzzySystemSetPositionsCodec::encode: row " + std::to_string(v) +
                               " has " + std::to_string(positions[v].size()) + " positions, the first row " +
                               std::to_string(nbcols));
    }
  }
  for (int v = 0; v < nbrows; ++v) {
    const Discretizer& discretizer = discretizers[static_cast<size_t>(v)];
    for (const double position : positions[v]) codec.encode(discretizer.discretize(position), pos);
  }
}

std::ostream& operator<<(std::ostream& out, const DiscretizedFuzzySystemSetPositionsCodec& codec) {
  return out << "DiscretizedFuzzySystemSetPositionsCodec: [getNbInputVars=" << codec.getNbInputVars()
             << ", getNbOutputVars=" << codec.getNbOutputVars() << "]";
}

}  // namespace vantrel
