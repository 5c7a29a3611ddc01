// Formant postfilter with tilt compensation, and the smoothed output gain scaling.
#include "codec/decoder/formant_postfilter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "codec/common/basic_ops.h"
#include "codec/common/codec_state.h"

namespace g7231 {
namespace {

// The postfilter fields of a decoder record at start-up.
class FormantPostfilter : public ::testing::Test {
 protected:
  void SetUp() override { init_decoder(st); }
  DecoderState st;
};

void fill_ramp(double x[subframe_length]) {
  for (int n = 0; n < subframe_length; ++n) x[n] = 100.0 + 3.0 * n - 0.05 * n * n;
}

// With zero coefficients only the tilt term acts: x[n] + t x[n-1], where x[-1] is
// the previous pole-section output and t comes from the freshly smoothed parcor.
TEST_F(FormantPostfilter, ZeroCoefficientsLeaveOnlyTheTiltCompensation) {
  const double lpc[lpc_order] = {};
  st.pf_parcor = 0.5;
  st.pf_iir_memory[0] = 40.0;
  double x[subframe_length];
  fill_ramp(x);
  double in[subframe_length];
  fill_ramp(in);

  const double energy = formant_postfilter(st, x, lpc);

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
}

// One coefficient a: the zero section subtracts 0.65 a x[n-1], the pole section adds
// 0.75 a y[n-1]. An impulse (no correlation, so no tilt) gives 1, 0.1 a, 0.075 a^2.
TEST_F(FormantPostfilter, ZeroSectionSubtractsAndPoleSectionAdds) {
  double lpc[lpc_order] = {};
  lpc[0] = 0.8;
  double x[subframe_length] = {};
  x[0] = 1.0;
  EXPECT_EQ(formant_postfilter(st, x, lpc), 1.0);
  EXPECT_EQ(st.pf_parcor, 0.0);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_NEAR(x[1], 0.1 * 0.8, 1e-15);
  EXPECT_NEAR(x[2], 0.75 * 0.8 * 0.1 * 0.8, 1e-15);
}

TEST_F(FormantPostfilter, SilentSubframeReturnsZeroAndOnlyDecaysTheParcor) {
  double lpc[lpc_order] = {};
  lpc[0] = 0.5;
  st.pf_parcor = 0.5;
  double x[subframe_length] = {};
  EXPECT_EQ(formant_postfilter(st, x, lpc), 0.0);
  EXPECT_EQ(st.pf_parcor, 0.375);
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], 0.0);
}

TEST_F(FormantPostfilter, UnchangedEnergyKeepsGainOneAndScalesBy1_0625) {
  double x[subframe_length];
  fill_ramp(x);
  double in[subframe_length];
  fill_ramp(in);
  gain_scaling(st.pf_gain, x, dot_product(in, in, subframe_length));
  EXPECT_EQ(st.pf_gain, 1.0);
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], in[n] * 1.0625) << n;
}

TEST_F(FormantPostfilter, ZeroInputEnergyDecaysTheGainBy0_9375PerSample) {
  double x[subframe_length];
  fill_ramp(x);
  double in[subframe_length];
  fill_ramp(in);
  gain_scaling(st.pf_gain, x, 0.0);
  double gain = 1.0;
  for (int n = 0; n < subframe_length; ++n) {
    gain = 0.9375 * gain;
    EXPECT_EQ(x[n], (gain * in[n]) * 1.0625) << n;
  }
  EXPECT_EQ(st.pf_gain, gain);
}

TEST_F(FormantPostfilter, ZeroOutputEnergyDrivesTheGainTowardsOne) {
  st.pf_gain = 0.5;
  double x[subframe_length] = {};
  gain_scaling(st.pf_gain, x, 1000.0);
  EXPECT_NEAR(st.pf_gain, 1.0 - 0.5 * std::pow(0.9375, 60), 1e-12);
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], 0.0);
}

TEST_F(FormantPostfilter, GainSettlesAtTheEnergyMatchingValue) {
  double x[subframe_length];
  for (int sub = 0; sub < 20; ++sub) {
    fill_ramp(x);
    const double e = dot_product(x, x, subframe_length);
    gain_scaling(st.pf_gain, x, 4.0 * e);
  }
  EXPECT_NEAR(st.pf_gain, 2.0, 1e-12);
  double in[subframe_length];
  fill_ramp(in);
  EXPECT_NEAR(x[59], 2.0 * 1.0625 * in[59], 1e-9);
}

}  // namespace
}  // namespace g7231
