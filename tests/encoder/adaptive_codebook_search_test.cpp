// Closed-loop pitch search: candidate lags, codebook choice, row limits, ties and the target update.
#include "codec/encoder/adaptive_codebook_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/codec_state.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/encoder/pitch_taming.h"
#include "codec/table_files/compiled_table_set.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

class AdaptiveCodebookSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(taming_error, taming_error + taming_zones, taming_error_floor);
    int16_t seed = 1234;
    for (double& v : history) v = rand_next(seed) / 8.0;
    h[0] = 1.0;
    for (int n = 1; n < subframe_length; ++n) h[n] = -0.7 * h[n - 1];
  }
  // The filtered contribution the decoder would build from these parameters: an exact match.
  void matching_target(double target[subframe_length], int base_lag, int lag_offset, int row) const {
    double a[subframe_length];
    decode_adaptive_excitation(fastest_vector_path(), *tables, a, history, base_lag, lag_offset, row, rate);
    for (int n = 0; n < subframe_length; ++n) {
      double sum = 0.0;
      for (int m = 0; m <= n; ++m) sum += a[m] * h[n - m];
      target[n] = sum;
    }
  }

  // Searches subframe s with olp_lag of its half set to base_lag, traced into trace
  // unless null; returns the params.
  FrameParams search(double target[subframe_length], int s, int base_lag, VectorPath path = fastest_vector_path(),
                     AdaptiveSearchTrace* trace = nullptr) const {
    FrameParams params{};
    params.olp_lag[s / 2] = base_lag;
    double contribution[subframe_length];
    if (trace == nullptr) {
      adaptive_codebook_search(path, *tables, target, contribution, h, history, params, s, taming_error, sine_detector,
                               rate);
    } else {
      adaptive_codebook_search(path, *tables, target, contribution, h, history, params, s, taming_error, sine_detector,
                               rate, *trace);
    }
    // The contribution handed back is the chosen excitation, as the decoder rebuilds it.
    double decoded[subframe_length];
    decode_adaptive_excitation(path, *tables, decoded, history, params.olp_lag[s / 2], params.sub[s].lag_offset,
                               params.sub[s].gain_index, rate);
    EXPECT_EQ(std::memcmp(contribution, decoded, sizeof decoded), 0);
    return params;
  }

  double history[history_length];
  double h[subframe_length];
  double taming_error[taming_zones];
  int16_t sine_detector = 0;
  int rate = rate_63;
  const TableSet* tables = &compiled_table_set();
};

// Offset 1 stands for the base lag itself, so base 58 with offset 0 is lag 57 and with offset 3 is
// lag 60.
int chosen_lag(const FrameParams& p, int s) { return p.olp_lag[s / 2] + p.sub[s].lag_offset - 1; }

// A target built at lag `lag` is found exactly when that lag is a candidate.
TEST_F(AdaptiveCodebookSearch, CandidateLags) {
  // Row 40 exists in both codebooks and lies below 51, the tightest row limit, so only the lag
  // decides whether the target can be found.
  constexpr int row = 40;
  // Even subframes first limit the base lag to 19..140 and then try one lag either side: base 18
  // becomes 19 and gives 18, 19, 20, while 141 and 142 both give 139 to 141. Odd subframes do not
  // limit it and try from one below to two above: 141 gives 140 to 143.
  const struct {
    int s, base_lag, lag;
    bool candidate;
  } cases[] = {{0, 18, 18, true},   {2, 18, 19, true},    {0, 18, 20, true},    {2, 18, 17, false},
               {0, 141, 139, true}, {2, 141, 141, true},  {0, 141, 142, false}, {2, 142, 139, true},
               {0, 142, 141, true}, {2, 142, 142, false}, {1, 141, 139, false}, {3, 141, 140, true},
               {1, 141, 141, true}, {3, 141, 143, true},  {1, 18, 17, true},    {3, 18, 20, true},
               {1, 18, 21, false}};
  for (const auto& c : cases) {
    const bool odd = c.s % 2 == 1;
    double target[subframe_length];
    // Odd subframes are coded relative to the base lag, even ones carry their own lag.
    if (odd) {
      // For the lags that must be missed, the offset falls outside the coded range 0..3 on
      // purpose: lag 139 at base 141 gives -1, and lag 21 at base 18 gives 4.
      matching_target(target, c.base_lag, c.lag - c.base_lag + 1, row);
    } else {
      matching_target(target, c.lag, 1, row);
    }
    const FrameParams p = search(target, c.s, c.base_lag);
    const int lag = chosen_lag(p, c.s);
    if (c.candidate) {
      EXPECT_EQ(lag, c.lag) << "s " << c.s << " base " << c.base_lag;
      EXPECT_EQ(p.sub[c.s].gain_index, row) << "s " << c.s << " lag " << c.lag;
    } else {
      // Which neighbour wins instead is not fixed, so only the absence of the excluded lag is
      // checked.
      EXPECT_NE(lag, c.lag) << "s " << c.s << " base " << c.base_lag;
    }
    if (odd) {
      EXPECT_EQ(p.olp_lag[c.s / 2], c.base_lag) << "odd subframes keep the base lag";
    } else {
      EXPECT_EQ(p.sub[c.s].lag_offset, 1);
    }
  }
}

// With no history every row scores exactly 0.0: row 0, offset 1, the (limited) base lag,
// and the target is left unchanged.
TEST_F(AdaptiveCodebookSearch, SilentHistoryGivesRowZeroAtTheBaseLag) {
  std::fill(history, history + history_length, 0.0);
  // Only even subframes move the base lag into 19..140: 18 becomes 19 and 142 becomes 140, while
  // the odd cases keep 18 and 141.
  const struct {
    int s, base_lag, expected_olp;
  } cases[] = {{0, 18, 19}, {2, 142, 140}, {0, 141, 140}, {2, 75, 75}, {1, 18, 18}, {3, 141, 141}};
  // The nonzero ramp shows that the silent history alone leads to the default choice, whatever the
  // target holds.
  for (const bool zero_target : {true, false}) {
    for (const auto& c : cases) {
      double target[subframe_length];
      for (int n = 0; n < subframe_length; ++n) target[n] = zero_target ? 0.0 : 100.0 - 3.0 * n;
      double before[subframe_length];
      std::copy(target, target + subframe_length, before);
      const FrameParams p = search(target, c.s, c.base_lag);
      EXPECT_EQ(p.sub[c.s].gain_index, 0) << c.s << " " << c.base_lag;
      EXPECT_EQ(p.sub[c.s].lag_offset, 1) << c.s << " " << c.base_lag;
      EXPECT_EQ(p.olp_lag[c.s / 2], c.expected_olp) << c.s << " " << c.base_lag;
      for (int n = 0; n < subframe_length; ++n) ASSERT_EQ(target[n], before[n]) << n;
    }
  }
}

// A constant history makes every candidate's correlations identical: the shortest lag wins.
TEST_F(AdaptiveCodebookSearch, TiedCandidatesKeepTheShortestLag) {
  std::fill(history, history + history_length, 100.0);
  for (const int s : {0, 1, 2, 3}) {
    double target[subframe_length];
    matching_target(target, 40, 1, 30);
    const FrameParams p = search(target, s, 40);
    // Lag 39 is the first candidate, 40 - 1. The choice starts out at offset 1, lag 40, so
    // reaching 39 takes a score above zero, and staying there means that equal scores of later
    // candidates did not replace it.
    EXPECT_EQ(chosen_lag(p, s), 39) << s;
    EXPECT_NE(p.sub[s].gain_index, 0) << s;
  }
}

// Each candidate is scored in the book the decoder will use for it: in an even subframe
// the candidate's own lag, in an odd one the base lag; at 5.3 kbit/s always the 170-row book.
TEST_F(AdaptiveCodebookSearch, CodebookFollowsTheDecodersChoice) {
  // At 6.3 kbit/s the 85-row book serves lags below 58 and the 170-row book those from 58 on. An
  // even subframe with base lag 58 thus mixes books within one search: 57 uses the small one, 58
  // and 59 the large one.
  const struct {
    int rate, s, base_lag, lag, row;
  } cases[] = {{rate_63, 0, 58, 57, 40},   // 85-row book although the base lag is 58
               {rate_63, 2, 58, 58, 40},   // 170-row book
               {rate_63, 0, 58, 59, 150},  // a row only the 170-row book has
               {rate_63, 1, 57, 59, 40},   // odd: base lag 57 keeps the 85-row book
               {rate_63, 3, 58, 57, 150},  // odd: base lag 58 keeps the 170-row book
               {rate_53, 0, 30, 30, 150}, {rate_53, 3, 30, 29, 120}};
  for (const auto& c : cases) {
    // Must come before matching_target, which decodes with the current rate and would otherwise
    // take the row from the wrong book.
    rate = c.rate;
    double target[subframe_length];
    if (c.s % 2 == 1) {
      matching_target(target, c.base_lag, c.lag - c.base_lag + 1, c.row);
    } else {
      matching_target(target, c.lag, 1, c.row);
    }
    const FrameParams p = search(target, c.s, c.base_lag);
    EXPECT_EQ(chosen_lag(p, c.s), c.lag) << "rate " << c.rate << " s " << c.s << " lag " << c.lag;
    EXPECT_EQ(p.sub[c.s].gain_index, c.row) << "rate " << c.rate << " s " << c.s << " lag " << c.lag;
  }
}

// The taming value limits the rows: t = 0 opens 51 / 93 rows, t = 1 opens 55 / 101.
// The zones consulted run from (b - 1 - 61) / 30 to (b + odd + 1 + 2) / 30.
TEST_F(AdaptiveCodebookSearch, TamingLimitsTheRows) {
  // Worked zones: an even subframe at base 26 reaches up to (26 + 3) / 30 = 0, an odd one to (26 +
  // 4) / 30 = 1. At the lower end, base 92 starts at (92 - 62) / 30 = 1 and base 91 at 29 / 30 =
  // 0. An error in a zone outside that span must leave the rows open.
  const struct {
    const char* name;
    int s, base_lag, zone;
    double error;
    int16_t sine;
    int row;
    bool found;
  } cases[] = {{"t 0, last 85-book row", 0, 30, 1, 128.5, 0, 50, true},
               {"t 0, first closed 85-book row", 0, 30, 1, 128.5, 0, 51, false},
               {"t 0, last 170-book row", 2, 80, 2, 128.5, 0, 92, true},
               {"t 0, first closed 170-book row", 2, 80, 2, 128.5, 0, 93, false},
               {"t 1, last 85-book row", 0, 30, 0, 127.0, 0, 54, true},
               {"t 1, first closed 85-book row", 0, 30, 0, 127.0, 0, 55, false},
               {"t 1, last 170-book row", 2, 80, 1, 127.0, 0, 100, true},
               {"t 1, first closed 170-book row", 2, 80, 1, 127.0, 0, 101, false},
               {"exactly 128 closes like t 0", 0, 30, 0, 128.0, 0, 51, false},
               {"tone detected", 0, 100, 0, taming_error_floor, INT16_MIN, 93, false},
               {"tone detected, open row", 0, 100, 0, taming_error_floor, INT16_MIN, 92, true},
               {"no tone: every row", 0, 100, 0, taming_error_floor, 0x7fff, 169, true},
               {"even b 26 stops at zone 0", 0, 26, 1, 200.0, 0, 80, true},
               {"odd b 26 reaches zone 1", 1, 26, 1, 200.0, 0, 80, false},
               {"b 92 starts at zone 1", 2, 92, 0, 200.0, 0, 150, true},
               {"b 91 starts at zone 0", 2, 91, 0, 200.0, 0, 150, false}};
  for (const auto& c : cases) {
    // Clears the zone raised by the previous case, so that exactly one zone can limit the rows.
    std::fill(taming_error, taming_error + taming_zones, taming_error_floor);
    taming_error[c.zone] = c.error;
    sine_detector = c.sine;
    double target[subframe_length];
    matching_target(target, c.base_lag, 1, c.row);
    const FrameParams p = search(target, c.s, c.base_lag);
    const int gain = p.sub[c.s].gain_index;
    if (c.found) {
      EXPECT_EQ(gain, c.row) << c.name;
      EXPECT_EQ(chosen_lag(p, c.s), c.base_lag) << c.name;
    } else {
      // The tested row is at or beyond the limit, so whatever the search picks has to be a lower
      // one.
      EXPECT_LT(gain, c.row) << c.name;
    }
  }
}

// The target loses the chosen contribution filtered by h, subtracted one product at a time.
TEST_F(AdaptiveCodebookSearch, TargetLosesTheFilteredContribution) {
  for (const int s : {0, 1}) {
    double target[subframe_length];
    matching_target(target, 64, 1, 60);
    int16_t seed = 99;
    // The added noise leaves a remainder after the subtraction, so that rounding differences can
    // show in the updated target.
    for (double& v : target) v += rand_next(seed) / 4.0;
    double before[subframe_length];
    std::copy(target, target + subframe_length, before);
    const FrameParams p = search(target, s, 64);
    // Row 0 is also the result when no row scores above zero, so it would not show that a
    // contribution was really chosen.
    ASSERT_NE(p.sub[s].gain_index, 0);

    double a[subframe_length];
    // Decodes from the returned parameters, because the noise may have moved the choice away from
    // lag 64 and row 60. Subframes 0 and 1 both keep their lag in olp_lag[0].
    decode_adaptive_excitation(fastest_vector_path(), compiled_table_set(), a, history, p.olp_lag[0],
                               p.sub[s].lag_offset, p.sub[s].gain_index, rate);
    for (int n = 0; n < subframe_length; ++n) {
      double expected = before[n];
      // Adding up the products first and subtracting the sum once would round differently and
      // break the exact comparison.
      for (int m = 0; m <= n; ++m) expected -= a[m] * h[n - m];
      ASSERT_EQ(target[n], expected) << "s " << s << " n " << n;
    }
  }
}

// What the search gives, written out one plain sum at a time in the codec's order.
struct PlainSearch {
  FrameParams params;
  double target[subframe_length];
  // Each candidate's row holds five target correlations, five half energies and ten cross terms,
  // in that order. In even subframes the fourth row stays zero.
  double corr[max_pitch_candidates][pitch_gain_row_length];
};

PlainSearch plain_search(const double target[subframe_length], const double h[subframe_length],
                         const double history[history_length], int s, int base_lag,
                         const double taming_error[taming_zones], int16_t sine_detector, int rate,
                         const TableSet& tables = compiled_table_set()) {
  constexpr int cross_pair[10][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
  PlainSearch out{};
  std::copy(target, target + subframe_length, out.target);
  const int odd = s % 2;
  int b = base_lag;
  if (odd == 0) b = std::min(std::max(b, 19), 140);
  const int candidates = odd ? 4 : 3;
  for (int k = 0; k < candidates; ++k) {
    double r[pitch_residual_length];
    build_pitch_residual(r, history, b + k - 1);
    double f[5][subframe_length];
    for (int n = 0; n < subframe_length; ++n) {
      f[4][n] = 0.0;
      for (int m = 0; m <= n; ++m) f[4][n] += r[4 + m] * h[n - m];
    }
    for (int i = 3; i >= 0; --i) {
      f[i][0] = r[i];
      for (int n = 1; n < subframe_length; ++n) f[i][n] = h[n] * r[i] + f[i + 1][n - 1];
    }
    double* corr = out.corr[k];
    for (int i = 0; i < 5; ++i) {
      corr[i] = dot_product(target, f[i], subframe_length);
      corr[5 + i] = 0.5 * dot_product(f[i], f[i], subframe_length);
    }
    for (int p = 0; p < 10; ++p) corr[10 + p] = dot_product(f[cross_pair[p][0]], f[cross_pair[p][1]], subframe_length);
  }
  const int t = taming_check(taming_error, sine_detector, b - 1, b + odd + 1);
  double best = 0.0;
  int best_k = 1;
  int best_row = 0;
  for (int k = 0; k < candidates; ++k) {
    const PitchGainCodebook book = select_pitch_gain_codebook(tables, odd ? b : b + k - 1, rate);
    const int rows = std::min(book.size == 85 ? 4 * t + 51 : 8 * t + 93, book.size);
    for (int j = 0; j < rows; ++j) {
      const double v = dot_product(out.corr[k], book.rows[j], pitch_gain_row_length);
      if (v > best) {
        best = v;
        best_k = k;
        best_row = j;
      }
    }
  }
  out.params.olp_lag[s / 2] = odd ? b : b + best_k - 1;
  out.params.sub[s].lag_offset = odd ? best_k : 1;
  out.params.sub[s].gain_index = best_row;
  double r[pitch_residual_length];
  build_pitch_residual(r, history, out.params.olp_lag[s / 2] + out.params.sub[s].lag_offset - 1);
  const double* g = select_pitch_gain_codebook(tables, out.params.olp_lag[s / 2], rate).rows[best_row];
  double a[subframe_length];
  for (int n = 0; n < subframe_length; ++n) a[n] = dot_product(&r[n], g, 5);
  for (int n = 0; n < subframe_length; ++n) {
    for (int m = 0; m <= n; ++m) out.target[n] += -a[m] * h[n - m];
  }
  return out;
}

// Equal bits, or NaN in both: which operand's NaN an addition passes on is up to the compiler.
bool same_bits(const double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i) {
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  }
  return true;
}

// Random speech-like data, short and long lags, every row limit, both rates and
// non-finite inputs: each path gives the plain search's bits, correlations included.
TEST_F(AdaptiveCodebookSearch, EveryPathGivesThePlainSearchBits) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double error;
    int16_t sine;
  } taming_states[] = {{taming_error_floor, 0},        {128.5, 0}, {127.0, 0}, {125.0, 0}, {121.0, 0},
                       {taming_error_floor, INT16_MIN}};
  // The lags crowd around the places where behaviour changes: the limits 19 and 140, the codebook
  // switch at 58 and the subframe length of 60.
  const int base_lags[] = {18, 19, 25, 30, 31, 57, 58, 59, 60, 61, 62, 63, 64, 90, 139, 140, 141, 142};
  std::mt19937 gen(7231);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  AdaptiveSearchTrace trace{};
  for (int trial = 0; trial < 24; ++trial) {
    rate = trial % 2 == 0 ? rate_63 : rate_53;
    const auto& tame = taming_states[trial % std::size(taming_states)];
    // The first twenty trials step through the scales 1, 16, 256, 4096 and 65536; the last four
    // stay at 1 and carry the extreme values.
    const double scale = trial < 20 ? std::ldexp(1.0, trial % 5 * 4) : 1.0;
    for (double& v : history) v = scale * uniform(gen);
    h[0] = 1.0;
    for (int n = 1; n < subframe_length; ++n) h[n] = 0.9 * h[n - 1] * uniform(gen) + 0.1 * uniform(gen);
    if (trial == 20) history[130] = inf;
    if (trial == 21) history[100] = std::numeric_limits<double>::quiet_NaN();
    if (trial == 22) history[144] = -inf;
    if (trial == 22) h[7] = inf;
    sine_detector = tame.sine;
    for (const int base_lag : base_lags) {
      for (int s = 0; s < subframe_count; ++s) {
        std::fill(taming_error, taming_error + taming_zones, taming_error_floor);
        // This zone is always among those consulted: base 57 gives 60 / 30 = 2, the upper end for
        // an even subframe, and an odd one reaches at least as far.
        taming_error[(base_lag + 3) / 30] = tame.error;
        double target[subframe_length];
        // The row runs from 1 to 70 over the trials, so it exists in either codebook.
        matching_target(target, std::min(std::max(base_lag, 19), 140), 1, 1 + trial * 3);
        for (double& v : target) v = v * 0.5 + scale * 0.25 * uniform(gen);
        if (trial == 23) {
          // Keeps the signs but makes the magnitudes so large that adding two of them overflows to
          // infinity, and opposite infinities then meet as NaN.
          for (double& v : target) v = std::copysign(1e308, v);
        }
        // Set last so that the steps above cannot overwrite it; a path that loses the sign of zero
        // would differ in its bits.
        target[trial % subframe_length] = -0.0;
        const PlainSearch plain = plain_search(target, h, history, s, base_lag, taming_error, sine_detector, rate);
        for (VectorPath path : testing::supported_vector_paths()) {
          SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path) << " trial " << trial << " base lag "
                                            << base_lag << " s " << s);
          // The search as the encoder runs it, and the trainer's traced one.
          trace = AdaptiveSearchTrace{};
          for (AdaptiveSearchTrace* record : {static_cast<AdaptiveSearchTrace*>(nullptr), &trace}) {
            double searched[subframe_length];
            // Every run needs its own copy, since the search updates the target in place and plain
            // was computed from the untouched one.
            std::copy(target, target + subframe_length, searched);
            const FrameParams p = search(searched, s, base_lag, path, record);
            EXPECT_EQ(p.olp_lag[s / 2], plain.params.olp_lag[s / 2]);
            EXPECT_EQ(p.sub[s].lag_offset, plain.params.sub[s].lag_offset);
            EXPECT_EQ(p.sub[s].gain_index, plain.params.sub[s].gain_index);
            EXPECT_TRUE(same_bits(searched, plain.target, subframe_length));
          }
          // Stops the test on a wrong count, because the count bounds the loop below; the trace
          // was cleared for this path, so an old count cannot pass.
          ASSERT_EQ(trace.candidates[s], s % 2 ? max_pitch_candidates : 3);
          for (int k = 0; k < trace.candidates[s]; ++k) {
            // Checks the losing candidates too: a wrong correlation could still lead to the right
            // choice and go unnoticed above.
            EXPECT_TRUE(same_bits(trace.corr[s][k], plain.corr[k], pitch_gain_row_length)) << "candidate " << k;
          }
        }
      }
    }
  }
}

// Rows whose criteria float cannot tell apart or ranks wrongly, and entries too large for
// float: the search still takes the exact first row of the largest criterion, as the plain
// search does.
TEST_F(AdaptiveCodebookSearch, NearlyEqualRowsKeepTheExactChoice) {
  constexpr int source = 10;
  const struct {
    const char* name;
    int row;       // a copy of the source row, edited below
    int entry;     // the entry moved, or -1
    double shift;  // ulps, or a value to set when entry_value is true
    bool entry_value;
  } cases[] = {{"equal rows", 20, -1, 0, false},
               {"one ulp up, after", 30, 0, 1, false},
               {"one ulp down, after", 31, 0, -1, false},
               {"one ulp up, before", 5, 5, 1, false},
               {"an entry float cannot hold", 40, 12, 1e40, true}};
  constexpr int first_jittered = 41;  // from here to row 84, copies with every entry moved by < 10^-7
  std::mt19937 gen(25);
  std::uniform_real_distribution<double> jitter(-1e-7, 1e-7);
  auto edited = std::make_unique<TableSet>(compiled_table_set());
  for (double(*book)[pitch_gain_row_length] : {edited->pitch_gain_cb85, edited->pitch_gain_cb170}) {
    for (int j = first_jittered; j < pitch_cb85_rows; ++j) {
      for (int i = 0; i < pitch_gain_row_length; ++i) book[j][i] = book[source][i] * (1.0 + jitter(gen));
    }
    for (const auto& c : cases) {
      double* row = book[c.row];
      std::copy(book[source], book[source] + pitch_gain_row_length, row);
      if (c.entry < 0) continue;
      if (c.entry_value) {
        row[c.entry] = c.shift;
      } else {
        row[c.entry] = std::nextafter(row[c.entry], c.shift > 0 ? 1e300 : -1e300);
      }
    }
  }
  derive_table_layouts(*edited);
  tables = edited.get();
  for (const int r : {rate_63, rate_53}) {
    rate = r;
    for (const int s : {0, 1, 2, 3}) {
      for (const int lag : {40, 90}) {
        double target[subframe_length];
        matching_target(target, lag, 1, source);
        const PlainSearch plain = plain_search(target, h, history, s, lag, taming_error, sine_detector, rate, *edited);
        for (VectorPath path : testing::supported_vector_paths()) {
          double searched[subframe_length];
          std::copy(target, target + subframe_length, searched);
          const FrameParams p = search(searched, s, lag, path);
          EXPECT_EQ(p.sub[s].gain_index, plain.params.sub[s].gain_index)
              << "rate " << r << " s " << s << " lag " << lag;
          EXPECT_EQ(chosen_lag(p, s), chosen_lag(plain.params, s)) << "rate " << r << " s " << s << " lag " << lag;
        }
      }
    }
  }
}

}  // namespace
}  // namespace g7231
