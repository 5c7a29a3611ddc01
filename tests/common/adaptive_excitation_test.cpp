/*
 * Checks how past excitation becomes the adaptive contribution of a subframe. A window is cut from
 * the history at the pitch lag, repeating the last period when the lag is short, and each output
 * sample is then a five-tap weighted sum over that window. The first tests pin down the window,
 * the next the choice of gain codebook from rate and base lag, and the rest run the whole decoder
 * on the supported vector paths. Comparisons are exact, so a path has to reproduce the scalar sums
 * to the last bit.
 */
#include "codec/common/adaptive_excitation.h"

#include <gtest/gtest.h>

#include <random>

#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/pitch_gain_tables.h"
#include "tests/support/vector_paths.h"

namespace g7231 {
namespace {

// History entry k holds k + 1, so every read is identifiable.
void numbered_history(double history[history_length]) {
  for (int k = 0; k < history_length; ++k) history[k] = k + 1.0;
}

TEST(AdaptiveExcitationTest, ShortLagRepeatsTheLastPeriod) {
  double history[history_length];
  numbered_history(history);
  double out[pitch_residual_length];
  // The last period of lag 18 is history[127] to history[144]. Two entries from before it lead the
  // window, so the repetition starts at out[2] and first wraps at out[20].
  build_pitch_residual(out, history, 18);
  EXPECT_EQ(out[0], history[125]);
  EXPECT_EQ(out[1], history[126]);
  for (int m = 2; m < pitch_residual_length; ++m) EXPECT_EQ(out[m], history[127 + (m - 2) % 18]) << m;
  EXPECT_EQ(out[19], history[144]);
  EXPECT_EQ(out[20], history[127]);
}

// Below 62 every lag repeats its last period: once it has been copied whole, and at
// 61 only the last entry repeats.
TEST(AdaptiveExcitationTest, EveryShortLagRepeatsWithItsPeriod) {
  double history[history_length];
  numbered_history(history);
  // After the two leading entries 62 remain to be filled. Lag 31 fills them with exactly two
  // periods, 30 has to start a third and 32 stops inside the second, so these three catch errors
  // at the seam between copies.
  for (const int lag : {17, 30, 31, 32, 61}) {
    double out[pitch_residual_length];
    build_pitch_residual(out, history, lag);
    EXPECT_EQ(out[0], history[143 - lag]) << lag;
    EXPECT_EQ(out[1], history[144 - lag]) << lag;
    for (int i = 0; i < pitch_residual_length - 2; ++i) {
      // The two leading entries are not part of the repeated period, hence the index i rather than
      // m in the modulo.
      EXPECT_EQ(out[2 + i], history[145 - lag + i % lag]) << lag << " " << i;
    }
  }
}

TEST(AdaptiveExcitationTest, LongLagCopiesTheHistory) {
  double history[history_length];
  numbered_history(history);
  // Lag 62 is the shortest that needs no repetition: its window runs from history[81] to
  // history[144], the newest entry. Lag 143 is the other end, starting at history[0].
  for (const int lag : {62, 63, 100, 143}) {
    double out[pitch_residual_length];
    build_pitch_residual(out, history, lag);
    for (int m = 0; m < pitch_residual_length; ++m) EXPECT_EQ(out[m], history[143 - lag + m]) << lag << " " << m;
  }
}

TEST(AdaptiveExcitationTest, SelectorFollowsRateAndBaseLag) {
  // At rate_63 the book changes between base lags 57 and 58, so both sides of that edge are
  // listed. At rate_53 the same short lags stay with the 170-row book.
  const struct {
    int rate, base_lag, size;
  } cases[] = {{rate_63, 18, 85},   {rate_63, 57, 85},  {rate_63, 58, 170},
               {rate_63, 141, 170}, {rate_53, 18, 170}, {rate_53, 57, 170}};
  const TableSet& tables = compiled_table_set();
  for (const auto& c : cases) {
    const PitchGainCodebook book = select_pitch_gain_codebook(tables, c.base_lag, c.rate);
    EXPECT_EQ(book.size, c.size) << c.rate << " " << c.base_lag;
    EXPECT_EQ(pitch_gain_rows(c.base_lag, c.rate), c.size);
    EXPECT_EQ(book.rows, c.size == 85 ? tables.pitch_gain_cb85 : tables.pitch_gain_cb170);
    EXPECT_EQ(book.taming_gain, c.size == 85 ? tables.taming_gain85 : tables.taming_gain170);
    // The search's blocked copy holds the same values, and zeros up to the end of the last block.
    const int padded = (book.size + gain_block_rows - 1) / gain_block_rows * gain_block_rows;
    // The row count is rounded up to a whole number of blocks, so the loop also visits the filler
    // rows behind the last real one.
    for (int j = 0; j < padded; ++j) {
      for (int i = 0; i < pitch_gain_row_length; ++i) {
        // The blocked copy is indexed by block, tap, then row within the block, which puts the
        // same tap of neighbouring rows side by side.
        EXPECT_EQ(book.blocks[j / gain_block_rows][i][j % gain_block_rows], j < book.size ? book.rows[j][i] : 0.0)
            << j << " " << i;
      }
    }
  }
}

TEST(AdaptiveExcitationTest, TapsApplyInDelayOrderFromTheBookOfTheBaseLag) {
  // An impulse that lands at residual entry 10 shows the taps in reverse: out[10 - t] = g_t.
  const double cb85_row1[5] = {0.048828, 0.091309, 0.010193, -0.015625, -0.02063};
  const double cb170_row1[5] = {0.047363, 0.012939, 0.04364, 0.040894, 0.049377};
  const struct {
    int rate, base_lag, lag_offset;
    const double* taps;
  } cases[] = {
      {rate_63, 57, 3, cb85_row1},   // lag 59, book chosen by the base lag 57
      {rate_63, 58, 0, cb170_row1},  // lag 57, book chosen by the base lag 58
      {rate_53, 57, 3, cb170_row1},
      {rate_53, 100, 1, cb170_row1},
  };
  for (const auto& c : cases) {
    // The offset is stored one too high, so 1 means the base lag itself: 57 with offset 3 gives 57
    // + 3 - 1 = 59.
    const int lag = c.base_lag + c.lag_offset - 1;
    double history[history_length] = {};
    // The window starts at history[143 - lag], which puts this impulse at entry 10. With lag 57
    // its repeat would fall at entry 67, past the end of the window, so the output shows it once.
    history[143 - lag + 10] = 1.0;
    for (VectorPath path : testing::supported_vector_paths()) {
      double out[subframe_length];
      decode_adaptive_excitation(path, compiled_table_set(), out, history, c.base_lag, c.lag_offset, 1, c.rate);
      SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " base lag " << c.base_lag << " path "
                                        << static_cast<int>(path));
      // Sample n reads window entries n to n + 4, so samples 0 to 5 end at entry 9 at the latest
      // and miss the impulse.
      for (int n = 0; n < 6; ++n) EXPECT_EQ(out[n], 0.0) << n;
      for (int t = 0; t < 5; ++t) EXPECT_EQ(out[10 - t], c.taps[t]) << t;
    }
  }
}

TEST(AdaptiveExcitationTest, GainRowZeroGivesSilence) {
  // The history has no zero entry, so silence can only come from the gains. Base lag 40 at rate_63
  // reads the 85-row book, the other three combinations the 170-row one.
  double history[history_length];
  numbered_history(history);
  for (const int rate : {rate_63, rate_53}) {
    for (const int base_lag : {40, 90}) {
      for (VectorPath path : testing::supported_vector_paths()) {
        double out[subframe_length];
        decode_adaptive_excitation(path, compiled_table_set(), out, history, base_lag, 2, 0, rate);
        for (int n = 0; n < subframe_length; ++n) EXPECT_EQ(out[n], 0.0) << rate << " " << base_lag << " " << n;
      }
    }
  }
}

// The five products are summed from g0 upwards, starting at 0.0, on every path;
// lag 20 wraps the window, lag 100 does not.
TEST(AdaptiveExcitationTest, ContributionSumsFiveTapsFromTheFirst) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> uniform(-3000.0, 3000.0);
  double history[history_length];
  for (double& v : history) v = uniform(gen);
  for (const int lag : {20, 100}) {
    double residual[pitch_residual_length];
    build_pitch_residual(residual, history, lag);
    for (const int row : {1, 77, 169}) {
      const double* g = pitch_gain_cb170[row];
      for (VectorPath path : testing::supported_vector_paths()) {
        double out[subframe_length];
        // Offset 1 makes the subframe lag equal the base lag, matching the residual built above.
        // rate_53 selects the 170-row book for both lags, which keeps row 169 in range.
        decode_adaptive_excitation(path, compiled_table_set(), out, history, lag, 1, row, rate_53);
        for (int n = 0; n < subframe_length; ++n) {
          double expected = 0.0;
          for (int t = 0; t < 5; ++t) expected += residual[n + t] * g[t];
          // Equality is exact because rounding depends on the order of additions: a path that sums
          // the taps in pairs could differ in the last bits.
          EXPECT_EQ(out[n], expected) << "lag " << lag << " row " << row << " n " << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace g7231
