// Synthesis, weighting and harmonic cascade: impulse response, ringing and memory update.
#include "codec/encoder/filter_cascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

#include "codec/common/codec_state.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// A stable predictor (the absolute coefficients sum below 1).
constexpr double speech_lpc[lpc_order] = {0.6, -0.2, 0.1, -0.05, 0.04, -0.03, 0.02, -0.01, 0.01, -0.005};

// weighting_coefficients takes the predictors of all four subframes at once, so the one predictor
// is copied into each and the first result is kept.
WeightingCoeffs weights_of(const double lpc[lpc_order]) {
  double sets[subframe_count][lpc_order];
  for (auto& set : sets) std::copy(lpc, lpc + lpc_order, set);
  WeightingCoeffs coeffs[subframe_count];
  weighting_coefficients(coeffs, sets);
  return coeffs[0];
}

// A repeatable pattern instead of random numbers. The integer part runs from -30 to 30, so no
// sample exceeds 2917.5 in size. For seed 1 and n = 0 it is 11 - 30 = -19, which gives -1847.75.
// Since 37 and 61 share no factor, the 60 samples of a subframe all differ.
void fill_excitation(double e[subframe_length], int seed) {
  for (int n = 0; n < subframe_length; ++n) e[n] = ((n * 37 + seed * 11) % 61 - 30) * 97.25;
}

// The impulse response of one filter, run in all four subframe lanes; every lane must
// give the same. h: out, 60 values.
void impulse_response(VectorPath path, double h[subframe_length], const double lpc[lpc_order],
                      const WeightingCoeffs& coeffs, const HarmonicParams& params) {
  // The same filter goes into every lane, so the lanes can be held against each other afterwards.
  double sets[subframe_count][lpc_order];
  WeightingCoeffs weights[subframe_count];
  HarmonicParams harmonic[subframe_count];
  for (int q = 0; q < subframe_count; ++q) {
    std::copy(lpc, lpc + lpc_order, sets[q]);
    weights[q] = coeffs;
    harmonic[q] = params;
  }
  double responses[subframe_count][subframe_length];
  impulse_responses(path, responses, sets, weights, harmonic);
  std::copy(responses[0], responses[0] + subframe_length, h);
  // Lane 0 became the result; the other three must equal it exactly, with no tolerance.
  for (int q = 1; q < subframe_count; ++q) {
    EXPECT_TRUE(std::equal(h, h + subframe_length, responses[q])) << "subframe " << q;
  }
}

// The reconstructed path's memories of an encoder record.
class FilterCascade : public ::testing::Test {
 protected:
  // Runs before each test, so no test sees the memories another one left.
  void SetUp() override { init_encoder(st); }

  // Works in place: the array goes in as excitation and comes back as synthesized speech, so a
  // caller that still needs the excitation must use it or copy it first. The three memories in st
  // move on by one subframe.
  void update(double excitation[subframe_length], const double lpc[lpc_order], const WeightingCoeffs& coeffs) {
    update_filter_memories(fastest_vector_path(), excitation, lpc, coeffs, st.ringing_history, st.ring_fir_memory,
                           st.ring_iir_memory);
  }
  // Uses the same speech_lpc and weights_ as run_in, so the ringing belongs to the filter that
  // produced the memories.
  void subtract(double target[subframe_length], const HarmonicParams& params) {
    subtract_ringing(fastest_vector_path(), target, speech_lpc, weights_, params, st.ringing_history,
                     st.ring_fir_memory, st.ring_iir_memory);
  }

  // Leaves nonzero memories and history behind two subframes of excitation.
  void run_in() {
    for (int seed = 1; seed <= 2; ++seed) {
      // The excitation is built anew for each seed because update overwrites it with speech.
      double e[subframe_length];
      fill_excitation(e, seed);
      update(e, speech_lpc, weights_);
    }
  }

  const WeightingCoeffs weights_ = weights_of(speech_lpc);
  EncoderState st;
};

// With all coefficients zero, u equals the excitation, so a unit impulse leaves 1 at n = 0 and the
// harmonic tap -gain at n = lag. Lag 59 puts the tap on the last sample; lags 60 and 145 fall past
// the subframe and leave no tap.
TEST(ImpulseResponse, ZeroLpcLeavesOnlyTheHarmonicTap) {
  const double lpc[lpc_order] = {};
  const WeightingCoeffs coeffs{};
  for (const HarmonicParams p : {HarmonicParams{18, 0.0}, HarmonicParams{15, 0.25}, HarmonicParams{59, 0.3125},
                                 HarmonicParams{60, 0.3125}, HarmonicParams{145, 0.3125}}) {
    for (VectorPath path : testing::supported_vector_paths()) {
      double h[subframe_length];
      impulse_response(path, h, lpc, coeffs, p);
      for (int n = 0; n < subframe_length; ++n) {
        // With gain 0.0 the tap is -0.0, which EXPECT_EQ accepts as equal to 0.0.
        const double expected = n == 0 ? 1.0 : n == p.lag ? -p.gain : 0.0;
        EXPECT_EQ(h[n], expected) << "lag " << p.lag << " n " << n;
      }
    }
  }
}

// One first-order coefficient per section: h[n] = first * ratio^(n-1) for n >= 1.
TEST(ImpulseResponse, EachSectionActsWithItsSignOnItsOwnMemory) {
  struct Case {
    const char* name;
    double lpc0, zero0, pole0;
    double first, ratio;
  };
  // Traced for a unit impulse: in the first case s is 1, 0.5, 0.25 and u equals s. In the second s
  // is 1, 0, 0 and u[1] = 0 - 0.5 * 1 = -0.5, then nothing. In the last, s[n] - 0.5 * s[n-1] is
  // zero from n = 1 on.
  const Case cases[] = {
      {"synthesis feeds back s", 0.5, 0.0, 0.0, 0.5, 0.5},
      {"zero section subtracts past s", 0.0, 0.5, 0.0, -0.5, 0.0},
      {"pole section feeds back u", 0.0, 0.0, 0.5, 0.5, 0.5},
      {"zero section on s cancels the synthesis", 0.5, 0.5, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    double lpc[lpc_order] = {};
    lpc[0] = c.lpc0;
    WeightingCoeffs coeffs{};
    coeffs.zero[0] = c.zero0;
    coeffs.pole[0] = c.pole0;
    for (VectorPath path : testing::supported_vector_paths()) {
      double h[subframe_length];
      impulse_response(path, h, lpc, coeffs, HarmonicParams{18, 0.0});
      EXPECT_EQ(h[0], 1.0) << c.name;
      for (int n = 1; n < subframe_length; ++n) {
        // At n = 1 the power is 1 even for ratio 0, since pow(0, 0) is 1, so h[1] equals first.
        // Exact comparison works because every nonzero value is a power of two.
        EXPECT_EQ(h[n], c.first * std::pow(c.ratio, n - 1)) << c.name << " " << n;
      }
    }
  }
}

// The searches filter a vector by convolving it with h; that must be what the cascade does
// to the excitation from rest (u followed by the harmonic filter).
TEST_F(FilterCascade, ConvolutionWithTheImpulseResponseMatchesTheCascadeFromRest) {
  for (const HarmonicParams p : {HarmonicParams{30, 0.0}, HarmonicParams{25, 0.3}}) {
    // The second pass would otherwise start from the memories that the first pass's update left,
    // not from rest.
    init_encoder(st);
    double h[subframe_length];
    impulse_response(fastest_vector_path(), h, speech_lpc, weights_, p);
    double e[subframe_length];
    fill_excitation(e, 3);
    double convolved[subframe_length];
    // The convolution has to come before update, which replaces e with speech.
    for (int n = 0; n < subframe_length; ++n) {
      convolved[n] = 0.0;
      for (int j = 0; j <= n; ++j) convolved[n] += h[j] * e[n - j];
    }
    update(e, speech_lpc, weights_);
    // update stores the newest u values at the end of the history, so the last 60 entries are this
    // subframe's u, before the harmonic filter.
    const double* u = st.ringing_history + history_length - subframe_length;
    for (int n = 0; n < subframe_length; ++n) {
      // From rest nothing precedes the subframe, so the tap contributes from n = lag on; for lag
      // 25, shaped[25] is u[25] - 0.3 * u[0].
      const double shaped = n >= p.lag ? u[n] - p.gain * u[n - p.lag] : u[n];
      // The two sides add their products in a different order and so round differently. The
      // tolerance is relative for large values and stays near 1e-9 around zero.
      EXPECT_NEAR(convolved[n], shaped, 1e-9 * (1.0 + std::fabs(shaped))) << "lag " << p.lag << " n " << n;
    }
  }
}

// Zero memories and history must give a ringing of exactly zero, so the target has to come back
// unchanged whatever the lag and gain.
TEST_F(FilterCascade, FreshEncoderHasNoRinging) {
  double target[subframe_length];
  fill_excitation(target, 4);
  double original[subframe_length];
  std::copy(target, target + subframe_length, original);
  subtract(target, HarmonicParams{40, 0.3125});
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(target[n], original[n]) << n;
}

TEST_F(FilterCascade, SubtractRingingChangesNoStateSoTwiceSubtractsTwice) {
  // Without earlier excitation the ringing would be zero, and doubling it would prove nothing; the
  // check that once is nonzero guards this.
  run_in();
  const EncoderState before = st;
  const HarmonicParams p{40, 0.3125};
  double once[subframe_length] = {};
  subtract(once, p);
  double twice[subframe_length] = {};
  subtract(twice, p);
  subtract(twice, p);
  for (int n = 0; n < subframe_length; ++n) {
    EXPECT_NE(once[n], 0.0) << n;
    // Both arrays start at zero, so once holds -r and twice holds -r - r. That is exactly 2 * -r
    // in floating point if the second call finds the same memories as the first.
    EXPECT_EQ(twice[n], 2.0 * once[n]) << n;
  }
  EXPECT_TRUE(std::equal(before.ring_fir_memory, before.ring_fir_memory + lpc_order, st.ring_fir_memory));
  EXPECT_TRUE(std::equal(before.ring_iir_memory, before.ring_iir_memory + lpc_order, st.ring_iir_memory));
  EXPECT_TRUE(std::equal(before.ringing_history, before.ringing_history + history_length, st.ringing_history));
}

// The ringing is u - gain * u[n - lag], with u the values a zero excitation leaves in the
// history, and lags reaching into both the old history and this subframe's own u.
TEST_F(FilterCascade, ZeroExcitationStoresTheRingingsU) {
  run_in();
  const EncoderState before = st;
  // Lags 15 and 40 reach back into this subframe's own u from n = lag on, lag 59 does so for the
  // last sample alone, and lags 60 and 145 read the old history throughout.
  const HarmonicParams params[] = {{40, 0.0}, {15, 0.3125}, {59, 0.25}, {60, 0.25}, {145, 0.3125}};
  constexpr int cases = std::size(params);
  double ringing[cases][subframe_length] = {};
  // All ringings must be taken before update below, which moves the memories and the history on.
  for (int c = 0; c < cases; ++c) {
    subtract(ringing[c], params[c]);
  }
  double zero[subframe_length] = {};
  update(zero, speech_lpc, weights_);

  // Old history followed by the new u, so one index serves both. With lag 59, n = 58 reads the
  // last old value and n = 59 the first new one.
  double extended[history_length + subframe_length];
  std::copy(before.ringing_history, before.ringing_history + history_length, extended);
  std::copy(st.ringing_history + history_length - subframe_length, st.ringing_history + history_length,
            extended + history_length);
  for (int c = 0; c < cases; ++c) {
    for (int n = 0; n < subframe_length; ++n) {
      const double u = extended[history_length + n];
      const double expected = u - params[c].gain * extended[history_length + n - params[c].lag];
      // The target started at zero and had the ringing subtracted, hence the minus sign.
      EXPECT_EQ(-ringing[c][n], expected) << "lag " << params[c].lag << " n " << n;
    }
  }
}

TEST_F(FilterCascade, UpdateLeavesTheSpeechAndShiftsTheMemories) {
  run_in();
  const EncoderState before = st;
  // Start from rest in the filters (the history keeps its values) so s has a closed form.
  std::fill(st.ring_fir_memory, st.ring_fir_memory + lpc_order, 0.0);
  std::fill(st.ring_iir_memory, st.ring_iir_memory + lpc_order, 0.0);
  double lpc[lpc_order] = {};
  lpc[0] = 0.5;
  double x[subframe_length] = {};
  x[0] = 1.0;
  update(x, lpc, weights_of(lpc));

  // With lpc[0] = 0.5 and a unit impulse, s halves at each step: 1, 0.5, 0.25 and so on. These are
  // powers of two, so equality is exact.
  for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(x[n], std::ldexp(1.0, -n)) << n;
  const double* h = st.ringing_history;
  // Both memories hold the newest value first, while the history holds it last, so the indices run
  // in opposite directions.
  for (int k = 0; k < lpc_order; ++k) {
    EXPECT_EQ(st.ring_fir_memory[k], x[subframe_length - 1 - k]) << k;
    EXPECT_EQ(st.ring_iir_memory[k], h[history_length - 1 - k]) << k;
  }
  EXPECT_NE(h[history_length - 1], x[subframe_length - 1]);  // u is weighted, not s
  // The history moves down by one subframe: its oldest 60 values drop out and the rest keep their
  // order at the front.
  EXPECT_TRUE(std::equal(before.ringing_history + subframe_length, before.ringing_history + history_length, h));
}

// The cascade as defined, one step at a time with shifting memories: the reference
// every vector path must match bit for bit.
struct ReferenceCascade {
  // speech and weighted hold the past s and u, newest first. u_history runs the other way, oldest
  // first, with the past in front and room for the 60 values that run appends.
  double speech[lpc_order];
  double weighted[lpc_order];
  double u_history[history_length + subframe_length];

  // Runs one subframe with excitation e; s: out, 60 values; out: out, 60 values u - gain u[n - lag].
  void run(double s[subframe_length], double out[subframe_length], const double e[subframe_length],
           const double lpc[lpc_order], const WeightingCoeffs& coeffs, const HarmonicParams& params) {
    for (int n = 0; n < subframe_length; ++n) {
      double synthesis = 0.0;
      double zero = 0.0;
      double pole = 0.0;
      // Three separate sums, each in rising k, joined in a fixed order below. Regrouping them
      // could change the last bits and break the bit comparison.
      for (int k = 0; k < lpc_order; ++k) synthesis += lpc[k] * speech[k];
      for (int k = 0; k < lpc_order; ++k) zero += coeffs.zero[k] * speech[k];
      for (int k = 0; k < lpc_order; ++k) pole += coeffs.pole[k] * weighted[k];
      s[n] = synthesis + e[n];
      const double t = s[n] - zero;
      const double u = pole + t;
      // The ranges overlap and move toward higher indices, so the copy has to go from the back;
      // s[n] then takes the freed first place.
      std::copy_backward(speech, speech + lpc_order - 1, speech + lpc_order);
      speech[0] = s[n];
      std::copy_backward(weighted, weighted + lpc_order - 1, weighted + lpc_order);
      weighted[0] = u;
      // Stored in the history as it is computed, because a lag shorter than the subframe reads it
      // again: with lag 15, step 15 needs u[0].
      u_history[history_length + n] = u;
      out[n] = u - params.gain * u_history[history_length + n - params.lag];
    }
  }
};

// Comparing bit patterns is stricter than comparing doubles in that it tells -0.0 from 0.0, and it
// also lets equal NaNs match, which a double comparison never does.
void expect_same_bits(const double* actual, const double* expected, int count, const char* what) {
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(std::bit_cast<uint64_t>(actual[i]), std::bit_cast<uint64_t>(expected[i])) << what << " " << i;
  }
}

// Four different random filters side by side, with lags from the shortest to the longest.
TEST(FilterCascadePaths, EveryPathMatchesTheImpulseResponsesBitForBit) {
  std::mt19937 random(13);
  std::uniform_real_distribution<double> coefficient(-0.3, 0.3);
  const HarmonicParams params[subframe_count] = {{15, 0.3125}, {59, 0.2}, {60, 0.0}, {145, 0.3}};
  double lpc[subframe_count][lpc_order];
  WeightingCoeffs coeffs[subframe_count];
  double expected[subframe_count][subframe_length];
  for (int q = 0; q < subframe_count; ++q) {
    for (int k = 0; k < lpc_order; ++k) {
      lpc[q][k] = coefficient(random);
      coeffs[q].zero[k] = coefficient(random);
      coeffs[q].pole[k] = coefficient(random);
    }
    const double unit[subframe_length] = {1.0};
    double s[subframe_length];
    // Empty braces zero all memories and the history, so the unit impulse response starts from
    // rest.
    ReferenceCascade rest{};
    rest.run(s, expected[q], unit, lpc[q], coeffs[q], params[q]);
  }
  for (VectorPath path : testing::supported_vector_paths()) {
    double h[subframe_count][subframe_length];
    impulse_responses(path, h, lpc, coeffs, params);
    for (int q = 0; q < subframe_count; ++q) expect_same_bits(h[q], expected[q], subframe_length, "response");
  }
}

// Random filters, memories and histories, lags from the shortest to the longest, and a
// case with an infinite excitation sample (all that follows is NaN, on every path alike).
TEST(FilterCascadePaths, EveryPathMatchesTheRingingAndUpdateBitForBit) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coefficient(-0.3, 0.3);
  std::uniform_real_distribution<double> sample(-3000.0, 3000.0);
  const HarmonicParams params[] = {{15, 0.3125}, {37, 0.2}, {59, 0.0}, {60, 0.1}, {100, 0.3}, {145, 0.3125}};
  for (const HarmonicParams& p : params) {
    double lpc[lpc_order];
    WeightingCoeffs coeffs;
    ReferenceCascade start{};
    for (int k = 0; k < lpc_order; ++k) {
      lpc[k] = coefficient(random);
      coeffs.zero[k] = coefficient(random);
      coeffs.pole[k] = coefficient(random);
      start.speech[k] = sample(random);
      start.weighted[k] = sample(random);
    }
    for (int n = 0; n < history_length; ++n) start.u_history[n] = sample(random);
    double excitation[subframe_length];
    double target[subframe_length];
    for (int n = 0; n < subframe_length; ++n) {
      excitation[n] = sample(random);
      target[n] = sample(random);
    }
    // This one case puts the infinity into the excitation, so it reaches the update but not the
    // ringing, which runs on zero excitation.
    if (p.lag == 100) excitation[7] = std::numeric_limits<double>::infinity();

    double s[subframe_length];
    double zero[subframe_length] = {};
    double ringing[subframe_length];
    ReferenceCascade ring = start;
    ring.run(s, ringing, zero, lpc, coeffs, p);
    double expected_target[subframe_length];
    for (int n = 0; n < subframe_length; ++n) expected_target[n] = target[n] - ringing[n];
    // A second copy of start, because the ringing run has already moved its own copy on. The
    // ringing array is reused below as scratch output; its values went into expected_target first.
    ReferenceCascade update = start;
    double expected_speech[subframe_length];
    update.run(expected_speech, ringing, excitation, lpc, coeffs, p);

    for (VectorPath path : testing::supported_vector_paths()) {
      // Each path gets its own record loaded with the same start values, so its result does not
      // depend on the path before it.
      EncoderState st;
      init_encoder(st);
      std::copy(start.speech, start.speech + lpc_order, st.ring_fir_memory);
      std::copy(start.weighted, start.weighted + lpc_order, st.ring_iir_memory);
      std::copy(start.u_history, start.u_history + history_length, st.ringing_history);
      double shaped[subframe_length];
      std::copy(target, target + subframe_length, shaped);
      subtract_ringing(path, shaped, lpc, coeffs, p, st.ringing_history, st.ring_fir_memory, st.ring_iir_memory);
      expect_same_bits(shaped, expected_target, subframe_length, "target");
      double speech[subframe_length];
      std::copy(excitation, excitation + subframe_length, speech);
      update_filter_memories(path, speech, lpc, coeffs, st.ringing_history, st.ring_fir_memory, st.ring_iir_memory);
      expect_same_bits(speech, expected_speech, subframe_length, "speech");
      expect_same_bits(st.ring_fir_memory, update.speech, lpc_order, "speech memory");
      expect_same_bits(st.ring_iir_memory, update.weighted, lpc_order, "weighted memory");
      // Skipping the first 60 entries of the reference leaves the newest history_length values,
      // which is what the history holds after the shift.
      expect_same_bits(st.ringing_history, update.u_history + subframe_length, history_length, "history");
    }
  }
}

}  // namespace
}  // namespace g7231
