#include "codec/encoder/encoder_channel.h"

#include "codec/common/rates.h"

namespace g7231 {

void init_encoder_channel(EncoderChannel& channel, int rate, int16_t vad_enabled) {
  init_encoder(channel.state);
  init_vad(channel.vad);
  init_cng_encoder(channel.cng);
  channel.rate = rate;
  channel.vad_enabled = vad_enabled;
  channel.acelp_budget = acelp_budget_per_frame;
  channel.highpass_enabled = 1;
  channel.tables = &compiled_table_set();
  channel.vector_path = fastest_vector_path();
}

}  // namespace g7231
