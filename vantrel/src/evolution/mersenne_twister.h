#ifndef VANTREL_MERSENNE_TWISTER_H
#define VANTREL_MERSENNE_TWISTER_H

#include <array>
#include <cstdint>

namespace vantrel {

// MT19937 with the standard parameters and seeding, giving exactly the outputs of std::mt19937.
// Mutation draws one output per genome bit, so a search spends a good share of its serial time
// here: the state is twisted and tempered 624 outputs at a time, four at once where SSE2 exists,
// and a draw is then a read from that block.
class MersenneTwister {
 public:
  explicit MersenneTwister(std::uint32_t seed);

  std::uint32_t operator()() {
    if (next_ == N) refill();
    return outputs_[next_++];
  }

 private:
  static constexpr int N = 624;
  static constexpr int M = 397;

  void refill();

  std::array<std::uint32_t, N> state_{};
  std::array<std::uint32_t, N> outputs_{};
  int next_ = N;
};

}  // namespace vantrel

#endif
