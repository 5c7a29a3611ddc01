// LPC synthesis filter: predictor sign convention and memory across subframes.
#include "codec/decoder/synthesis_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codec/common/codec_state.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// The filter memory of a decoder record at start-up.
class SynthesisFilter : public ::testing::Test {
 protected:
  void SetUp() override { init_decoder(st); }
  DecoderState st;
};

TEST_F(SynthesisFilter, ZeroCoefficientsPassTheExcitationAndKeepTheLastOutputs) {
  const double lpc[lpc_order] = {};
  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    double x[subframe_length];
    // The ramp runs from -30.5 to 28.5 without repeating a value, so each memory slot can be
    // traced to one sample: slot 0 must hold x[59] = 28.5 and slot 9 must hold x[50] = 19.5.
    for (int n = 0; n < subframe_length; ++n) x[n] = n - 30.5;
    synthesis_filter(path, x, lpc, st.synth_memory);
    for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], n - 30.5) << n;
    for (int k = 0; k < lpc_order; ++k) EXPECT_EQ(st.synth_memory[k], 59 - k - 30.5) << k;
  }
}

// An impulse through s[n] = e[n] + lpc[k] s[n-1-k]: coefficient k acts at delay k+1.
TEST_F(SynthesisFilter, CoefficientKFeedsBackTheOutputDelayedByKPlusOne) {
  struct Case {
    int k;
    double a;
  };
  for (VectorPath path : testing::supported_vector_paths()) {
    for (const Case c : {Case{0, 0.5}, Case{1, -0.5}, Case{9, 0.75}}) {
      init_decoder(st);
      double lpc[lpc_order] = {};
      lpc[c.k] = c.a;
      double x[subframe_length] = {};
      x[0] = 1.0;
      synthesis_filter(path, x, lpc, st.synth_memory);
      const int period = c.k + 1;
      for (int n = 0; n < subframe_length; ++n) {
        // The impulse returns once per period, scaled by the coefficient each time: k = 1 with
        // -0.5 gives 1, 0, -0.5, 0, 0.25, and k = 9 with 0.75 gives 0.75 at n = 10.
        const double expected = n % period == 0 ? std::pow(c.a, n / period) : 0.0;
        EXPECT_EQ(x[n], expected) << "k " << c.k << " n " << n;
      }
    }
  }
}

TEST_F(SynthesisFilter, ZeroExcitationRingsOutFromTheMemory) {
  double lpc[lpc_order] = {};
  lpc[0] = 0.5;
  for (VectorPath path : testing::supported_vector_paths()) {
    // The previous path left its own ringing in the memory, so each path has to begin again from
    // the start-up state.
    init_decoder(st);
    double x[subframe_length] = {};
    x[0] = 1.0;
    synthesis_filter(path, x, lpc, st.synth_memory);
    double next[subframe_length] = {};
    synthesis_filter(path, next, lpc, st.synth_memory);
    // The first call ends with 0.5^59 in the newest slot, so the second must open with 0.5^60; a
    // lost memory would give zeros.
    for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(next[n], std::pow(0.5, 60 + n)) << n;
  }
}

// All ten coefficients at work over two subframes, against the filter written with
// a newest-first memory shifted per sample.
TEST_F(SynthesisFilter, EveryPathMatchesTheSampleBySampleFilter) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coeff(-0.4, 0.4);
  std::uniform_real_distribution<double> sample(-3000.0, 3000.0);
  double lpc[lpc_order];
  for (double& a : lpc) a = coeff(rng);
  double excitation[2 * subframe_length];
  for (double& e : excitation) e = sample(rng);

  double memory[lpc_order] = {};
  double expected[2 * subframe_length];
  for (int n = 0; n < 2 * subframe_length; ++n) {
    double s = 0.0;
    // The order of additions is part of the check: products from k = 0 upwards, excitation last.
    // Another order can round differently and fail the exact comparison below.
    for (int k = 0; k < lpc_order; ++k) s += lpc[k] * memory[k];
    s = s + excitation[n];
    // Shifts from the oldest slot down, since going upwards would copy memory[0] into every slot.
    for (int k = lpc_order - 1; k > 0; --k) memory[k] = memory[k - 1];
    memory[0] = s;
    expected[n] = s;
  }

  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    double x[2 * subframe_length];
    for (int n = 0; n < 2 * subframe_length; ++n) x[n] = excitation[n];
    synthesis_filter(path, x, lpc, st.synth_memory);
    // Continues from the memory the first call left; the outputs from n = 60 on depend on it.
    synthesis_filter(path, x + subframe_length, lpc, st.synth_memory);
    for (int n = 0; n < 2 * subframe_length; ++n) ASSERT_EQ(x[n], expected[n]) << n;
    for (int k = 0; k < lpc_order; ++k) EXPECT_EQ(st.synth_memory[k], memory[k]) << k;
  }
}

}  // namespace
}  // namespace g7231
