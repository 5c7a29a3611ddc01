/*
 * Holds the settings as plain globals without locking; the initialisers and reset_settings repeat
 * the same values, so change both together.
 */
#include "codec/common/settings.h"

namespace g7231 {

int run_mode = run_mode_idle;
int coder_rate = rate_63;
int16_t vad_enabled = 0;
int acelp_budget = 0;
int16_t highpass_enabled = 1;
int16_t postfilter_enabled = 1;

void reset_settings() {
  run_mode = run_mode_idle;
  coder_rate = rate_63;
  vad_enabled = 0;
  acelp_budget = 0;
  highpass_enabled = 1;
  postfilter_enabled = 1;
}

// Assigns rather than adds, so iterations left over from the previous frame are dropped.
void reset_acelp_budget() { acelp_budget = acelp_budget_per_frame; }

}  // namespace g7231
