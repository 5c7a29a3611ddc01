/*
 * Start-up is a reset followed by the settings a reset keeps; the reset alone leaves tables and
 * vector_path unset, so a new channel needs init_decoder_channel first.
 */
#include "codec/decoder/decoder_channel.h"

#include "codec/common/rates.h"
#include "codec/table_files/compiled_table_set.h"

namespace g7231 {

void init_decoder_channel(DecoderChannel& channel) {
  channel.postfilter_enabled = 1;
  reset_decoder_channel(channel);
  channel.tables = &compiled_table_set();
  channel.vector_path = channel_vector_path();
}

void reset_decoder_channel(DecoderChannel& channel) {
  init_decoder(channel.state);
  init_cng_decoder(channel.cng);
  channel.rate = rate_63;
}

}  // namespace g7231
