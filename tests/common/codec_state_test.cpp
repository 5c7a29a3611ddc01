// The start-up state of the encoder and decoder records.
#include "codec/common/codec_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace g7231 {
namespace {

// Every field of both records at its start value, whatever the record held before.
TEST(CodecState, InitialisationSetsEveryFieldToItsStartValue) {
  // Both records must start from these same values, compared exactly, so the initialisers have to
  // use the same decimal constants.
  const double mean_lsp[lpc_order] = {24.4609, 36.8828, 60.0781, 84.4219, 108.375,
                                      128.867, 154.312, 173.906, 199.094, 216.547};
  // Equality is exact, and NaN equals nothing, so a single element left over from the fill makes
  // the whole check fail.
  auto all = [](const auto& field, double value) {
    return std::all_of(std::begin(field), std::end(field), [value](double x) { return x == value; });
  };
  EncoderState encoder;
  DecoderState decoder;
  std::memset(static_cast<void*>(&encoder), 0xff, sizeof encoder);  // NaN in every double, -1 in every integer
  std::memset(static_cast<void*>(&decoder), 0xff, sizeof decoder);
  // The fill comes after construction and wipes out anything a constructor set, so the start
  // values can only come from these two calls.
  init_encoder(encoder);
  init_decoder(decoder);

  EXPECT_TRUE(std::equal(std::begin(mean_lsp), std::end(mean_lsp), encoder.prev_lsp));
  // One of the few fields with a nonzero start, along with the LSP vectors and the decoder's
  // pf_gain; clearing the record alone would not be enough.
  EXPECT_TRUE(all(encoder.taming_error, 3.81464e-06));
  EXPECT_EQ(encoder.hp_prev_in, 0.0);
  EXPECT_EQ(encoder.hp_prev_out, 0.0);
  EXPECT_TRUE(all(encoder.weighted_history, 0.0));
  EXPECT_TRUE(all(encoder.ringing_history, 0.0));
  EXPECT_TRUE(all(encoder.excitation_history, 0.0));
  EXPECT_TRUE(all(encoder.lpc_history, 0.0));
  EXPECT_TRUE(all(encoder.wf_fir_memory, 0.0));
  EXPECT_TRUE(all(encoder.wf_iir_memory, 0.0));
  EXPECT_TRUE(all(encoder.ring_fir_memory, 0.0));
  EXPECT_TRUE(all(encoder.ring_iir_memory, 0.0));
  EXPECT_EQ(encoder.sine_detector, 0);

  // The range length comes from mean_lsp, so prev_lsp must hold at least lpc_order values.
  EXPECT_TRUE(std::equal(std::begin(mean_lsp), std::end(mean_lsp), decoder.prev_lsp));
  EXPECT_EQ(decoder.pf_gain, 1.0);
  EXPECT_EQ(decoder.erasure_count, 0);
  EXPECT_EQ(decoder.interp_gain, 0.0);
  EXPECT_EQ(decoder.interp_index, 0);
  EXPECT_EQ(decoder.pending_lag, 0);
  EXPECT_EQ(decoder.erasure_seed, 0);
  EXPECT_EQ(decoder.pf_parcor, 0.0);
  EXPECT_TRUE(all(decoder.excitation_history, 0.0));
  EXPECT_TRUE(all(decoder.synth_memory, 0.0));
  EXPECT_TRUE(all(decoder.pf_fir_memory, 0.0));
  EXPECT_TRUE(all(decoder.pf_iir_memory, 0.0));
}

}  // namespace
}  // namespace g7231
