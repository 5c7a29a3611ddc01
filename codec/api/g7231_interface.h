// The records behind the public interface's opaque handles (include/g7231/g7231.h):
// each handle holds one channel of the codec.
#pragma once

#include "codec/common/table_set.h"
#include "codec/decoder/decoder_channel.h"
#include "codec/encoder/encoder_channel.h"
#include "g7231/g7231.h"

struct g7231_encoder {
  g7231::EncoderChannel channel;
};

struct g7231_decoder {
  g7231::DecoderChannel channel;
};

struct g7231_tables {
  g7231::TableSet set;
};
