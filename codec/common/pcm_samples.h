// Conversion of the codec's double samples to 16-bit PCM.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "codec/common/lanes.h"

namespace g7231 {

// Rounds one sample to 16 bits: halves away from zero, saturating; NaN gives 0.
// Inline, as it runs once a decoded sample. In range, converting to int truncates
// x -/+ 0.5 towards zero, which rounds halves away from zero.
inline int16_t round_to_pcm(double x) {
  if (std::isnan(x)) return 0;
  if (x < -32767.5) return -32768;
  if (x > 32766.5) return 32767;
  return static_cast<int16_t>(static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5));
}

// bytes: out, 2 * count bytes, each sample as round_to_pcm rounds it, low byte first on
// any host; samples: in, count values. Two samples at a time in 128-bit vectors, which
// every processor of the architecture has, then one at a time. Clamping to -32768..32767
// first, then adding 0.5 with the sign of the clamped value, truncates to the integers
// round_to_pcm gives (-0.0 and the values just outside the range included); NaN is
// masked to 0 at the end.
inline void pcm_bytes(uint8_t* bytes, const double* samples, int count) {
  typedef long long HalfMask __attribute__((vector_size(sizeof(HalfLanes))));
  typedef int Ints __attribute__((vector_size(lane_count * sizeof(int))));
  typedef int16_t Shorts __attribute__((vector_size(lane_count * sizeof(int16_t))));
  constexpr HalfLanes lowest = {-32768.0, -32768.0};
  constexpr HalfLanes highest = {32767.0, 32767.0};
  constexpr HalfLanes half = {0.5, 0.5};
  constexpr HalfMask sign_bits = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()};
  int i = 0;
  for (; i + lane_count <= count; i += lane_count) {
    HalfLanes rounded[2];
    for (int h = 0; h < 2; ++h) {
      HalfLanes x;
      std::memcpy(&x, samples + i + 2 * h, sizeof x);
      HalfLanes v = x > lowest ? x : lowest;
      v = v < highest ? v : highest;
      const HalfMask offset = (reinterpret_cast<HalfMask>(v) & sign_bits) | reinterpret_cast<HalfMask>(half);
      rounded[h] =
          reinterpret_cast<HalfLanes>(reinterpret_cast<HalfMask>(v + reinterpret_cast<HalfLanes>(offset)) & (x == x));
    }
    const Lanes both = __builtin_shufflevector(rounded[0], rounded[1], 0, 1, 2, 3);
    const Shorts values = __builtin_convertvector(__builtin_convertvector(both, Ints), Shorts);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(bytes + 2 * i, &values, sizeof values);
    } else {
      for (int q = 0; q < lane_count; ++q) {
        const auto value = static_cast<uint16_t>(values[q]);
        bytes[2 * (i + q)] = static_cast<uint8_t>(value & 0xff);
        bytes[2 * (i + q) + 1] = static_cast<uint8_t>(value >> 8);
      }
    }
  }
  for (; i < count; ++i) {
    const auto value = static_cast<uint16_t>(round_to_pcm(samples[i]));
    bytes[2 * i] = static_cast<uint8_t>(value & 0xff);
    bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
}

}  // namespace g7231
