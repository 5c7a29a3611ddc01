// Encoder comfort noise: filter fit, SID decision and the autocorrelation history.
#include "codec/silence/cng_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "codec/common/codec_state.h"
#include "codec/common/levinson_durbin.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/silence/sid_gain.h"
#include "codec/silence/vad.h"
#include "codec/table_files/compiled_table_set.h"

namespace g7231 {
namespace {

// The records of an encoder at start-up: comfort noise, encoder and detector.
class CngEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    init_cng_encoder(cng);
    init_encoder(enc);
    init_vad(vad);
  }

  // Codes one inactive frame: its type into type, its fields into params.
  void encode() {
    double frame[frame_length];
    double lpc[subframe_count][lpc_order];
    cng_encode(fastest_vector_path(), compiled_table_set(), cng, enc, vad, frame, type, params, lpc, rate_63);
  }

  // Puts the autocorrelation of a first-order process of the given power and pole into
  // block 0 and returns its prediction error.
  double set_current_acf(double power, double pole) {
    // With power 20000 and pole 0.9 the lags run 20000, 18000, 16200 and so on. A negative pole
    // keeps their sizes but flips the sign of the odd lags.
    double* r = cng.acf_history[0];
    for (int k = 0; k < frame_acf_length; ++k) r[k] = power * std::pow(pole, k);
    double lpc[lpc_order];
    double k2 = 0.0;
    return levinson_durbin(lpc, r + 1, r[0], &k2);
  }

  // Makes the stored SID filter the current frame's own filter, so that it fits.
  void store_current_filter_as_sid() {
    // Block 0 must already hold the current autocorrelation, so call set_current_acf first.
    const double* r = cng.acf_history[0];
    double k2 = 0.0;
    levinson_durbin(cng.sid_lpc, r + 1, r[0], &k2);
    // Derived from the coefficients just written, so the stored filter and its autocorrelation
    // always describe the same filter.
    lpc_autocorrelation(cng.sid_lpc, cng.sid_lpc_acf);
  }

  CngEncoderState cng;
  EncoderState enc;
  VadState vad;
  FrameParams params{};
  FrameType type = frame_active;
};

TEST_F(CngEncoder, AcfHistoryShiftsAndSumsSubframesInOrder) {
  double acf[subframe_count * frame_acf_length];
  // With 11 lags per subframe, lag k sums to k + (11 + k) + (22 + k) + (33 + k) = 4k + 66, which
  // is exact in any order of addition.
  for (int i = 0; i < subframe_count * frame_acf_length; ++i) acf[i] = i;
  update_acf_history(cng, acf);
  // Multiples of 0.1 are rounded in binary, so the exact comparison below also pins the order in
  // which the subframes are added.
  for (int i = 0; i < subframe_count * frame_acf_length; ++i) acf[i] = 0.1 * i;
  update_acf_history(cng, acf);
  const auto& h = cng.acf_history;
  for (int k = 0; k < frame_acf_length; ++k) {
    EXPECT_EQ(h[1][k], 4.0 * k + 66.0);
    EXPECT_EQ(h[0][k], ((0.1 * k + 0.1 * (11 + k)) + 0.1 * (22 + k)) + 0.1 * (33 + k));
    EXPECT_EQ(h[2][k], 0.0);
  }
}

TEST_F(CngEncoder, LpcAutocorrelationGivesTheResidualEnergyOfTheInverseFilter) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coef(-0.4, 0.4), sample(-1000.0, 1000.0);
  double a[lpc_order];
  for (double& v : a) v = coef(random);
  double ra[frame_acf_length];
  lpc_autocorrelation(a, ra);

  // Filter a signal by 1 - sum a[k] z^-(k+1) and compare energies.
  double x[600];
  for (double& v : x) v = sample(random);
  double r[frame_acf_length] = {};
  // The sums treat the signal as zero outside its 600 samples, while the residual below starts
  // only where all past samples exist. This edge difference is why the comparison allows 2
  // percent.
  for (int k = 0; k < frame_acf_length; ++k) {
    for (int n = k; n < 600; ++n) r[k] += x[n] * x[n - k];
  }
  double residual_energy = 0.0;
  for (int n = lpc_order; n < 600; ++n) {
    double e = x[n];
    for (int k = 0; k < lpc_order; ++k) e -= a[k] * x[n - 1 - k];
    residual_energy += e * e;
  }
  double dist = 0.0;
  // Each nonzero lag counts twice in the residual energy, for +k and -k. A plain dot product
  // therefore matches only because ra already carries that doubling.
  for (int k = 0; k < frame_acf_length; ++k) dist += ra[k] * r[k];
  EXPECT_NEAR(dist / residual_energy, 1.0, 0.02);
}

// A filter fits strictly below 1.2136 times the prediction error, whatever the scale; a
// frame with no energy (no distance and no error) fits any filter.
TEST_F(CngEncoder, FilterFitsStrictlyBelowTheFactorOrWithoutEnergy) {
  constexpr double tiny = 1e-300;
  const struct {
    double distance, error;
    int expected;
  } cases[] = {
      {1.2136, 1.0, 0},
      {std::nextafter(1.2136, 0.0), 1.0, 1},
      {1.2136 * tiny, tiny, 0},
      {std::nextafter(1.2136 * tiny, 0.0), tiny, 1},
      {0.0, tiny, 1},
      {std::numeric_limits<double>::denorm_min(), 0.0, 0},
      {0.0, 0.0, 1},
  };
  for (const auto& c : cases) {
    const double ra[frame_acf_length] = {1.0};
    const double r[frame_acf_length] = {c.distance};
    EXPECT_EQ(filter_distance_test(ra, r, c.error), c.expected) << c.distance << " against " << c.error;
  }
}

// Digital silence after speech: its SID frame keeps the past-average filter (which
// fits), the next silent frame is untransmitted, and a frame of tiny energy that the
// stored filter does not fit is a SID frame again.
TEST_F(CngEncoder, DigitalSilenceFitsTheStoredFilter) {
  for (int b = 1; b < acf_history_frames; ++b) {
    for (int k = 0; k < frame_acf_length; ++k) cng.acf_history[b][k] = 5000.0 * std::pow(0.8, k);
  }
  double average[lpc_order];
  past_average_filter(cng, average);
  ASSERT_NE(average[0], 0.0);
  encode();
  EXPECT_EQ(type, frame_sid);
  EXPECT_EQ(params.sub[0].fcb_gain_index, 0);
  for (int k = 0; k < lpc_order; ++k) EXPECT_EQ(cng.sid_lpc[k], average[k]) << k;

  encode();
  EXPECT_EQ(type, frame_untransmitted);

  set_current_acf(1e-30, -0.9);  // far from the low-pass stored filter
  encode();
  EXPECT_EQ(type, frame_sid);
}

TEST_F(CngEncoder, FirstInactiveFrameIsSidAndLaterOnesDependOnTheGainChange) {
  const double error = set_current_acf(20000.0, 0.9);
  encode();
  EXPECT_EQ(type, frame_sid);
  EXPECT_EQ(cng.energy_count, 1);
  const double single = error;
  EXPECT_EQ(params.sub[0].fcb_gain_index, sid_gain_quantize(&single, 1));

  for (const auto& [change, expected] : {std::pair{3, frame_untransmitted}, std::pair{4, frame_sid}}) {
    cng.prev_ftype = frame_untransmitted;
    cng.energy_count = 0;  // the next frame averages this frame's energy alone
    store_current_filter_as_sid();
    cng.energy_history[0] = error;
    cng.sid_gain_index = static_cast<int16_t>(sid_gain_quantize(&cng.energy_history[0], 1) - change);
    encode();
    EXPECT_EQ(type, expected) << change;
  }
}

TEST_F(CngEncoder, UnfitStoredFilterForcesASidFrame) {
  set_current_acf(20000.0, 0.9);
  encode();
  // Same gain, but the spectrum changes from low-pass to high-pass.
  set_current_acf(20000.0, -0.9);
  encode();
  EXPECT_EQ(type, frame_sid);
}

// A silence period starts at its target gain; each later frame moves the gain one
// eighth of the way to the target of the last SID frame, as the decoder does.
TEST_F(CngEncoder, GainMovesAnEighthOfTheWayPerFrame) {
  set_current_acf(2000.0, 0.9);
  encode();
  ASSERT_EQ(type, frame_sid);
  EXPECT_EQ(cng.cur_gain, cng.sid_gain);
  const double first = cng.sid_gain;

  set_current_acf(20.0, -0.9);  // another spectrum, a far lower level: a new SID frame
  encode();
  ASSERT_EQ(type, frame_sid);
  ASSERT_NE(cng.sid_gain, first);
  EXPECT_EQ(cng.cur_gain, 0.875 * first + 0.125 * cng.sid_gain);
}

TEST_F(CngEncoder, DetectorFilterChangesOnlyInSidFramesWhileAperiodic) {
  for (int b = 1; b < acf_history_frames; ++b) {
    for (int k = 0; k < frame_acf_length; ++k) cng.acf_history[b][k] = 1000.0 * std::pow(0.5, k);
  }
  set_current_acf(1000.0, 0.5);
  vad.periodic_count = 2;
  encode();
  EXPECT_EQ(type, frame_sid);
  for (double c : vad.vad_lpc) EXPECT_EQ(c, 0.0);

  vad.periodic_count = 0;
  cng.prev_ftype = frame_active;
  encode();
  EXPECT_EQ(type, frame_sid);
  double average[lpc_order];
  past_average_filter(cng, average);
  for (int k = 0; k < lpc_order; ++k) EXPECT_EQ(vad.vad_lpc[k], average[k]);

  // An untransmitted frame leaves it alone.
  std::fill(vad.vad_lpc, vad.vad_lpc + lpc_order, 0.25);
  encode();
  EXPECT_EQ(type, frame_untransmitted);
  for (double c : vad.vad_lpc) EXPECT_EQ(c, 0.25);
}

}  // namespace
}  // namespace g7231
