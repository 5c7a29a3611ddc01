// Pitch postfilter: lag searches, choice of direction, weights and application.
#include "codec/decoder/pitch_postfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "codec/common/basic_ops.h"
#include "codec/common/rates.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

class PitchPostfilter : public ::testing::Test {
 protected:
  int rate = rate_63;  // the frame's rate
  double buffer[frame_buffer_length] = {};
};

int start(int s) { return history_length + subframe_length * s; }

// A buffer in which subframe s has one unit sample at its start and the samples at
// the given distances before (negative) or after (positive) it are 1: only those
// lags correlate, each with r = 1.
void place_spikes(double buffer[frame_buffer_length], int s, const std::vector<int>& offsets) {
  for (int i = 0; i < frame_buffer_length; ++i) buffer[i] = 0.0;
  buffer[start(s)] = 1.0;
  for (const int d : offsets) buffer[start(s) + d] = 1.0;
}

// A waveform with period 60 over the whole buffer: every lag-60 segment equals the subframe.
void fill_periodic(double buffer[frame_buffer_length]) {
  for (int i = 0; i < frame_buffer_length; ++i) {
    const double phase = 2.0 * M_PI * (i % 60) / 60.0;
    buffer[i] = 1000.0 * std::sin(phase) + 400.0 * std::cos(3.0 * phase);
  }
}

TEST_F(PitchPostfilter, BackwardSearchCoversThreeLagsAroundTheCappedLag) {
  struct Case {
    int lag;
    std::vector<int> distances;
    int expected;
  };
  const std::vector<Case> cases = {
      {141, {144}, -144}, {141, {145}, 0},    {141, {138}, -138},  {141, {137}, 0}, {142, {145}, -145},
      {150, {145}, -145}, {150, {139}, -139}, {150, {138}, 0},     {18, {15}, -15}, {18, {21}, -21},
      {18, {14}, 0},      {18, {22}, 0},      {18, {16, 20}, -16},  // equal correlations keep the smaller lag
  };
  for (const Case& c : cases) {
    std::vector<int> offsets;
    for (const int d : c.distances) offsets.push_back(-d);
    place_spikes(buffer, 0, offsets);
    for (VectorPath path : testing::supported_vector_paths()) {
      EXPECT_EQ(pitch_lag_backward(path, buffer, c.lag, 0), c.expected) << "lag " << c.lag << " at " << c.distances[0];
      EXPECT_EQ(pitch_lag_forward(path, buffer, c.lag, 0), 0);
    }
  }
}

TEST_F(PitchPostfilter, ForwardSearchOnlyUsesSegmentsInsideTheFrame) {
  struct Case {
    int s;
    int lag;
    int distance;
    int expected;
  };
  const Case cases[] = {
      {0, 141, 144, 144}, {0, 18, 15, 15}, {1, 120, 120, 120}, {1, 120, 121, 0}, {2, 60, 60, 60},
      {2, 60, 61, 0},     {2, 18, 21, 21}, {3, 18, 15, 0},     {3, 18, 21, 0},
  };
  for (const Case& c : cases) {
    place_spikes(buffer, c.s, {c.distance});
    for (VectorPath path : testing::supported_vector_paths()) {
      EXPECT_EQ(pitch_lag_forward(path, buffer, c.lag, c.s), c.expected) << "s " << c.s << " at " << c.distance;
    }
  }
}

// r = e = E0: g = w, D = E0 (1 + w)^2, so the output equals the input.
TEST_F(PitchPostfilter, ExactCopyGetsScaleOneOverOnePlusW) {
  struct Case {
    int rate;
    double scale;
    double lag_gain;
  };
  for (const Case c : {Case{rate_53, 0.8, 0.2}, Case{rate_63, 1.0 / 1.1875, 0.1875 / 1.1875}}) {
    rate = c.rate;
    const PitchPostfilterParams p = pitch_postfilter_gains(-60, 1000.0, 1000.0, 1000.0, rate);
    EXPECT_EQ(p.lag, -60);
    EXPECT_DOUBLE_EQ(p.scale, c.scale);
    EXPECT_DOUBLE_EQ(p.lag_gain, c.lag_gain);
  }
}

TEST_F(PitchPostfilter, WeakCorrelationLeavesTheSubframeUnchanged) {
  struct Case {
    double E0, r, e;
    bool used;
  };
  const Case cases[] = {
      {2.0, 1.0, 2.0, false},  // r^2 / (E0 e) exactly 0.25
      {2.0, 1.0001, 2.0, true},
      {100.0, 50.0, 100.0, false},
      {100.0, 60.0, 100.0, true},
  };
  for (const Case& c : cases) {
    const PitchPostfilterParams p = pitch_postfilter_gains(30, c.E0, c.r, c.e, rate);
    EXPECT_EQ(p.lag, 30);
    if (c.used) {
      EXPECT_GT(p.lag_gain, 0.0) << c.r;
      EXPECT_LT(p.scale, 1.0) << c.r;
    } else {
      EXPECT_EQ(p.lag_gain, 0.0) << c.r;
      EXPECT_EQ(p.scale, 1.0) << c.r;
    }
  }
}

// The weight is w, reduced to w r / e when the segment is stronger than the
// correlation; the scale brings the energy of x + g y back to E0.
TEST_F(PitchPostfilter, WeightIsCappedAtWAndTheScaleRestoresTheEnergy) {
  rate = rate_63;
  struct Case {
    double E0, r, e, g;
  };
  const Case cases[] = {
      {100.0, 60.0, 100.0, 0.1875 * 60.0 / 100.0},
      {100.0, 80.0, 50.0, 0.1875},
  };
  for (const Case& c : cases) {
    const PitchPostfilterParams p = pitch_postfilter_gains(-40, c.E0, c.r, c.e, rate);
    const double g = p.lag_gain / p.scale;
    EXPECT_DOUBLE_EQ(g, c.g) << c.r;
    EXPECT_NEAR(p.scale * p.scale * (c.E0 + 2.0 * g * c.r + g * g * c.e), c.E0, 1e-12) << c.r;
  }
}

TEST_F(PitchPostfilter, EqualNormalisedCorrelationChoosesTheForwardLag) {
  fill_periodic(buffer);
  for (VectorPath path : testing::supported_vector_paths()) {
    EXPECT_EQ(pitch_postfilter_params(path, buffer, 60, 0, rate).lag, 60);
  }
}

TEST_F(PitchPostfilter, StrictlyBetterBackwardCorrelationChoosesTheBackwardLag) {
  fill_periodic(buffer);
  for (int i = start(1); i < start(2); i += 7) buffer[i] += 300.0;  // spoil the future period
  for (VectorPath path : testing::supported_vector_paths()) {
    EXPECT_EQ(pitch_postfilter_params(path, buffer, 60, 0, rate).lag, -60);
  }
}

TEST_F(PitchPostfilter, NoPositiveCorrelationGivesTheNeutralRecord) {
  for (VectorPath path : testing::supported_vector_paths()) {
    const PitchPostfilterParams p = pitch_postfilter_params(path, buffer, 60, 1, rate);
    EXPECT_EQ(p.lag, 0);
    EXPECT_EQ(p.lag_gain, 0.0);
    EXPECT_EQ(p.scale, 1.0);
  }
}

// The last subframe has no future: a periodic excitation is filtered with its past
// period, and the output keeps the input (the weights sum to one).
TEST_F(PitchPostfilter, PeriodicLastSubframeIsRebuiltUnchangedFromItsPast) {
  rate = rate_53;
  fill_periodic(buffer);
  const PitchPostfilterParams p = pitch_postfilter_params(fastest_vector_path(), buffer, 60, 3, rate);
  EXPECT_EQ(p.lag, -60);
  EXPECT_DOUBLE_EQ(p.scale, 0.8);
  EXPECT_DOUBLE_EQ(p.lag_gain, 0.2);

  double out[frame_length] = {};
  pitch_postfilter_apply(out, buffer, p, 3);
  for (int n = 0; n < subframe_length; ++n) EXPECT_NEAR(out[180 + n], buffer[start(3) + n], 1e-9) << n;
  for (int n = 0; n < 180; ++n) EXPECT_EQ(out[n], 0.0);
}

// The filtered subframe is rescaled to the subframe's own energy.
TEST_F(PitchPostfilter, AppliedSubframeKeepsItsEnergy) {
  int16_t seed = 7;
  for (int i = 0; i < frame_buffer_length; ++i) buffer[i] = rand_next(seed) / 16.0;
  for (int i = start(1); i < start(2); ++i) buffer[i] += 0.8 * buffer[i - 50];
  const PitchPostfilterParams p = pitch_postfilter_params(fastest_vector_path(), buffer, 52, 1, rate);
  ASSERT_NE(p.lag, 0);
  ASSERT_GT(p.lag_gain, 0.0);

  double out[frame_length] = {};
  pitch_postfilter_apply(out, buffer, p, 1);
  const double* x = buffer + start(1);
  EXPECT_NEAR(dot_product(out + 60, out + 60, subframe_length) / dot_product(x, x, subframe_length), 1.0, 1e-12);
}

// The weights of a chosen segment, written out from their definition: weight w of the
// rate, cut by r / e below full correlation, and the scale that keeps the energy.
PitchPostfilterParams direct_gains(int lag, double E0, double r, double e, int frame_rate) {
  if (!(r * r > 0.25 * E0 * e)) return {lag, 0.0, 1.0};
  const double w = frame_rate == rate_63 ? 0.1875 : 0.25;
  const double g = r >= e ? w : w * r / e;
  const double D = E0 + g * (e * g + 2.0 * r);
  const double scale = std::fabs(D) < 1.1754943508222875e-38 ? 0.0 : std::sqrt(E0 / D);
  return {lag, scale * g, scale};
}

// Every lag of both directions correlated with dot_product, and the choice of the
// record by the rules: each path must give these bits on random excitations.
TEST_F(PitchPostfilter, EveryPathMatchesTheDirectSearch) {
  int16_t seed = 11;
  for (const int frame_rate : {rate_63, rate_53}) {
    for (int i = 0; i < frame_buffer_length; ++i) buffer[i] = rand_next(seed) / 8.0;
    for (int i = history_length; i < frame_buffer_length; ++i) buffer[i] += 0.7 * buffer[i - 57];
    for (const int lag : {18, 57, 60, 64, 118, 142, 145}) {
      for (int s = 0; s < subframe_count; ++s) {
        const double* x = buffer + start(s);
        const int centre = std::min(lag, 142);
        const int longest = 180 - 60 * s;
        double rb = 0.0, rf = 0.0;
        int back = 0, fwd = 0;
        for (int L = centre - 3; L <= centre + 3; ++L) {
          const double r = dot_product(x, x - L, subframe_length);
          if (r > rb) {
            rb = r;
            back = L;
          }
          if (L > longest) continue;
          const double q = dot_product(x, x + L, subframe_length);
          if (q > rf) {
            rf = q;
            fwd = L;
          }
        }
        PitchPostfilterParams expected{0, 0.0, 1.0};
        if (back != 0 || fwd != 0) {
          const double E0 = dot_product(x, x, subframe_length);
          const double eb = dot_product(x - back, x - back, subframe_length);
          const double ef = dot_product(x + fwd, x + fwd, subframe_length);
          const bool use_back = fwd == 0 || (back != 0 && rf * rf * eb < rb * rb * ef);
          expected = use_back ? direct_gains(-back, E0, rb, eb, frame_rate) : direct_gains(fwd, E0, rf, ef, frame_rate);
        }
        for (VectorPath path : testing::supported_vector_paths()) {
          const PitchPostfilterParams p = pitch_postfilter_params(path, buffer, lag, s, frame_rate);
          EXPECT_EQ(p.lag, expected.lag) << "lag " << lag << " s " << s;
          EXPECT_EQ(p.lag_gain, expected.lag_gain) << "lag " << lag << " s " << s;
          EXPECT_EQ(p.scale, expected.scale) << "lag " << lag << " s " << s;
        }
      }
    }
  }
}

}  // namespace
}  // namespace g7231
