/*
 * Settles which instruction set a channel's hot loops run on, from the build target, the processor
 * and one environment variable.
 */
#include "codec/common/vector_path.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

VectorPath channel_vector_path() {
  const char* name = std::getenv("G7231_VECTOR_PATH");
  if (name != nullptr) {
    for (VectorPath path : {VectorPath::baseline, VectorPath::avx2}) {
      // An unknown name, or avx2 where it cannot run, falls through to the fastest path, so the
      // result is runnable here.
      if (std::strcmp(name, vector_path_name(path)) == 0 && vector_path_supported(path)) return path;
    }
  }
  return fastest_vector_path();
}

const char* vector_path_name(VectorPath path) { return path == VectorPath::avx2 ? "avx2" : "baseline"; }

}  // namespace g7231
