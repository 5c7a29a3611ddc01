#include "codec/silence/cng_encoder.h"

#include <algorithm>

#include "codec/silence/cng_excitation.h"

namespace g7231 {

CngEncoderState cng_encoder_state;

void init_cng_encoder() {
  CngEncoderState& st = cng_encoder_state;
  st.cur_gain = 0.0;
  for (auto& block : st.acf_history) std::fill(block, block + frame_acf_length, 0.0);
  std::fill(st.sid_lpc, st.sid_lpc + lpc_order, 0.0);
  st.prev_ftype = frame_active;
  st.cng_seed = cng_seed_start;
}

void update_acf_history(const double acf[subframe_count * frame_acf_length]) {
  CngEncoderState& st = cng_encoder_state;
  for (int block = acf_history_frames - 1; block > 0; --block) {
    std::copy(st.acf_history[block - 1], st.acf_history[block - 1] + frame_acf_length, st.acf_history[block]);
  }
  for (int k = 0; k < frame_acf_length; ++k) {
    double sum = acf[k];
    for (int s = 1; s < subframe_count; ++s) sum += acf[s * frame_acf_length + k];
    st.acf_history[0][k] = sum;
  }
}

}  // namespace g7231
