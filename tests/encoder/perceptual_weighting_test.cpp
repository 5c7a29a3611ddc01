// Perceptual weighting filter: section signs, coefficient delays and memories that run on
// across subframes and frames.
#include "codec/encoder/perceptual_weighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>

#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// The filter's memories, as a fresh encoder holds them.
class WeightingFilter : public ::testing::Test {
 protected:
  void filter(double frame[frame_length], const WeightingCoeffs coeffs[subframe_count]) {
    weighting_filter(fastest_vector_path(), frame, coeffs, fir_memory, iir_memory);
  }
  double fir_memory[lpc_order] = {};
  double iir_memory[lpc_order] = {};
};

TEST_F(WeightingFilter, ZeroLpcIsTheIdentityButTheMemoriesRecord) {
  const double lpc[subframe_count][lpc_order] = {};
  WeightingCoeffs coeffs[subframe_count];
  weighting_coefficients(coeffs, lpc);
  double frame[frame_length];
  for (int n = 0; n < frame_length; ++n) frame[n] = n - 100.5;
  filter(frame, coeffs);
  for (int n = 0; n < frame_length; ++n) EXPECT_EQ(frame[n], n - 100.5) << n;
  for (int k = 0; k < lpc_order; ++k) {
    EXPECT_EQ(fir_memory[k], 239 - k - 100.5) << k;
    EXPECT_EQ(iir_memory[k], 239 - k - 100.5) << k;
  }
}

// With lpc[k] = 1 the impulse comes back k + 1 samples later through both sections:
// 0.5^(k+1) from the pole section minus 0.9^(k+1) from the zero section. The coefficients
// act in the subframe of the output sample, with the memories carried over from before.
TEST_F(WeightingFilter, ImpulseReturnsThroughBothSectionsAtDelayKPlusOne) {
  struct Case {
    int k;
    int subframe;  // the only subframe with a nonzero set
    int impulse;   // position in a run of two frames
    double echo;
  };
  const Case cases[] = {
      {0, 0, 0, 0.5 - 0.9},
      {9, 0, 0, 0.0009765625 - 0.34867844},
      {0, 1, 59, 0.5 - 0.9},   // crosses into the next subframe's coefficients
      {0, 0, 239, 0.5 - 0.9},  // crosses into the next frame
  };
  for (const Case c : cases) {
    std::fill(fir_memory, fir_memory + lpc_order, 0.0);
    std::fill(iir_memory, iir_memory + lpc_order, 0.0);
    double lpc[subframe_count][lpc_order] = {};
    lpc[c.subframe][c.k] = 1.0;
    WeightingCoeffs coeffs[subframe_count];
    weighting_coefficients(coeffs, lpc);
    double y[2 * frame_length] = {};
    y[c.impulse] = 1.0;
    filter(y, coeffs);
    filter(y + frame_length, coeffs);
    EXPECT_EQ(y[c.impulse], 1.0) << c.k << " " << c.impulse;
    for (int n = c.impulse + 1; n <= c.impulse + c.k; ++n) EXPECT_EQ(y[n], 0.0) << c.k << " " << n;
    EXPECT_EQ(y[c.impulse + c.k + 1], c.echo) << c.k << " " << c.impulse;
  }
}

// Random coefficient sets, memories and samples through every path, against the filter
// as defined, one sample at a time with shifting memories.
TEST_F(WeightingFilter, EveryPathMatchesTheFilterBitForBit) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coefficient(-0.4, 0.4);
  std::uniform_real_distribution<double> sample(-8000.0, 8000.0);
  WeightingCoeffs coeffs[subframe_count];
  for (WeightingCoeffs& c : coeffs) {
    for (int k = 0; k < lpc_order; ++k) {
      c.zero[k] = coefficient(random);
      c.pole[k] = coefficient(random);
    }
  }
  double inputs[lpc_order];
  double outputs[lpc_order];
  for (int k = 0; k < lpc_order; ++k) {
    inputs[k] = sample(random);
    outputs[k] = sample(random);
  }
  double frame[frame_length];
  for (double& x : frame) x = sample(random);

  double expected[frame_length];
  double expected_inputs[lpc_order];
  double expected_outputs[lpc_order];
  std::copy(inputs, inputs + lpc_order, expected_inputs);
  std::copy(outputs, outputs + lpc_order, expected_outputs);
  for (int n = 0; n < frame_length; ++n) {
    const WeightingCoeffs& c = coeffs[n / subframe_length];
    double zero = 0.0;
    double pole = 0.0;
    for (int k = 0; k < lpc_order; ++k) zero += c.zero[k] * expected_inputs[k];
    const double t = frame[n] - zero;
    std::copy_backward(expected_inputs, expected_inputs + lpc_order - 1, expected_inputs + lpc_order);
    expected_inputs[0] = frame[n];
    for (int k = 0; k < lpc_order; ++k) pole += c.pole[k] * expected_outputs[k];
    expected[n] = pole + t;
    std::copy_backward(expected_outputs, expected_outputs + lpc_order - 1, expected_outputs + lpc_order);
    expected_outputs[0] = expected[n];
  }

  for (VectorPath path : testing::supported_vector_paths()) {
    std::copy(inputs, inputs + lpc_order, fir_memory);
    std::copy(outputs, outputs + lpc_order, iir_memory);
    double y[frame_length];
    std::copy(frame, frame + frame_length, y);
    weighting_filter(path, y, coeffs, fir_memory, iir_memory);
    for (int n = 0; n < frame_length; ++n) {
      EXPECT_EQ(std::bit_cast<uint64_t>(y[n]), std::bit_cast<uint64_t>(expected[n])) << n;
    }
    for (int k = 0; k < lpc_order; ++k) {
      EXPECT_EQ(fir_memory[k], expected_inputs[k]) << k;
      EXPECT_EQ(iir_memory[k], expected_outputs[k]) << k;
    }
  }
}

}  // namespace
}  // namespace g7231
