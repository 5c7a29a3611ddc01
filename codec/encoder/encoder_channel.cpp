/*
 * Sets a channel's switches, table set and vector path once, and leaves its records to the reset,
 * which can later run alone to restart coding.
 */
#include "codec/encoder/encoder_channel.h"

#include "codec/common/rates.h"
#include "codec/table_files/compiled_table_set.h"

namespace g7231 {

void init_encoder_channel(EncoderChannel& channel, int rate, int16_t vad_enabled) {
  channel.rate = rate;
  channel.vad_enabled = vad_enabled;
  channel.highpass_enabled = 1;
  reset_encoder_channel(channel);
  channel.tables = &compiled_table_set();
  channel.vector_path = channel_vector_path();
}

void reset_encoder_channel(EncoderChannel& channel) {
  init_encoder(channel.state);
  init_vad(channel.vad);
  init_cng_encoder(channel.cng);
  // Drops whatever balance earlier pulse searches left, so past frames cannot change how far the
  // next search goes.
  channel.acelp_budget = acelp_budget_per_frame;
}

}  // namespace g7231
