// Puts every setting and state record of the codec back to its start-up value.
#pragma once

#include "codec/common/codec_state.h"
#include "codec/common/settings.h"
#include "codec/silence/cng_decoder.h"
#include "codec/silence/cng_encoder.h"
#include "codec/silence/vad.h"

namespace g7231::testing {

inline void reset_codec() {
  reset_settings();
  init_encoder();
  init_decoder();
  init_vad();
  init_cng_encoder();
  init_cng_decoder();
}

}  // namespace g7231::testing
