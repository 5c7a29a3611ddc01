// Algebraic codebook search (5.3 kbit/s): four signed pulses on four tracks.
#pragma once

#include "codec/common/dimensions.h"
#include "codec/common/vector_path.h"

namespace g7231 {

inline constexpr int acelp_matrix_size = 416;
inline constexpr int acelp_vector_length = 64;  // positions 0..63, of which 60..63 lie past the subframe

// The correlations of the search, aligned so that lane loads of them fold into arithmetic.
struct AcelpMatrix {
  alignas(32) double entry[acelp_matrix_size];
};

// path: in, the instruction set to run on (same result on every path); t: in, target;
// h: in/out, impulse response (sharpened in place); T, beta: in, sharpening lag and gain;
// out: out, the excitation (may be t); budget: in/out, the frame's search budget.
// Returns the 12-bit position code.
int acelp_code_subframe(VectorPath path, const double t[subframe_length], double h[subframe_length], int T,
                        double out[subframe_length], int& gain_index_out, int& grid_out, int& signs_out, double beta,
                        int& budget);

// h: in, 60 values; matrix: out.
void acelp_correlation_matrix(VectorPath path, const double h[subframe_length], AcelpMatrix& matrix);

// h, t: in, 60 values; d: out, 60 backward-filtered values, d[i] = dot_product(t + i, h, 60 - i).
void backward_filter(VectorPath path, const double h[subframe_length], const double t[subframe_length],
                     double d[subframe_length]);

// path: in, as for acelp_code_subframe; d: in, 60 backward-filtered values; matrix: in/out,
// the correlations, sign-adjusted on return; h: in;
// code_vector, filtered: out, 60 values; budget: in/out, gains acelp_budget_per_frame
// and loses what the search spends. Returns the position code.
int acelp_pulse_search(VectorPath path, const double d[subframe_length], AcelpMatrix& matrix,
                       const double h[subframe_length], double code_vector[subframe_length],
                       double filtered[subframe_length], int& grid_out, int& signs_out, int& budget);

// t, filtered: in; gain_out: out, the amplitude. Returns the gain index 0..23.
int acelp_gain_quantize(const double t[subframe_length], const double filtered[subframe_length], double& gain_out);

}  // namespace g7231
