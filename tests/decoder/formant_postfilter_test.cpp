// Synthesis with the formant postfilter and its tilt compensation, and the smoothed output
// gain scaling.
#include "codec/decoder/formant_postfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "codec/common/basic_ops.h"
#include "codec/common/codec_state.h"
#include "codec/tables/postfilter_tables.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// The postfilter fields of a decoder record at start-up.
class FormantPostfilter : public ::testing::Test {
 protected:
  // The filter tests that loop over vector paths call init_decoder again per path, because each
  // call changes the memories, parcor or gain in st and the next path must start from the same
  // state.
  void SetUp() override { init_decoder(st); }
  DecoderState st;
};

// A smooth arch that rises from 100 at n = 0 to 145 at n = 30 and falls to 102.95 at n = 59. It
// stays positive, so its energy is never zero and neighbouring samples correlate strongly, which
// gives the tilt term something to act on.
void fill_ramp(double x[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) x[n] = 100.0 + 3.0 * n - 0.05 * n * n;
}

// With zero coefficients synthesis passes the excitation on and only the tilt term acts:
// x[n] + t x[n-1], where x[-1] is the previous pole-section output and t comes from the
// freshly smoothed parcor.
TEST_F(FormantPostfilter, ZeroCoefficientsLeaveOnlyTheTiltCompensation) {
  const double lpc[lpc_order] = {};
  double in[subframe_length];
  fill_ramp(in);
  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    st.pf_parcor = 0.5;
    st.pf_iir_memory[0] = 40.0;
    double x[subframe_length];
    fill_ramp(x);

    const double energy = postfiltered_synthesis(path, st, x, lpc);

    const double c0 = dot_product(in, in, subframe_length);
    const double c1 = dot_product(in, in + 1, subframe_length - 1);
    EXPECT_EQ(energy, c0);
    const double parcor = 0.75 * 0.5 + 0.25 * (c1 / c0);
    EXPECT_EQ(st.pf_parcor, parcor);
    const double t = -0.25 * parcor;
    EXPECT_EQ(x[0], in[0] + t * 40.0);
    for (int n = 1; n < subframe_length; ++n) EXPECT_EQ(x[n], in[n] + t * in[n - 1]) << n;
    EXPECT_EQ(st.pf_iir_memory[0], in[59]);
    EXPECT_EQ(st.pf_fir_memory[0], in[59]);
    EXPECT_EQ(st.synth_memory[0], in[59]);
  }
}

// One coefficient a: the zero section subtracts 0.65 a x[n-1], the pole section adds
// 0.75 a y[n-1]. The excitation 1, -a synthesizes an impulse (no correlation, so no tilt),
// which gives 1, 0.1 a, 0.075 a^2.
TEST_F(FormantPostfilter, ZeroSectionSubtractsAndPoleSectionAdds) {
  double lpc[lpc_order] = {};
  lpc[0] = 0.8;
  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    double x[subframe_length] = {};
    x[0] = 1.0;
    x[1] = -0.8;
    EXPECT_EQ(postfiltered_synthesis(path, st, x, lpc), 1.0);
    EXPECT_EQ(st.pf_parcor, 0.0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_NEAR(x[1], 0.1 * 0.8, 1e-15);
    EXPECT_NEAR(x[2], 0.75 * 0.8 * 0.1 * 0.8, 1e-15);
  }
}

TEST_F(FormantPostfilter, SilentSubframeReturnsZeroAndOnlyDecaysTheParcor) {
  double lpc[lpc_order] = {};
  lpc[0] = 0.5;
  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    st.pf_parcor = 0.5;
    double x[subframe_length] = {};
    EXPECT_EQ(postfiltered_synthesis(path, st, x, lpc), 0.0);
    EXPECT_EQ(st.pf_parcor, 0.375);
    for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], 0.0);
  }
}

// Newest-first memories shifted per sample, as the filters are defined; every path must
// give these bits over consecutive subframes with random coefficients (small enough for a
// stable synthesis) and excitation, from memories that differ, as the synthesis and the
// postfilter's input memories do after the postfilter was switched off for a while.
TEST_F(FormantPostfilter, EveryPathMatchesTheSampleBySampleFilters) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coeff(-0.09, 0.09);
  std::uniform_real_distribution<double> sample(-8000.0, 8000.0);
  constexpr int subframes = 3;
  double lpc[subframes][lpc_order];
  double excitation[subframes][subframe_length];
  for (auto& set : lpc)
    for (double& a : set) a = coeff(rng);
  for (auto& sub : excitation)
    for (double& v : sub) v = sample(rng);

  double start[3][lpc_order];  // synthesis, zero-section input and pole-section memories
  for (auto& memory : start)
    for (double& v : memory) v = sample(rng);
  double syn[lpc_order], fir[lpc_order], iir[lpc_order];
  std::copy(start[0], start[0] + lpc_order, syn);
  std::copy(start[1], start[1] + lpc_order, fir);
  std::copy(start[2], start[2] + lpc_order, iir);
  double parcor = 0.0;
  double speech[subframes][subframe_length];
  double expected[subframes][subframe_length];
  for (int s = 0; s < subframes; ++s) {
    double* x = speech[s];
    for (int n = 0; n < subframe_length; ++n) {
      double sum = 0.0;
      for (int k = 0; k < lpc_order; ++k) sum += lpc[s][k] * syn[k];
      x[n] = sum + excitation[s][n];
      for (int k = lpc_order - 1; k > 0; --k) syn[k] = syn[k - 1];
      syn[0] = x[n];
    }
    const double c0 = dot_product(x, x, subframe_length);
    parcor = 0.75 * parcor + 0.25 * (dot_product(x, x + 1, subframe_length - 1) / c0);
    for (int n = 0; n < subframe_length; ++n) {
      double zeros = 0.0;
      double poles = 0.0;
      for (int k = 0; k < lpc_order; ++k) zeros += lpc[s][k] * pf_zero_factors[k] * fir[k];
      for (int k = 0; k < lpc_order; ++k) poles += lpc[s][k] * pf_pole_factors[k] * iir[k];
      const double y = (x[n] - zeros) + poles;
      for (int k = lpc_order - 1; k > 0; --k) fir[k] = fir[k - 1];
      fir[0] = x[n];
      for (int k = lpc_order - 1; k > 0; --k) iir[k] = iir[k - 1];
      iir[0] = y;
      expected[s][n] = y + (-0.25 * parcor) * iir[1];
    }
  }

  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    std::copy(start[0], start[0] + lpc_order, st.synth_memory);
    std::copy(start[1], start[1] + lpc_order, st.pf_fir_memory);
    std::copy(start[2], start[2] + lpc_order, st.pf_iir_memory);
    for (int s = 0; s < subframes; ++s) {
      double x[subframe_length];
      for (int n = 0; n < subframe_length; ++n) x[n] = excitation[s][n];
      EXPECT_EQ(postfiltered_synthesis(path, st, x, lpc[s]), dot_product(speech[s], speech[s], subframe_length));
      for (int n = 0; n < subframe_length; ++n) ASSERT_EQ(x[n], expected[s][n]) << "subframe " << s << " n " << n;
    }
    EXPECT_EQ(st.pf_parcor, parcor);
    for (int k = 0; k < lpc_order; ++k) {
      EXPECT_EQ(st.synth_memory[k], syn[k]) << k;
      EXPECT_EQ(st.pf_fir_memory[k], fir[k]) << k;
      EXPECT_EQ(st.pf_iir_memory[k], iir[k]) << k;
    }
  }
}

TEST_F(FormantPostfilter, UnchangedEnergyKeepsGainOneAndScalesBy1_0625) {
  double in[subframe_length];
  fill_ramp(in);
  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    double x[subframe_length];
    fill_ramp(x);
    gain_scaling(path, st.pf_gain, x, dot_product(in, in, subframe_length));
    EXPECT_EQ(st.pf_gain, 1.0);
    for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], in[n] * 1.0625) << n;
  }
}

// The gain is updated before it is used, so sample 0 is already scaled by 0.9375, and after 60
// samples about 0.021 is left.
TEST_F(FormantPostfilter, ZeroInputEnergyDecaysTheGainBy0_9375PerSample) {
  double in[subframe_length];
  fill_ramp(in);
  for (VectorPath path : testing::supported_vector_paths()) {
    init_decoder(st);
    double x[subframe_length];
    fill_ramp(x);
    gain_scaling(path, st.pf_gain, x, 0.0);
    double gain = 1.0;
    for (int n = 0; n < subframe_length; ++n) {
      gain = 0.9375 * gain;
      EXPECT_EQ(x[n], (gain * in[n]) * 1.0625) << n;
    }
    EXPECT_EQ(st.pf_gain, gain);
  }
}

// No energy ratio can be formed from a silent x, so the target is 1. The distance of 0.5 shrinks
// by 0.9375 per sample, which leaves the gain near 0.99.
TEST_F(FormantPostfilter, ZeroOutputEnergyDrivesTheGainTowardsOne) {
  st.pf_gain = 0.5;
  double x[subframe_length] = {};
  gain_scaling(fastest_vector_path(), st.pf_gain, x, 1000.0);
  EXPECT_NEAR(st.pf_gain, 1.0 - 0.5 * std::pow(0.9375, 60), 1e-12);
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], 0.0);
}

TEST_F(FormantPostfilter, GainSettlesAtTheEnergyMatchingValue) {
  double x[subframe_length];
  // x is refilled each round because scaling is done in place, while pf_gain carries on. The
  // target is sqrt(4 e / e) = 2, and after 1200 samples the remaining distance is far below the
  // tolerance.
  for (int sub = 0; sub < 20; ++sub) {
    fill_ramp(x);
    const double e = dot_product(x, x, subframe_length);
    gain_scaling(fastest_vector_path(), st.pf_gain, x, 4.0 * e);
  }
  EXPECT_NEAR(st.pf_gain, 2.0, 1e-12);
  double in[subframe_length];
  fill_ramp(in);
  EXPECT_NEAR(x[59], 2.0 * 1.0625 * in[59], 1e-9);
}

}  // namespace
}  // namespace g7231
