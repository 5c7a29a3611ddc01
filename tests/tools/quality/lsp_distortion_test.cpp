#include "tools/quality/lsp_distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "codec/common/rates.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/table_files/compiled_table_set.h"
#include "pcm/speech_sample.h"

namespace g7231::tools {
namespace {

// The track, the quantiser and the distortions follow encode_frame on the
// speech sample: each active frame's distortion is the one between the vector
// entering the encoder's quantiser and the encoder's prev_lsp after the frame,
// and no other frame has one.
TEST(LspDistortion, FollowsTheEncoder) {
  const Recording sample{"speech sample", speech_sample()};
  const LspTrack track = analyse_lsp_track(sample);
  ASSERT_EQ(track.lsp.size(), sample.samples.size() / frame_length);
  const std::vector<FrameDistortion> distortions = lsp_frame_distortions(track, compiled_table_set());

  EncoderChannel encoder;
  init_encoder_channel(encoder, rate_63, 0);
  std::size_t next = 0;
  for (std::size_t f = 0; f < track.lsp.size(); ++f) {
    double entering[lpc_order];
    std::copy_n(track.converted[f] ? track.lsp[f].data() : encoder.state.prev_lsp, lpc_order, entering);
    double frame[frame_length];
    std::copy_n(sample.samples.begin() + static_cast<std::ptrdiff_t>(f * frame_length), frame_length, frame);
    uint8_t out[coded_frame_bytes];
    encode_frame(encoder, frame, out);
    if (!track.active[f]) continue;
    ASSERT_LT(next, distortions.size()) << "frame " << f;
    ASSERT_EQ(distortions[next].frame, f);
    ASSERT_EQ(distortions[next].db, envelope_distortion(entering, encoder.state.prev_lsp)) << "frame " << f;
    ++next;
  }
  EXPECT_EQ(next, distortions.size());
  EXPECT_GT(next, 0u);

  // Each track starts from a fresh predictor state.
  const DistortionStats twice = lsp_distortion({track, track}, compiled_table_set());
  EXPECT_EQ(twice.frames, 2 * static_cast<long long>(distortions.size()));
  double sum = 0.0;
  for (const FrameDistortion& d : distortions) sum += d.db;
  EXPECT_DOUBLE_EQ(twice.sum_db, 2 * sum);
}

}  // namespace
}  // namespace g7231::tools
