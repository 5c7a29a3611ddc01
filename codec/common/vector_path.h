// The instruction set a channel's searches run on. Hot loops exist once, as an
// inline body over Lanes (four doubles, see lanes.h), and are compiled twice:
// for the baseline processor and, on x86-64, for AVX2. Every lane performs its
// own chain of operations in the same order on both paths, so both give the
// same bits; the AVX2 path merely does four lanes per instruction.
#pragma once

#include <cstdint>

namespace g7231 {

enum class VectorPath : int8_t {
  baseline,  // what every processor of the architecture has (SSE2 on x86-64)
  avx2,      // x86-64 with AVX2 (FMA is never used)
};

// True when this build and this processor can run the path.
bool vector_path_supported(VectorPath path);

// The fastest path the processor supports.
VectorPath fastest_vector_path();

// What a new channel uses: the path the environment variable G7231_VECTOR_PATH
// names ("baseline" or "avx2") when this build and processor support it, else
// the fastest path. Benchmarks and tests pick a path with it.
VectorPath channel_vector_path();

// The path's name as G7231_VECTOR_PATH gives it.
const char* vector_path_name(VectorPath path);

}  // namespace g7231

#if defined(__x86_64__) || defined(__i386__)
#define G7231_AVX2_PATH 1
// Marks the AVX2 instance of a hot loop.
#define G7231_TARGET_AVX2 [[gnu::target("avx2")]]
#else
#define G7231_AVX2_PATH 0
#define G7231_TARGET_AVX2
#endif

// GCC's predictive commoning carries loads from one iteration to the next in registers,
// which on 16 registers of two doubles spills the accumulators of the lane loops.
#if defined(__GNUC__) && !defined(__clang__)
#define G7231_BASELINE_OPTIONS [[gnu::optimize("no-predictive-commoning")]]
#else
#define G7231_BASELINE_OPTIONS
#endif

// Defines name_baseline and name_avx2 from the inline body name_body, and name,
// which calls the instance of path. params is the parenthesised parameter list,
// args the parenthesised argument list that forwards it.
#define G7231_VECTOR_PATHS(name, params, args) G7231_PATH_INSTANCES(name, params, args, name##_body, name##_body)
// The same for a body that is a template over its lane type: the baseline
// instance runs it over PairedLanes (128-bit halves), the AVX2 one over Lanes.
#define G7231_LANE_PATHS(name, params, args) \
  G7231_PATH_INSTANCES(name, params, args, name##_body<PairedLanes>, name##_body<Lanes>)
#define G7231_PATH_INSTANCES(name, params, args, baseline_body, avx2_body)   \
  G7231_BASELINE_OPTIONS void name##_baseline params { baseline_body args; } \
  G7231_TARGET_AVX2 void name##_avx2 params { avx2_body args; }              \
  void name(VectorPath path, G7231_UNPAREN params) {                         \
    if (G7231_AVX2_PATH && path == VectorPath::avx2) {                       \
      name##_avx2 args;                                                      \
    } else {                                                                 \
      name##_baseline args;                                                  \
    }                                                                        \
  }
#define G7231_UNPAREN(...) __VA_ARGS__
