#include "codec/silence/vad.h"

#include "codec/common/settings.h"

namespace g7231 {

VadState vad_state;

void init_vad() {
  vad_state = VadState{};
  vad_state.hangover = 3;
  vad_state.prev_energy = 1024.0;
  vad_state.noise_level = 1024.0;
  vad_state.vad_lags[0] = 1;
  vad_state.vad_lags[1] = 1;
  vad_state.vad_lags[2] = 60;
  vad_state.vad_lags[3] = 60;
}

int16_t vad_decide(const double x[frame_length]) {
  (void)x;
  return 1;
}

}  // namespace g7231
