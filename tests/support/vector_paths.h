// The vector paths this machine can run, so that tests cover each of them.
#pragma once

#include <vector>

#include "codec/common/vector_path.h"

namespace g7231::testing {

inline std::vector<VectorPath> supported_vector_paths() {
  std::vector<VectorPath> paths;
  for (VectorPath path : {VectorPath::baseline, VectorPath::avx2}) {
    if (vector_path_supported(path)) paths.push_back(path);
  }
  return paths;
}

}  // namespace g7231::testing
