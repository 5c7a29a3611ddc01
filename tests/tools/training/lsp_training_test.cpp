#include "tools/training/lsp_training.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>

#include "codec/common/lsp_decoder.h"
#include "codec/common/lsp_quantizer.h"
#include "codec/common/rates.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/tables/lsp_tables.h"
#include "codec/common/table_set.h"
#include "tests/support/speech_sample.h"

namespace g7231::training {
namespace {

const double* compiled_row(int band, int row) {
  return band == 0 ? lsp_cb_band0[row] : band == 1 ? lsp_cb_band1[row] : lsp_cb_band2[row];
}

// The compiled codebooks on the 1/128 grid.
LspCodebooks compiled_books() {
  LspCodebooks books;
  for (int b = 0; b < lsp_band_count; ++b)
    for (int r = 0; r < lsp_book_rows; ++r) {
      LspGridRow row;
      for (int j = 0; j < lsp_band_layout[b].count; ++j) row.push_back(std::llround(compiled_row(b, r)[j] * 128.0));
      books.band[b].push_back(row);
    }
  return books;
}

TEST(LspTraining, BookValuesEqualTheCompiledTables) {
  const LspBookValues values = book_values(compiled_books());
  for (int b = 0; b < lsp_band_count; ++b)
    for (int r = 0; r < lsp_book_rows; ++r)
      for (int j = 0; j < lsp_band_layout[b].count; ++j)
        ASSERT_EQ(values.row[b][r][j], compiled_row(b, r)[j]) << "band " << b << " row " << r;
}

// With the compiled books the quantiser must be the codec's own, bit for bit,
// including the fallback to prev_lsp of a vector that cannot be made stable.
TEST(LspTraining, QuantiserMatchesTheCodecOnWildInputs) {
  const LspBookValues values = book_values(compiled_books());
  std::mt19937 random(7);
  std::uniform_real_distribution<double> position(1.0, 255.0);
  int fallbacks = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    double x[lpc_order];
    double prev[lpc_order];
    for (double& v : x) v = position(random);
    std::sort(x, x + lpc_order);
    for (double& v : prev) v = position(random);

    double residual[lpc_order];
    double weights[lpc_order];
    double decoded[lpc_order];
    const int index = quantize_with_books(values, x, prev, residual, weights, decoded);

    double codec_lsp[lpc_order];
    std::copy(x, x + lpc_order, codec_lsp);
    ASSERT_EQ(index, lsp_quantize(fastest_vector_path(), compiled_table_set(), codec_lsp, prev)) << "trial " << trial;
    double codec_decoded[lpc_order];
    lsp_dequantize(compiled_table_set(), codec_decoded, prev, index, 0);
    for (int i = 0; i < lpc_order; ++i) {
      ASSERT_EQ(residual[i], codec_lsp[i]) << "trial " << trial;
      ASSERT_EQ(decoded[i], codec_decoded[i]) << "trial " << trial;
    }
    if (std::equal(decoded, decoded + lpc_order, prev)) ++fallbacks;
  }
  EXPECT_GT(fallbacks, 0) << "no input reached the unstable-vector fallback";
}

// The analysis and quantiser together follow encode_frame: the decoded vector
// equals the encoder's prev_lsp after every frame of the speech sample.
TEST(LspTraining, TrackAndQuantiserFollowTheEncoder) {
  const Recording sample{"speech sample", testing::speech_sample()};
  const LspTrack track = analyse_lsp_track(sample);
  const LspBookValues values = book_values(compiled_books());
  ASSERT_EQ(track.lsp.size(), sample.samples.size() / frame_length);

  EncoderChannel encoder;
  init_encoder_channel(encoder, rate_63, 0);
  double prev[lpc_order];
  std::copy(lsp_dc, lsp_dc + lpc_order, prev);
  for (std::size_t f = 0; f < track.lsp.size(); ++f) {
    const double* x = track.converted[f] ? track.lsp[f].data() : prev;
    double decoded[lpc_order];
    quantize_with_books(values, x, prev, nullptr, nullptr, decoded);
    std::copy(decoded, decoded + lpc_order, prev);

    double frame[frame_length];
    std::copy(sample.samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length),
              sample.samples.begin() + static_cast<std::ptrdiff_t>((f + 1) * frame_length), frame);
    uint8_t out[coded_frame_bytes];
    encode_frame(encoder, frame, out);
    for (int i = 0; i < lpc_order; ++i) ASSERT_EQ(encoder.state.prev_lsp[i], decoded[i]) << "frame " << f;
  }
}

// Training on a short recording leaves most cells empty, so it exercises the
// re-seeding; every stated property must survive, and the fit must improve.
TEST(LspTraining, TrainedBooksKeepTheirFixedRowsAndFitBetter) {
  const LspCodebooks initial = compiled_books();
  const std::vector<LspTrack> tracks = {analyse_lsp_track(Recording{"speech sample", testing::speech_sample()})};
  const LspCodebooks trained = train_lsp_codebooks(tracks, initial, LspTrainingPlan{2, 3});

  for (int b = 0; b < lsp_band_count; ++b) {
    SCOPED_TRACE("band " + std::to_string(b));
    const LspBookRules& rules = lsp_book_rules(b);
    const std::vector<LspGridRow>& rows = trained.band[b];
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(lsp_book_rows));
    EXPECT_EQ(rows[0], LspGridRow(static_cast<std::size_t>(rules.dimension), 0));
    for (std::size_t k = 0; k < rules.listed_rows.size(); ++k)
      EXPECT_EQ(rows[static_cast<std::size_t>(rules.listed_rows[k].first)], listed_grid_row(rules, static_cast<int>(k)));
    long long low = 0;
    long long high = 0;
    for (const LspGridRow& row : rows) {
      ASSERT_EQ(row.size(), static_cast<std::size_t>(rules.dimension));
      low = std::min(low, *std::min_element(row.begin(), row.end()));
      high = std::max(high, *std::max_element(row.begin(), row.end()));
    }
    EXPECT_EQ(low, rules.low);
    EXPECT_EQ(high, rules.high);
    EXPECT_EQ(std::set<LspGridRow>(rows.begin(), rows.end()).size(), rows.size()) << "duplicate rows";
    int moved = 0;
    for (int r = 0; r < lsp_book_rows; ++r) moved += rows[static_cast<std::size_t>(r)] != initial.band[b][static_cast<std::size_t>(r)];
    EXPECT_GT(moved, 100);
  }
  EXPECT_LT(mean_distortion_db(lsp_distortion(tracks, book_values(trained))),
            mean_distortion_db(lsp_distortion(tracks, book_values(initial))));
}

}  // namespace
}  // namespace g7231::training
