#ifndef VANTREL_SIMD_PACK_H
#define VANTREL_SIMD_PACK_H

// Two doubles processed as one: SSE2 (the x86-64 baseline) when the compiler targets it, plain code
// otherwise. The column loops of inference and metrics are written against these operations only.
//
// Every operation is the IEEE operation of the scalar code it replaces, lane by lane: packed SSE2
// arithmetic rounds exactly as the scalar SSE2 instructions do, comparisons are the ordered ones
// (false with a NaN) except `ne`, which is true with a NaN like `!=`, and `select` copies bits. A loop
// written with them therefore gives, bit for bit, what the straightforward scalar loop gives. The one
// freedom left is the one scalar code has too: when both operands of + or * are NaNs, which of the
// two comes out is not fixed by IEEE 754, and compilers swap those operands as they please.

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {
namespace simd {

constexpr int LANES = 2;

#if defined(__SSE2__)

struct Pack {
  __m128d v;
};
// A lane is true when all its bits are set.
struct Mask {
  __m128d v;
};

inline Pack load(const double* p) { return {_mm_loadu_pd(p)}; }
// Lane 0 from p, lane 1 from `fill`: for the last row of an odd count.
inline Pack loadFirst(const double* p, double fill) { return {_mm_set_pd(fill, *p)}; }
inline void store(double* p, Pack a) { _mm_storeu_pd(p, a.v); }
inline Pack broadcast(double x) { return {_mm_set1_pd(x)}; }
inline double lane0(Pack a) { return _mm_cvtsd_f64(a.v); }
inline double lane1(Pack a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }

inline Pack operator+(Pack a, Pack b) { return {_mm_add_pd(a.v, b.v)}; }
inline Pack operator-(Pack a, Pack b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Pack operator*(Pack a, Pack b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Pack operator/(Pack a, Pack b) { return {_mm_div_pd(a.v, b.v)}; }
// Clears the sign bit, as std::fabs does.
inline Pack fabs(Pack a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }

inline Mask lt(Pack a, Pack b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Mask le(Pack a, Pack b) { return {_mm_cmple_pd(a.v, b.v)}; }
inline Mask gt(Pack a, Pack b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Mask ge(Pack a, Pack b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline Mask eq(Pack a, Pack b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline Mask ne(Pack a, Pack b) { return {_mm_cmpneq_pd(a.v, b.v)}; }
inline Mask isnan(Pack a) { return {_mm_cmpunord_pd(a.v, a.v)}; }

inline Mask operator&(Mask a, Mask b) { return {_mm_and_pd(a.v, b.v)}; }
inline Mask operator|(Mask a, Mask b) { return {_mm_or_pd(a.v, b.v)}; }
inline Mask operator^(Mask a, Mask b) { return {_mm_xor_pd(a.v, b.v)}; }
inline Mask noLane() { return {_mm_setzero_pd()}; }
// Bit k set when lane k is true.
inline int lanes(Mask m) { return _mm_movemask_pd(m.v); }
// A mask kept in memory as two doubles (all bits set for true).
inline Mask loadMask(const double* p) { return {_mm_loadu_pd(p)}; }
inline void storeMask(double* p, Mask m) { _mm_storeu_pd(p, m.v); }

inline Mask andNot(Mask a, Mask b) { return {_mm_andnot_pd(b.v, a.v)}; }

// m ? a : b, lane by lane.
inline Pack select(Mask m, Pack a, Pack b) { return {_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v))}; }
// m ? a : +0.0, and m ? +0.0 : a
inline Pack keep(Mask m, Pack a) { return {_mm_and_pd(m.v, a.v)}; }
inline Pack keepUnless(Mask m, Pack a) { return {_mm_andnot_pd(m.v, a.v)}; }
// m ? NaN : a (some NaN: for values only compared afterwards)
inline Pack nanWhere(Mask m, Pack a) { return {_mm_or_pd(m.v, a.v)}; }
// a < b ? a : b and a > b ? a : b, which is what MINPD and MAXPD compute (NaN and zeros included).
inline Pack minOf(Pack a, Pack b) { return {_mm_min_pd(a.v, b.v)}; }
inline Pack maxOf(Pack a, Pack b) { return {_mm_max_pd(a.v, b.v)}; }

// Per-lane counts of true lanes: a true lane is all ones, -1 as an integer.
struct Count {
  __m128i v;
};
inline Count noCount() { return {_mm_setzero_si128()}; }
inline Count countTrue(Count c, Mask m) { return {_mm_sub_epi64(c.v, _mm_castpd_si128(m.v))}; }
inline long long total(Count c) {
  alignas(16) long long lanes[LANES];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), c.v);
  return lanes[0] + lanes[1];
}

#else

struct Pack {
  double v[LANES];
};
struct Mask {
  bool v[LANES];
};

inline Pack load(const double* p) { return {{p[0], p[1]}}; }
inline Pack loadFirst(const double* p, double fill) { return {{p[0], fill}}; }
inline void store(double* p, Pack a) {
  p[0] = a.v[0];
  p[1] = a.v[1];
}
inline Pack broadcast(double x) { return {{x, x}}; }
inline double lane0(Pack a) { return a.v[0]; }
inline double lane1(Pack a) { return a.v[1]; }

#define VANTREL_SIMD_LANEWISE(result, expr) \
  result r;                                 \
  for (int k = 0; k < LANES; ++k) r.v[k] = (expr); \
  return r

inline Pack operator+(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, a.v[k] + b.v[k]); }
inline Pack operator-(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, a.v[k] - b.v[k]); }
inline Pack operator*(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, a.v[k] * b.v[k]); }
inline Pack operator/(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, a.v[k] / b.v[k]); }
inline Pack fabs(Pack a) { VANTREL_SIMD_LANEWISE(Pack, std::fabs(a.v[k])); }

inline Mask lt(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] < b.v[k]); }
inline Mask le(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] <= b.v[k]); }
inline Mask gt(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] > b.v[k]); }
inline Mask ge(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] >= b.v[k]); }
inline Mask eq(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] == b.v[k]); }
inline Mask ne(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] != b.v[k]); }
inline Mask isnan(Pack a) { VANTREL_SIMD_LANEWISE(Mask, std::isnan(a.v[k])); }

inline Mask operator&(Mask a, Mask b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] && b.v[k]); }
inline Mask operator|(Mask a, Mask b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] || b.v[k]); }
inline Mask operator^(Mask a, Mask b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] != b.v[k]); }
inline Mask noLane() { return {{false, false}}; }
inline int lanes(Mask m) { return (m.v[0] ? 1 : 0) | (m.v[1] ? 2 : 0); }
inline Mask loadMask(const double* p) { VANTREL_SIMD_LANEWISE(Mask, std::isnan(p[k])); }
inline void storeMask(double* p, Mask m) {
  for (int k = 0; k < LANES; ++k) p[k] = m.v[k] ? std::numeric_limits<double>::quiet_NaN() : 0.0;
}

inline Mask andNot(Mask a, Mask b) { VANTREL_SIMD_LANEWISE(Mask, a.v[k] && !b.v[k]); }

inline Pack select(Mask m, Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, m.v[k] ? a.v[k] : b.v[k]); }
inline Pack keep(Mask m, Pack a) { VANTREL_SIMD_LANEWISE(Pack, m.v[k] ? a.v[k] : 0.0); }
inline Pack keepUnless(Mask m, Pack a) { VANTREL_SIMD_LANEWISE(Pack, m.v[k] ? 0.0 : a.v[k]); }
inline Pack nanWhere(Mask m, Pack a) {
  VANTREL_SIMD_LANEWISE(Pack, m.v[k] ? std::numeric_limits<double>::quiet_NaN() : a.v[k]);
}
inline Pack minOf(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, a.v[k] < b.v[k] ? a.v[k] : b.v[k]); }
inline Pack maxOf(Pack a, Pack b) { VANTREL_SIMD_LANEWISE(Pack, a.v[k] > b.v[k] ? a.v[k] : b.v[k]); }

struct Count {
  long long v[LANES];
};
inline Count noCount() { return {{0, 0}}; }
inline Count countTrue(Count c, Mask m) { VANTREL_SIMD_LANEWISE(Count, c.v[k] + (m.v[k] ? 1 : 0)); }
inline long long total(Count c) { return c.v[0] + c.v[1]; }

#undef VANTREL_SIMD_LANEWISE

#endif

// Room for n values rounded up to whole packs, so that every loop runs on whole packs.
inline int paddedLength(int n) { return (n + LANES - 1) / LANES * LANES; }

// out[0 .. length) = value, length a whole number of packs.
inline void fill(double* out, int length, double value) {
  const Pack v = broadcast(value);
  for (int i = 0; i < length; i += LANES) store(out + i, v);
}

}  // namespace simd
}  // namespace vantrel

#endif
