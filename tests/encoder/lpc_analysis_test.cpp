// LPC analysis: windowing and autocorrelation, and the sine detector's flags and tone decision.
#include "codec/encoder/lpc_analysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "codec/common/levinson_durbin.h"
#include "codec/tables/analysis_tables.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

constexpr int buffer_length = lpc_history_length + frame_length;
constexpr double r0_scale = 3.0894338348765434e-05;
constexpr double lag_scale = 3.08641975308642e-05;

struct Analysis {
  double lpc[subframe_count][lpc_order];
  double acf[subframe_count * acf_length];
};

void sine(double buffer[buffer_length], double hz) {
  for (int n = 0; n < buffer_length; ++n) buffer[n] = 10000.0 * std::sin(2.0 * std::numbers::pi * hz * n / 8000.0);
}

// 400 Hz (period 20) over a constant offset, computed from n mod 60 so that the four
// windows hold the same samples; the offset moves k2 across the tone flag's threshold.
void tone_over_offset(double buffer[buffer_length], double offset) {
  for (int n = 0; n < buffer_length; ++n) {
    buffer[n] = 10000.0 * std::sin(2.0 * std::numbers::pi * (n % subframe_length) / 20.0) + offset;
  }
}

void white_noise(double buffer[buffer_length]) {
  std::mt19937 generator(4321);
  for (int n = 0; n < buffer_length; ++n) buffer[n] = static_cast<double>(generator() >> 17) - 16384.0;
}

// The sine detector of a fresh encoder.
class LpcAnalysis : public ::testing::Test {
 protected:
  // Runs one analysis over a 360-sample buffer: history first, then the frame.
  Analysis analyse(const double buffer[buffer_length]) {
    Analysis a;
    lpc_analysis(fastest_vector_path(), a.lpc, a.acf, buffer, buffer + lpc_history_length, sine_detector);
    return a;
  }
  uint16_t detector() const { return static_cast<uint16_t>(sine_detector); }

  int16_t sine_detector = 0;
  double silence[buffer_length] = {};
};

TEST_F(LpcAnalysis, SilenceGivesZeroCoefficientsAndFlagsEverySubframe) {
  const Analysis a = analyse(silence);
  for (int s = 0; s < subframe_count; ++s) {
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(a.lpc[s][i], 0.0) << s << " " << i;
  }
  for (double r : a.acf) EXPECT_EQ(r, 0.0);
  EXPECT_EQ(detector(), 0x000f);
}

// Impulses at buffer positions 100 and 103 (in the history) and 250 (in the frame) show
// which window sample meets which position, and how each lag is scaled.
TEST_F(LpcAnalysis, AutocorrelationOfEachWindow) {
  double buffer[buffer_length] = {};
  buffer[100] = 1000.0;
  buffer[103] = -500.0;
  buffer[250] = 700.0;
  const Analysis a = analyse(buffer);

  for (int s = 0; s < 2; ++s) {
    const double* r = a.acf + acf_length * s;
    const double w1 = lpc_window[100 - 60 * s] * 1000.0;
    const double w2 = lpc_window[103 - 60 * s] * -500.0;
    EXPECT_EQ(r[0], (w1 * w1 + w2 * w2) * r0_scale) << s;
    for (int lag = 1; lag <= lpc_order; ++lag) {
      const double expected = lag == 3 ? w1 * w2 * lag_window[2] * lag_scale : 0.0;
      EXPECT_EQ(r[lag], expected) << s << " lag " << lag;
    }
  }
  for (int s = 2; s < subframe_count; ++s) {
    const double* r = a.acf + acf_length * s;
    const double w = lpc_window[250 - 60 * s] * 700.0;
    EXPECT_EQ(r[0], w * w * r0_scale) << s;
    for (int lag = 1; lag <= lpc_order; ++lag) EXPECT_EQ(r[lag], 0.0) << s << " lag " << lag;
    for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(a.lpc[s][i], 0.0) << s << " " << i;
  }
  EXPECT_EQ(detector(), 0x0000);
}

// Noise, a tone, and noise with an infinite sample near the end of the last window
// (its sums turn infinite or NaN depending on exactly which terms they take), on every
// path against the sums as defined.
TEST_F(LpcAnalysis, EveryPathMatchesTheAutocorrelationBitForBit) {
  double tone[buffer_length];
  sine(tone, 440.0);
  double noise[buffer_length];
  white_noise(noise);
  double spike[buffer_length];
  white_noise(spike);
  spike[355] = std::numeric_limits<double>::infinity();
  for (const double* buffer : {tone, noise, spike}) {
    double expected[subframe_count * acf_length];
    for (int s = 0; s < subframe_count; ++s) {
      double w[180];
      for (int n = 0; n < 180; ++n) w[n] = lpc_window[n] * buffer[60 * s + n];
      double* r = expected + acf_length * s;
      r[0] = 0.0;
      for (int n = 0; n < 180; ++n) r[0] += w[n] * w[n];
      r[0] = r[0] * r0_scale;
      for (int lag = 1; lag <= lpc_order; ++lag) {
        double sum = 0.0;
        for (int n = 0; n < 180 - lag; ++n) sum += w[n] * w[n + lag];
        r[lag] = r[0] == 0.0 ? 0.0 : sum * lag_window[lag - 1] * lag_scale;
      }
    }
    for (VectorPath path : testing::supported_vector_paths()) {
      Analysis a;
      lpc_analysis(path, a.lpc, a.acf, buffer, buffer + lpc_history_length, sine_detector);
      for (int i = 0; i < subframe_count * acf_length; ++i) {
        EXPECT_EQ(std::bit_cast<uint64_t>(a.acf[i]), std::bit_cast<uint64_t>(expected[i])) << i;
      }
    }
  }
}

TEST_F(LpcAnalysis, ToneFlagsFollowTheSecondReflectionCoefficient) {
  struct Case {
    const char* name;
    void (*fill)(double*);
    uint16_t flags;
    double k2_low, k2_high;
  };
  const Case cases[] = {
      {"1 kHz", [](double* b) { sine(b, 1000.0); }, 0x000f, 0.99, 1.0},
      {"100 Hz", [](double* b) { sine(b, 100.0); }, 0x0000, 0.6, 0.75},
      {"400 Hz over 3850", [](double* b) { tone_over_offset(b, 3850.0); }, 0x000f, 0.95, 0.9501},
      {"400 Hz over 3870", [](double* b) { tone_over_offset(b, 3870.0); }, 0x0000, 0.9499, 0.95},
      {"white noise", white_noise, 0x0000, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    sine_detector = 0;
    double buffer[buffer_length];
    c.fill(buffer);
    const Analysis a = analyse(buffer);
    EXPECT_EQ(detector(), c.flags) << c.name;
    for (int s = 0; s < subframe_count; ++s) {
      double lpc[lpc_order];
      double k2 = 0.0;
      levinson_durbin(lpc, a.acf + acf_length * s + 1, a.acf[acf_length * s], &k2);
      EXPECT_GT(k2, c.k2_low) << c.name << " subframe " << s;
      EXPECT_LT(k2, c.k2_high) << c.name << " subframe " << s;
      for (int i = 0; i < lpc_order; ++i) EXPECT_EQ(a.lpc[s][i], lpc[i]) << c.name << " " << s << " " << i;
    }
  }
}

// After one frame, bits 0..14 hold the old bits 0..10 and the four new flags; bit 15 is
// set when 14 or 15 of them are ones.
TEST_F(LpcAnalysis, ToneDecisionCountsTheLastFifteenFlags) {
  double noise[buffer_length];
  white_noise(noise);
  struct Case {
    uint16_t before;
    bool silent;  // four new flags, else none
    uint16_t after;
  };
  const Case cases[] = {
      {0x07fe, true, 0xffef},   // 10 + 4 = 14 flags
      {0x07fc, true, 0x7fcf},   // 9 + 4 = 13 flags
      {0x77fe, true, 0xffef},   // bits 11..14 shift out and do not count
      {0xffff, true, 0xffff},   // 15 flags
      {0xffff, false, 0x7ff0},  // the old tone bit is cleared; 11 flags remain
  };
  for (const Case& c : cases) {
    sine_detector = static_cast<int16_t>(c.before);
    analyse(c.silent ? silence : noise);
    EXPECT_EQ(detector(), c.after) << std::hex << c.before;
  }
}

TEST_F(LpcAnalysis, ToneIsFirstDetectedAtTheEndOfTheFourthFlaggedFrame) {
  for (int frame = 1; frame <= 4; ++frame) {
    analyse(silence);
    EXPECT_EQ(sine_detector < 0, frame == 4) << "frame " << frame;
  }
}

}  // namespace
}  // namespace g7231
