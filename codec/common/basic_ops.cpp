/*
 * Draws pseudo-random numbers from a seed the caller owns, so equal seeds repeat the same
 * sequence.
 */
#include "codec/common/basic_ops.h"

#include "codec/common/checks.h"
#include "codec/common/float_evaluation.h"

namespace g7231 {

int16_t rand_next(int16_t& seed) {
  const uint32_t next = (static_cast<uint32_t>(static_cast<uint16_t>(seed)) * 521u + 259u) & 0xffffu;
  seed = static_cast<int16_t>(static_cast<uint16_t>(next));
  return seed;
}

int rand_range(int16_t n, int16_t& seed) {
  G7231_ASSERT(n >= 1);
  const int32_t r = rand_next(seed) & 0x7fff;
  // With n = 10, r = 16384 gives 163840 >> 15 = 5.
  return (static_cast<int32_t>(n) * r) >> 15;
}

}  // namespace g7231
