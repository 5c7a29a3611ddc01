// Conversion of the codec's double samples to 16-bit PCM.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "codec/common/basic_ops.h"
#include "codec/common/lanes.h"

namespace g7231 {

// Rounds one sample to 16 bits: halves away from zero, saturating; NaN gives 0.
// Inline, as it runs once a decoded sample. The clipped ends, -32768 and 32767,
// round to themselves; in range, converting to int truncates x -/+ 0.5 towards
// zero, which rounds halves away from zero.
inline int16_t round_to_pcm(double x) {
  if (std::isnan(x)) return 0;
  const double clipped = clip_excitation(x);
  return static_cast<int16_t>(static_cast<int>(clipped < 0.0 ? clipped - 0.5 : clipped + 0.5));
}

// pcm: out, count samples, each as round_to_pcm rounds it; samples: in, count
// values. Four samples at a time in 128-bit vectors, which every processor of the
// architecture has, then one at a time. Clamping to -32768..32767 first, then
// adding 0.5 with the sign of the clamped value, truncates to the integers
// round_to_pcm gives (-0.0 and the values just outside the range included); NaN is
// masked to 0 at the end.
inline void round_samples_to_pcm(int16_t* pcm, const double* samples, int count) {
  typedef long long HalfMask __attribute__((vector_size(sizeof(HalfLanes))));
  typedef int Ints __attribute__((vector_size(lane_count * sizeof(int))));
  constexpr HalfLanes lowest = {sample_min, sample_min};
  constexpr HalfLanes highest = {sample_max, sample_max};
  constexpr HalfLanes half = {0.5, 0.5};
  constexpr HalfMask sign_bits = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
  int i = 0;
  for (; i + lane_count <= count; i += lane_count) {
    HalfLanes rounded[2];
    for (int h = 0; h < 2; ++h) {
      HalfLanes x;
      std::memcpy(&x, samples + i + 2 * h, sizeof x);
#if defined(__SSE2__)
      // maxpd and minpd are these two selections; compilers do not find them for vectors.
      const HalfLanes v = _mm_min_pd(_mm_max_pd(x, lowest), highest);
#else
      HalfLanes v = x > lowest ? x : lowest;
      v = v < highest ? v : highest;
#endif
      const HalfMask offset = (reinterpret_cast<HalfMask>(v) & sign_bits) | reinterpret_cast<HalfMask>(half);
      rounded[h] =
          reinterpret_cast<HalfLanes>(reinterpret_cast<HalfMask>(v + reinterpret_cast<HalfLanes>(offset)) & (x == x));
    }
    const Lanes both = __builtin_shufflevector(rounded[0], rounded[1], 0, 1, 2, 3);
    const Ints ints = __builtin_convertvector(both, Ints);
#if defined(__SSE2__)
    // The integers lie in the 16-bit range, where packssdw's saturation changes none.
    const __m128i values = _mm_packs_epi32(reinterpret_cast<__m128i>(ints), reinterpret_cast<__m128i>(ints));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pcm + i), values);
#else
    typedef int16_t Shorts __attribute__((vector_size(lane_count * sizeof(int16_t))));
    const Shorts values = __builtin_convertvector(ints, Shorts);
    std::memcpy(pcm + i, &values, sizeof values);
#endif
  }
  for (; i < count; ++i) pcm[i] = round_to_pcm(samples[i]);
}

}  // namespace g7231
