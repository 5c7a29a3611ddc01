// Both rates: the coded fields decode to exactly the excitation the search returns, and stay
// valid whatever the target holds.
#include "codec/encoder/fixed_codebook_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "codec/common/fixed_excitation.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {
namespace {

// Runs the fixed codebook search on random and on extreme subframes, once for each rate, and
// checks the result by decoding it. A test fills in the open-loop lags, lag offset and gain index
// first, then hands the target to a shared helper, where the search overwrites it with the
// excitation it chose. The helper checks the range of the coded fields, decodes them with the same
// tables and compares sample by sample. The ACELP budget lives in the fixture because it carries
// over between the subframes of a frame.
constexpr int acelp_code_limit = 4096;  // 3 bits per track

class FixedCodebookSearchTest : public ::testing::TestWithParam<int> {
 protected:
  // Searches subframe s and checks the fields and their decoding against the returned excitation.
  void search_and_check(double target[subframe_length], double h[subframe_length], FrameParams& params, int s) {
    // The target goes in as the signal to match and comes back as the excitation, so the caller's
    // signal is gone after this call.
    fixed_codebook_search(fastest_vector_path(), compiled_table_set(), target, h, params, s, rate, acelp_budget);
    const SubframeParams& sub = params.sub[s];
    EXPECT_GE(sub.fcb_gain_index, 0);
    EXPECT_LT(sub.fcb_gain_index, fcb_gain_levels);
    EXPECT_TRUE(sub.grid == 0 || sub.grid == 1);
    EXPECT_GE(sub.pulse_positions, 0);
    EXPECT_GE(sub.pulse_signs, 0);
    if (rate == rate_63) {
      EXPECT_LT(sub.pulse_positions, mpmlq_code_limit[s]);
      // One sign bit for each pulse: six pulses allow codes 0 to 63, five allow 0 to 31.
      EXPECT_LT(sub.pulse_signs, 1 << pulses_per_subframe[s]);
      EXPECT_TRUE(sub.train_flag == 0 || sub.train_flag == 1);
    } else {
      EXPECT_LT(sub.pulse_positions, acelp_code_limit);
      EXPECT_LT(sub.pulse_signs, 16);
      EXPECT_EQ(sub.train_flag, 0);
      EXPECT_GE(acelp_budget, 0);
    }
    double decoded[subframe_length];
    decode_fixed_excitation(compiled_table_set(), decoded, sub, params.olp_lag[s / 2], s, rate);
    // Equality is exact, and a NaN on either side fails it because NaN equals nothing. ASSERT
    // leaves only this helper, so the caller's loop still goes on to the next subframe.
    for (int n = 0; n < subframe_length; ++n) ASSERT_EQ(target[n], decoded[n]) << "sample " << n;
  }

  const int rate = GetParam();
  // Shared by the searches of one frame, so a test has to set it back before each new frame;
  // otherwise a frame would start with what the last one left.
  int acelp_budget = acelp_budget_per_frame;
};

// Random responses and targets; half the targets are pulse trains at the base lag, so that
// the pulse train (6.3 kbit/s) and the sharpening (5.3 kbit/s, short lags) both occur.
TEST_P(FixedCodebookSearchTest, FieldsDecodeToTheReturnedExcitation) {
  std::mt19937 rng(2024);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_int_distribution<int> short_lag(18, 57);
  std::uniform_int_distribution<int> any_lag(18, 141);
  std::uniform_int_distribution<int> offset(0, 3);
  std::uniform_int_distribution<int> row(0, pitch_cb170_rows - 1);
  std::uniform_int_distribution<int> slot(0, subframe_length - 1);
  int trains = 0;
  int sharpened = 0;
  for (int frame = 0; frame < 40; ++frame) {
    acelp_budget = acelp_budget_per_frame;
    FrameParams params{};
    for (int half = 0; half < 2; ++half) params.olp_lag[half] = frame % 2 == 0 ? short_lag(rng) : any_lag(rng);
    for (int s = 0; s < subframe_count; ++s) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << " subframe " << s);
      double h[subframe_length];
      // A draw of 0 gives a decay of 0.6 and a draw of 3 or -3 gives 0.95, so both short and long
      // responses occur.
      const double decay = 0.6 + 0.35 * std::fabs(gauss(rng)) / 3.0;
      for (int n = 0; n < subframe_length; ++n) h[n] = (n == 0 ? 1.0 : gauss(rng)) * std::pow(decay, n);
      const int L = params.olp_lag[s / 2];
      double target[subframe_length] = {};
      if (s % 2 == 0) {
        double pattern[subframe_length] = {};
        // Two draws may hit the same slot, the later value then replacing the earlier, so the
        // pattern has at most five pulses.
        for (int i = 0; i < 5; ++i) pattern[slot(rng)] = 300.0 * gauss(rng);
        double excitation[subframe_length];
        pitch_train(excitation, pattern, L);
        for (int n = 0; n < subframe_length; ++n) {
          // Direct convolution with the response; it adds onto target[n], which is why the array
          // has to start at zero.
          for (int m = 0; m <= n; ++m) target[n] = target[n] + excitation[m] * h[n - m];
          target[n] = target[n] + 5.0 * gauss(rng);
        }
      } else {
        for (double& x : target) x = 400.0 * gauss(rng);
      }
      // The sharpening depends on both of these fields, so they are set before the lookup and the
      // search.
      params.sub[s].lag_offset = offset(rng);
      params.sub[s].gain_index = row(rng);
      double beta = 0.0;
      // Offsets 0 to 3 shift the lag by -1 to +2: L = 57 with offset 3 is looked up as 59. Only
      // the returned lag matters for the count; beta is not used.
      if (sharpening_lookup(compiled_table_set(), L + params.sub[s].lag_offset - 1, params.sub[s].gain_index, beta) <
          58)
        ++sharpened;
      search_and_check(target, h, params, s);
      trains += params.sub[s].train_flag;
    }
  }
  // Without these counts the test could pass without having met a single pulse train or short
  // sharpening lag.
  if (rate == rate_63) {
    EXPECT_GT(trains, 0);
  } else {
    EXPECT_GT(sharpened, 0);
  }
}

TEST_P(FixedCodebookSearchTest, NonFiniteValuesStillGiveValidFields) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The 1e308 case holds finite values only, but their products with the response's 1e5 exceed the
  // range of a double and become infinite.
  const struct {
    const char* name;
    std::function<double(int)> target;
    std::function<double(int)> response;
  } cases[] = {
      {"NaN target", [](int) { return nan; }, [](int n) { return std::pow(0.7, n); }},
      {"one infinite sample", [](int n) { return n == 30 ? inf : 0.0; }, [](int n) { return std::pow(0.7, n); }},
      {"negative infinity", [](int) { return -inf; }, [](int n) { return std::pow(0.7, n); }},
      {"huge alternating", [](int n) { return n % 2 == 0 ? 1e308 : -1e308; }, [](int n) { return n < 3 ? 1e5 : 0.0; }},
      {"NaN response", [](int n) { return n; }, [](int) { return nan; }},
  };
  for (const auto& c : cases) {
    acelp_budget = acelp_budget_per_frame;
    FrameParams params{};
    // 30 lies below the limit of 58 for pulse trains and sharpening and 100 above it, so each case
    // covers both sides.
    params.olp_lag[0] = 30;
    params.olp_lag[1] = 100;
    for (int s = 0; s < subframe_count; ++s) {
      SCOPED_TRACE(testing::Message() << c.name << ", subframe " << s);
      params.sub[s].lag_offset = 1;
      params.sub[s].gain_index = 4;  // sharpening offset 1
      double target[subframe_length];
      double h[subframe_length];
      for (int n = 0; n < subframe_length; ++n) {
        target[n] = c.target(n);
        h[n] = c.response(n);
      }
      search_and_check(target, h, params, s);
    }
  }
}

// The rate's name ends the test name, as in
// BothRates/FixedCodebookSearchTest.NonFiniteValuesStillGiveValidFields/Acelp.
INSTANTIATE_TEST_SUITE_P(BothRates, FixedCodebookSearchTest, ::testing::Values(rate_63, rate_53),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == rate_63 ? std::string("Mpmlq") : std::string("Acelp");
                         });

}  // namespace
}  // namespace g7231
