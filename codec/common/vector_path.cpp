/*
 * Asks the processor at run time whether AVX2 is there; builds for other architectures leave only
 * the baseline path.
 */
#include "codec/common/vector_path.h"

namespace g7231 {

bool vector_path_supported(VectorPath path) {
  if (path == VectorPath::baseline) return true;
#if G7231_AVX2_PATH
  return path == VectorPath::avx2 && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

VectorPath fastest_vector_path() {
  return vector_path_supported(VectorPath::avx2) ? VectorPath::avx2 : VectorPath::baseline;
}

}  // namespace g7231
