/*
 * Starts the CNG decoder whatever vad_enabled says, since received frames can be silence frames
 * regardless; the flag must be set before the call.
 */
#include "codec/common/codec_startup.h"

#include "codec/common/codec_state.h"
#include "codec/common/settings.h"
#include "codec/silence/cng_decoder.h"
#include "codec/silence/cng_encoder.h"
#include "codec/silence/vad.h"

namespace g7231 {

void init_codec() {
  init_encoder();
  init_decoder();
  if (vad_enabled != 0) {
    init_vad();
    init_cng_encoder();
  }
  init_cng_decoder();
}

}  // namespace g7231
