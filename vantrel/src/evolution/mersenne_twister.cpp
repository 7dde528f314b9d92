/*
 * Generates the MT19937 sequence in blocks of 624 words. The constructor only seeds state_; the
 * first draw finds next_ at N and calls refill(), which twists state_ in place and then writes
 * tempered copies to outputs_. The state itself stays untempered, because the next twist starts
 * from it. With SSE2, vector loops take four words at a time and the scalar loops finish what is
 * left, with the same results.
 */
#include "evolution/mersenne_twister.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

namespace {

constexpr std::uint32_t MATRIX_A = 0x9908b0dfu;
constexpr std::uint32_t UPPER = 0x80000000u;
constexpr std::uint32_t LOWER = 0x7fffffffu;

// Joins the top bit of current to the low 31 bits of following. 0u - (y & 1u) is all ones for an
// odd y and zero for an even one, so MATRIX_A is applied without a branch.
inline std::uint32_t twist(std::uint32_t current, std::uint32_t following, std::uint32_t distant) {
  const std::uint32_t y = (current & UPPER) | (following & LOWER);
  return distant ^ (y >> 1) ^ ((0u - (y & 1u)) & MATRIX_A);
}

inline std::uint32_t temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  return y ^ (y >> 18);
}

#if defined(__SSE2__)
inline __m128i load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four consecutive words of the twist: every word read is either not yet rewritten (the following
// and, in the first part, the distant words) or rewritten at least 227 words earlier.
inline void twist4(std::uint32_t* state, int i, int distant) {
  const __m128i current = load(state + i);
  const __m128i following = load(state + i + 1);
  const __m128i y = _mm_or_si128(_mm_and_si128(current, _mm_set1_epi32(static_cast<int>(UPPER))),
                                 _mm_and_si128(following, _mm_set1_epi32(static_cast<int>(LOWER))));
  const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(y, _mm_set1_epi32(1)));
  const __m128i mixed = _mm_xor_si128(_mm_srli_epi32(y, 1), _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(MATRIX_A))));
  store(state + i, _mm_xor_si128(load(state + distant), mixed));
}

inline __m128i temper4(__m128i y) {
  y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
  y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(static_cast<int>(0x9d2c5680u))));
  y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), _mm_set1_epi32(static_cast<int>(0xefc60000u))));
  return _mm_xor_si128(y, _mm_srli_epi32(y, 18));
}
#endif

}  // namespace

MersenneTwister::MersenneTwister(std::uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < N; ++i) {
    const std::uint32_t previous = state_[static_cast<size_t>(i - 1)];
    state_[static_cast<size_t>(i)] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
  }
}

void MersenneTwister::refill() {
  std::uint32_t* s = state_.data();
  int i = 0;
#if defined(__SSE2__)
  // N - M is 227: the vector loop stops at i = 224 and the scalar loop does words 224 to 226.
  for (; i + 4 <= N - M; i += 4) twist4(s, i, i + M);
#endif
  for (; i < N - M; ++i) s[i] = twist(s[i], s[i + 1], s[i + M]);
#if defined(__SSE2__)
  // The last word pairs with word 0, already rewritten, so it is left to the scalar loop.
  for (; i + 4 <= N - 1; i += 4) twist4(s, i, i + M - N);
#endif
  // From here the distant word is i - 227, already rewritten in this pass. With SSE2 nothing is
  // left to do, as words 227 to 622 make 99 full groups of four.
  for (; i < N - 1; ++i) s[i] = twist(s[i], s[i + 1], s[i + M - N]);
  s[N - 1] = twist(s[N - 1], s[0], s[M - 1]);

  int k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= N; k += 4) store(outputs_.data() + k, temper4(load(s + k)));
#endif
  for (; k < N; ++k) outputs_[static_cast<size_t>(k)] = temper(s[k]);
  next_ = 0;
}

}  // namespace vantrel
