// Four doubles operated on side by side, one independent chain of arithmetic
// per lane. With the compiler's vector extension every operation acts lane by
// lane exactly as the scalar operation would (contraction stays off), so a loop
// over Lanes gives the bits of four scalar loops. The helpers pass Lanes by
// reference only, so that no vector crosses a call boundary by value.
#pragma once

#include <cstring>

namespace g7231 {

inline constexpr int lane_count = 4;

typedef double Lanes __attribute__((vector_size(lane_count * sizeof(double))));
// What comparing two Lanes gives: all bits set in a lane where the comparison holds, else 0;
// it selects lane by lane in mask ? a : b.
typedef long long LaneMask __attribute__((vector_size(lane_count * sizeof(long long))));

// v: out; p: in, 4 values, any alignment.
[[gnu::always_inline]] inline void load_lanes(Lanes& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// p: out, 4 values, any alignment; v: in.
[[gnu::always_inline]] inline void store_lanes(double* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }

// v: out, x in every lane. Written as a shuffle, which compilers turn into one broadcast load.
[[gnu::always_inline]] inline void broadcast_lanes(Lanes& v, double x) {
  const Lanes first = {x};
  v = __builtin_shufflevector(first, first, 0, 0, 0, 0);
}

// sums: in/out, count vectors; x: in; y: in, vector v's four values start at y + stride * v.
// Adds x times those values to sums[v], lane by lane: one more term of 4 * count sums.
template <int count>
[[gnu::always_inline]] inline void add_products(Lanes sums[count], double x, const double* y, int stride) {
  Lanes xs;
  broadcast_lanes(xs, x);
  for (int v = 0; v < count; ++v) {
    Lanes ys;
    load_lanes(ys, y + stride * v);
    sums[v] += xs * ys;
  }
}

}  // namespace g7231
