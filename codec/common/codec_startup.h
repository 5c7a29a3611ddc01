// Start-up of every codec state record, as the program does it in every mode.
#pragma once

namespace g7231 {

// init_encoder, init_decoder, then (only when vad_enabled is set) init_vad and
// init_cng_encoder, and init_cng_decoder last. Reads the settings as they stand.
void init_codec();

}  // namespace g7231
