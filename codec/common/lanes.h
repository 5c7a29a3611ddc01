// Four doubles operated on side by side, one independent chain of arithmetic
// per lane. With the compiler's vector extension every operation acts lane by
// lane exactly as the scalar operation would (contraction stays off), so a loop
// over Lanes gives the bits of four scalar loops. The helpers pass Lanes by
// reference only, so that no vector crosses a call boundary by value.
//
// Lanes is one 256-bit vector, what AVX2 registers hold. Processors with 128-bit
// vector registers (SSE2, NEON) run the same bodies over PairedLanes, the four
// lanes as two 128-bit halves: compilers keep those in registers, where they
// spill a 256-bit vector they must split to the stack on every operation. The
// lane-by-lane arithmetic, and so every bit, is the same.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace g7231 {

inline constexpr int lane_count = 4;

typedef double Lanes __attribute__((vector_size(lane_count * sizeof(double))));
// What comparing two Lanes gives: all bits set in a lane where the comparison holds, else 0;
// it selects lane by lane in mask ? a : b.
typedef long long LaneMask __attribute__((vector_size(lane_count * sizeof(long long))));

// Lanes as arrays that pass between procedures hold them, whichever lane type the
// procedures compute in: load_lanes and store_lanes move values in and out.
typedef Lanes LaneStore;

typedef double HalfLanes __attribute__((vector_size(lane_count / 2 * sizeof(double))));

// Lanes 0, 1 in low, lanes 2, 3 in high; the memory layout of Lanes.
struct PairedLanes {
  HalfLanes low, high;

  [[gnu::always_inline]] double operator[](int lane) const { return lane < 2 ? low[lane] : high[lane - 2]; }
  [[gnu::always_inline]] PairedLanes& operator+=(const PairedLanes& b) {
    low += b.low;
    high += b.high;
    return *this;
  }
  [[gnu::always_inline]] PairedLanes& operator-=(const PairedLanes& b) {
    low -= b.low;
    high -= b.high;
    return *this;
  }
  [[gnu::always_inline]] PairedLanes& operator*=(const PairedLanes& b) {
    low *= b.low;
    high *= b.high;
    return *this;
  }
};

// What comparing two PairedLanes gives, as LaneMask for Lanes.
struct PairedMask {
  long long __attribute__((vector_size(2 * sizeof(long long)))) low, high;

  [[gnu::always_inline]] long long operator[](int lane) const { return lane < 2 ? low[lane] : high[lane - 2]; }
  [[gnu::always_inline]] PairedMask& operator&=(const PairedMask& b) {
    low &= b.low;
    high &= b.high;
    return *this;
  }
};

[[gnu::always_inline]] inline PairedMask operator&(const PairedMask& a, const PairedMask& b) {
  return {a.low & b.low, a.high & b.high};
}
[[gnu::always_inline]] inline PairedMask operator|(const PairedMask& a, const PairedMask& b) {
  return {a.low | b.low, a.high | b.high};
}

// Floats as many to a vector as the registers of a lane type hold: eight beside Lanes
// (one 256-bit register), four beside PairedLanes (one 128-bit register).
typedef float FloatLanes __attribute__((vector_size(8 * sizeof(float))));
typedef float HalfFloatLanes __attribute__((vector_size(4 * sizeof(float))));
template <class V>
struct FloatsBeside {
  typedef FloatLanes type;
};
template <>
struct FloatsBeside<PairedLanes> {
  typedef HalfFloatLanes type;
};

// v: out, x in every lane.
template <class F>
[[gnu::always_inline]] inline void broadcast_floats(F& v, float x) {
  const F first = {x};
  if constexpr (sizeof(F) == sizeof(HalfFloatLanes)) {
    v = __builtin_shufflevector(first, first, 0, 0, 0, 0);
  } else {
    v = __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

// What comparing two V gives.
template <class V>
using MaskOf = decltype(V{} < V{});

// Vector registers one V takes: blocks of V that share a load are sized by it.
template <class V>
inline constexpr int registers_per_vector = 1;
template <>
inline constexpr int registers_per_vector<PairedLanes> = 2;

// The lanes one vector register of V holds: loops whose sums outnumber the registers
// run once per register's share of the lanes, over this type.
template <class V>
struct RegisterOf {
  typedef V type;
};
template <>
struct RegisterOf<PairedLanes> {
  typedef HalfLanes type;
};

[[gnu::always_inline]] inline PairedLanes operator+(const PairedLanes& a, const PairedLanes& b) {
  return {a.low + b.low, a.high + b.high};
}
[[gnu::always_inline]] inline PairedLanes operator-(const PairedLanes& a, const PairedLanes& b) {
  return {a.low - b.low, a.high - b.high};
}
[[gnu::always_inline]] inline PairedLanes operator*(const PairedLanes& a, const PairedLanes& b) {
  return {a.low * b.low, a.high * b.high};
}
[[gnu::always_inline]] inline PairedLanes operator-(const PairedLanes& a) { return {-a.low, -a.high}; }

[[gnu::always_inline]] inline PairedMask operator>(const PairedLanes& a, const PairedLanes& b) {
  return {a.low > b.low, a.high > b.high};
}
[[gnu::always_inline]] inline PairedMask operator<(const PairedLanes& a, const PairedLanes& b) {
  return {a.low < b.low, a.high < b.high};
}
[[gnu::always_inline]] inline PairedMask operator<=(const PairedLanes& a, const PairedLanes& b) {
  return {a.low <= b.low, a.high <= b.high};
}
[[gnu::always_inline]] inline PairedMask operator==(const PairedLanes& a, const PairedLanes& b) {
  return {a.low == b.low, a.high == b.high};
}

// v: in/out, each lane's sign bit cleared: |v| lane by lane, NaN staying NaN.
[[gnu::always_inline]] inline void abs_lanes(Lanes& v) {
  LaneMask magnitude_bits;
  for (int q = 0; q < lane_count; ++q) magnitude_bits[q] = std::numeric_limits<int64_t>::max();
  v = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & magnitude_bits);
}
[[gnu::always_inline]] inline void abs_lanes(PairedLanes& v) {
  typedef long long HalfMask __attribute__((vector_size(sizeof(HalfLanes))));
  const HalfMask magnitude_bits = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()};
  v.low = reinterpret_cast<HalfLanes>(reinterpret_cast<HalfMask>(v.low) & magnitude_bits);
  v.high = reinterpret_cast<HalfLanes>(reinterpret_cast<HalfMask>(v.high) & magnitude_bits);
}

// out: lanes 1, 0, 3, 2 of v; v: in.
[[gnu::always_inline]] inline void swap_neighbour_lanes(Lanes& out, const Lanes& v) {
  out = __builtin_shufflevector(v, v, 1, 0, 3, 2);
}
[[gnu::always_inline]] inline void swap_neighbour_lanes(PairedLanes& out, const PairedLanes& v) {
  out.low = __builtin_shufflevector(v.low, v.low, 1, 0);
  out.high = __builtin_shufflevector(v.high, v.high, 1, 0);
}

// out: lanes 2, 3, 0, 1 of v; v: in.
[[gnu::always_inline]] inline void swap_lane_pairs(Lanes& out, const Lanes& v) {
  out = __builtin_shufflevector(v, v, 2, 3, 0, 1);
}
[[gnu::always_inline]] inline void swap_lane_pairs(PairedLanes& out, const PairedLanes& v) {
  out.low = v.high;
  out.high = v.low;
}

// rows: in/out, four vectors; afterwards rows[k][c] holds what rows[c][k] held.
[[gnu::always_inline]] inline void transpose_lanes(Lanes rows[lane_count]) {
  const Lanes low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 2, 6);
  const Lanes high01 = __builtin_shufflevector(rows[0], rows[1], 1, 5, 3, 7);
  const Lanes low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 2, 6);
  const Lanes high23 = __builtin_shufflevector(rows[2], rows[3], 1, 5, 3, 7);
  rows[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
  rows[1] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
  rows[2] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
  rows[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}
[[gnu::always_inline]] inline void transpose_lanes(PairedLanes rows[lane_count]) {
  const PairedLanes r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
  rows[0] = {__builtin_shufflevector(r0.low, r1.low, 0, 2), __builtin_shufflevector(r2.low, r3.low, 0, 2)};
  rows[1] = {__builtin_shufflevector(r0.low, r1.low, 1, 3), __builtin_shufflevector(r2.low, r3.low, 1, 3)};
  rows[2] = {__builtin_shufflevector(r0.high, r1.high, 0, 2), __builtin_shufflevector(r2.high, r3.high, 0, 2)};
  rows[3] = {__builtin_shufflevector(r0.high, r1.high, 1, 3), __builtin_shufflevector(r2.high, r3.high, 1, 3)};
}

// out: lanes 3, 2, 1, 0 of v; v: in.
[[gnu::always_inline]] inline void reverse_lanes(Lanes& out, const Lanes& v) {
  out = __builtin_shufflevector(v, v, 3, 2, 1, 0);
}
[[gnu::always_inline]] inline void reverse_lanes(PairedLanes& out, const PairedLanes& v) {
  out.low = __builtin_shufflevector(v.high, v.high, 1, 0);
  out.high = __builtin_shufflevector(v.low, v.low, 1, 0);
}

// Bit q set where lane q of mask is set; mask: in, as comparing two vectors gives.
// x86 forms the bits in one instruction a register (movmskpd, movmskps).
template <class M>
[[gnu::always_inline]] inline unsigned lane_bits(const M& mask) {
  unsigned bits = 0;
  for (unsigned q = 0; q < sizeof mask / sizeof mask[0]; ++q) bits |= (mask[q] != 0 ? 1u : 0u) << q;
  return bits;
}
#if defined(__SSE2__)
[[gnu::always_inline]] inline unsigned lane_bits(const PairedMask& mask) {
  return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask.low)) |
                               _mm_movemask_pd(reinterpret_cast<__m128d>(mask.high)) << 2);
}
[[gnu::always_inline]] inline unsigned lane_bits(const MaskOf<HalfFloatLanes>& mask) {
  return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(mask)));
}
#endif

// True when some lane of mask is set; mask: in, as comparing two vectors gives.
template <class M>
[[gnu::always_inline]] inline bool any_lane(const M& mask) {
  uint64_t words[sizeof mask / sizeof(uint64_t)];
  std::memcpy(words, &mask, sizeof mask);
  uint64_t any = 0;
  for (const uint64_t w : words) any |= w;
  return any != 0;
}
#if defined(__SSE2__)
[[gnu::always_inline]] inline bool any_lane(const PairedMask& mask) {
  return _mm_movemask_pd(reinterpret_cast<__m128d>(mask.low | mask.high)) != 0;
}
[[gnu::always_inline]] inline bool any_lane(const MaskOf<HalfFloatLanes>& mask) { return lane_bits(mask) != 0; }
#endif

// True when some lane of a or b has its sign bit set (a negative value, -0.0, or a NaN that
// carries it); a, b: in.
template <class V>
[[gnu::always_inline]] inline bool any_sign_bit(const V& a, const V& b) {
  uint64_t words[2][sizeof a / sizeof(uint64_t)];
  std::memcpy(words[0], &a, sizeof a);
  std::memcpy(words[1], &b, sizeof b);
  uint64_t any = 0;
  for (const auto& row : words) {
    for (const uint64_t w : row) any |= w;
  }
  return any >> 63 != 0;
}
#if defined(__SSE2__)
[[gnu::always_inline]] inline bool any_sign_bit(const PairedLanes& a, const PairedLanes& b) {
  return _mm_movemask_pd(_mm_or_pd(_mm_or_pd(a.low, a.high), _mm_or_pd(b.low, b.high))) != 0;
}
#endif

// v: in/out, takes a's lanes where mask is set; mask: in, as comparing two V gives; a: in.
template <class V, class M>
[[gnu::always_inline]] inline void take_lanes(V& v, const M& mask, const V& a) {
  v = mask ? a : v;
}
template <>
[[gnu::always_inline]] inline void take_lanes(PairedLanes& v, const PairedMask& mask, const PairedLanes& a) {
  v.low = mask.low ? a.low : v.low;
  v.high = mask.high ? a.high : v.high;
}

// v: in/out, takes x's lanes where x > v, so that NaN in x never counts; x: in.
template <class V>
[[gnu::always_inline]] inline void keep_larger(V& v, const V& x) {
  take_lanes(v, x > v, x);
}
#if defined(__SSE2__)
// maxpd is that selection in one instruction; compilers do not always find it.
template <>
[[gnu::always_inline]] inline void keep_larger(PairedLanes& v, const PairedLanes& x) {
  v.low = _mm_max_pd(x.low, v.low);
  v.high = _mm_max_pd(x.high, v.high);
}
#endif

// v: out; p: in, 4 values, any alignment.
template <class V>
[[gnu::always_inline]] inline void load_lanes(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}
template <>
[[gnu::always_inline]] inline void load_lanes(PairedLanes& v, const double* p) {
  std::memcpy(&v.low, p, sizeof v.low);
  std::memcpy(&v.high, p + 2, sizeof v.high);
}

// p: out, 4 values, any alignment; v: in.
template <class V>
[[gnu::always_inline]] inline void store_lanes(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}
template <>
[[gnu::always_inline]] inline void store_lanes(double* p, const PairedLanes& v) {
  std::memcpy(p, &v.low, sizeof v.low);
  std::memcpy(p + 2, &v.high, sizeof v.high);
}

// v: out; p: in, 4 values at an address aligned to 32 bytes, which lets compilers fold the
// load into the arithmetic that uses it.
template <class V>
[[gnu::always_inline]] inline void load_aligned_lanes(V& v, const double* p) {
  load_lanes(v, static_cast<const double*>(__builtin_assume_aligned(p, sizeof(Lanes))));
}

// v: out; m: in.
template <class V>
[[gnu::always_inline]] inline void load_lanes(V& v, const LaneStore& m) {
  load_lanes(v, reinterpret_cast<const double*>(&m));
}

// m: out; v: in.
template <class V>
[[gnu::always_inline]] inline void store_lanes(LaneStore& m, const V& v) {
  store_lanes(reinterpret_cast<double*>(&m), v);
}

// v: out, lanes 0..3 hold a, b, c, d.
[[gnu::always_inline]] inline void make_lanes(Lanes& v, double a, double b, double c, double d) {
  v = Lanes{a, b, c, d};
}
[[gnu::always_inline]] inline void make_lanes(PairedLanes& v, double a, double b, double c, double d) {
  v = {HalfLanes{a, b}, HalfLanes{c, d}};
}

// out: out, the four lanes of v rounded to float; v: in.
[[gnu::always_inline]] inline void round_to_floats(float out[lane_count], const Lanes& v) {
  const HalfFloatLanes f = __builtin_convertvector(v, HalfFloatLanes);
  std::memcpy(out, &f, sizeof f);
}
[[gnu::always_inline]] inline void round_to_floats(float out[lane_count], const PairedLanes& v) {
  typedef float PairOfFloats __attribute__((vector_size(2 * sizeof(float))));
  const PairOfFloats low = __builtin_convertvector(v.low, PairOfFloats);
  const PairOfFloats high = __builtin_convertvector(v.high, PairOfFloats);
  std::memcpy(out, &low, sizeof low);
  std::memcpy(out + 2, &high, sizeof high);
}

// v: out, lane q holds q.
[[gnu::always_inline]] inline void lane_numbers(Lanes& v) { v = Lanes{0.0, 1.0, 2.0, 3.0}; }
[[gnu::always_inline]] inline void lane_numbers(PairedLanes& v) { v = {HalfLanes{0.0, 1.0}, HalfLanes{2.0, 3.0}}; }

// v: out, lane q the value p[stride * q].
[[gnu::always_inline]] inline void gather_lanes(Lanes& v, const double* p, int stride) {
  v = Lanes{p[0], p[stride], p[2 * stride], p[3 * stride]};
}
[[gnu::always_inline]] inline void gather_lanes(PairedLanes& v, const double* p, int stride) {
  v.low = HalfLanes{p[0], p[stride]};
  v.high = HalfLanes{p[2 * stride], p[3 * stride]};
}

// v: out, x in every lane. Written as a shuffle, which compilers turn into one broadcast load.
[[gnu::always_inline]] inline void broadcast_lanes(Lanes& v, double x) {
  const Lanes first = {x};
  v = __builtin_shufflevector(first, first, 0, 0, 0, 0);
}
[[gnu::always_inline]] inline void broadcast_lanes(PairedLanes& v, double x) {
  const HalfLanes first = {x};
  v.low = __builtin_shufflevector(first, first, 0, 0);
  v.high = v.low;
}
// The same for one 128-bit register's share of the lanes.
[[gnu::always_inline]] inline void broadcast_lanes(HalfLanes& v, double x) {
  const HalfLanes first = {x};
  v = __builtin_shufflevector(first, first, 0, 0);
}
// v: out, x in every lane; x: in, one register's share of a broadcast, as broadcast_lanes
// gives it. Broadcasts kept one register wide take half the stores on 128-bit vectors.
[[gnu::always_inline]] inline void widen_broadcast(Lanes& v, const Lanes& x) { v = x; }
[[gnu::always_inline]] inline void widen_broadcast(PairedLanes& v, const HalfLanes& x) {
  v.low = x;
  v.high = x;
}

// sums: in/out, count vectors; x: in; y: in, vector v's four values start at y + stride * v.
// Adds x times those values to sums[v], lane by lane: one more term of 4 * count sums.
template <int count, class V>
[[gnu::always_inline]] inline void add_products(V sums[count], double x, const double* y, int stride) {
  V xs;
  broadcast_lanes(xs, x);
  for (int v = 0; v < count; ++v) {
    V ys;
    load_lanes(ys, y + stride * v);
    sums[v] += xs * ys;
  }
}

}  // namespace g7231
