// Voice activity detection: periodicity, noise tracking, threshold and hangover.
#include "codec/silence/vad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace g7231 {
namespace {

// A detector at start-up, with no tone detected.
class Vad : public ::testing::Test {
 protected:
  void SetUp() override {
    init_vad(st);
    sine_detector = 0;
  }

  int16_t decide(const double frame[frame_length]) { return vad_decide(st, sine_detector, frame); }

  // Runs the detector on frames of constant value level and returns its decisions.
  std::vector<int> decide_on(const std::vector<double>& levels) {
    std::vector<int> decisions;
    double frame[frame_length];
    for (double level : levels) {
      for (double& x : frame) x = level;
      decisions.push_back(decide(frame));
    }
    return decisions;
  }

  VadState st;
  int16_t sine_detector;
};

TEST_F(Vad, ThresholdFollowsTheNoiseOctave) {
  EXPECT_EQ(vad_threshold(128.0), 20529.0 * 128.0 / 4096.0);
  EXPECT_EQ(vad_threshold(1024.0), 14533.0 * 1024.0 / 4096.0);
  // Half way through the octave from 1024: a = 0.5 between entries 14533 and 12953.
  EXPECT_EQ(vad_threshold(1536.0), (0.5 * 14533.0 + 0.5 * 12953.0) * 1536.0 / 4096.0);
  EXPECT_EQ(vad_threshold(131071.0), ((1.0 - 63.0 / 64.0) * 9170.0 + 63.0 / 64.0 * 9170.0) * 131071.0 / 4096.0);
}

TEST_F(Vad, PeriodicityCountsLagMultiples) {
  struct Case {
    int16_t lags[4];
    int16_t expected;
  };
  const Case cases[] = {{{1, 1, 60, 60}, 0}, {{18, 36, 54, 72}, 2}, {{20, 20, 20, 23}, 2}, {{20, 20, 20, 24}, 0}};
  for (const Case& c : cases) {
    SetUp();
    for (int i = 0; i < 4; ++i) st.vad_lags[i] = c.lags[i];
    double frame[frame_length] = {};
    decide(frame);
    EXPECT_EQ(st.periodic_count, c.expected) << c.lags[0] << " " << c.lags[3];
  }
  // A detected tone counts as periodic whatever the lags.
  SetUp();
  sine_detector = static_cast<int16_t>(0x8000);
  double frame[frame_length] = {};
  decide(frame);
  EXPECT_EQ(st.periodic_count, 2);
}

TEST_F(Vad, NoiseLevelRisesOnlyWhileAperiodicAndFollowsQuietFramesDown) {
  double frame[frame_length] = {};
  decide(frame);
  EXPECT_EQ(st.noise_level, 1024.0 * 1.03125);  // not above the previous energy: no smoothing
  EXPECT_EQ(st.prev_energy, 0.0);
  // Now above the previous (zero) energy: smoothed to 0.25 * 1056. The lags 60, 60,
  // 60, 60 left by the first frame read as periodic, so the level decays.
  decide(frame);
  EXPECT_EQ(st.periodic_count, 2);
  EXPECT_EQ(st.noise_level, 264.0 * (2047.0 / 2048.0));
  st.noise_level = 100.0;
  st.periodic_count = 0;
  st.vad_lags[2] = st.vad_lags[3] = 1;
  decide(frame);
  EXPECT_EQ(st.noise_level, 128.0);  // held at the floor
  st.periodic_count = 4;
  st.noise_level = 4096.0;
  st.prev_energy = 8192.0;
  decide(frame);
  EXPECT_EQ(st.noise_level, 4096.0 * (2047.0 / 2048.0));
}

TEST_F(Vad, HangoverKeepsSpeechActiveForAWhile) {
  // From start-up, silence: three frames still active, then inactive.
  EXPECT_EQ(decide_on({0, 0, 0, 0, 0}), (std::vector<int>{1, 1, 1, 0, 0}));

  // Loud frames against a noise floor of 128 (threshold about 641.5; a constant
  // frame of value c has energy c^2 / 2).
  const auto quiet_then = [&](std::vector<double> tail) {
    SetUp();
    std::vector<double> levels(6, 0.0);
    levels.insert(levels.end(), tail.begin(), tail.end());
    std::vector<int> d = decide_on(levels);
    return std::vector<int>(d.begin() + 6, d.end());
  };
  const double loud = 1000.0;
  EXPECT_EQ(quiet_then({loud, loud, loud, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
  // The count of loud frames stops at 3: a longer burst owes the same eight frames.
  EXPECT_EQ(quiet_then({loud, loud, loud, loud, loud, loud, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(quiet_then({loud, loud, 0, 0, 0, 0, 0, 0, 0, 0, 0}), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(quiet_then({loud, 0, 0, 0}), (std::vector<int>{1, 1, 0, 0}));
}

TEST_F(Vad, EnergyAtTheThresholdCountsAsSpeech) {
  // Noise held at the floor 128: threshold 128 * 20529 / 4096 = 641.53125. With no
  // inverse filter the residual is the frame itself, and samples 60.. whose squares sum
  // to 230951.25 give exactly that energy (230951.25 / 180 / 2); one sample 0.5 smaller
  // gives 230950.75, just below.
  ASSERT_EQ(vad_threshold(128.0), 641.53125);
  for (const auto& [last, expected] : {std::pair{1.0, 1}, std::pair{0.5, 0}}) {
    SetUp();
    st.hangover = 0;
    st.noise_level = 128.0;
    st.prev_energy = 128.0;
    st.periodic_count = 6;  // the level decays, then stays at the floor
    double frame[frame_length] = {};
    const double samples[] = {480.5, 8.0, 2.0, 1.0, 1.0, last};  // 230880.25 + 64 + 4 + 1 + 1 + last^2
    std::copy(std::begin(samples), std::end(samples), frame + 60);
    EXPECT_EQ(decide(frame), expected) << last;
    EXPECT_EQ(st.speech_count, expected) << last;
  }
}

}  // namespace
}  // namespace g7231
