/*
 * Turns the pulse parameters of one subframe into 60 excitation samples, with the rate choosing
 * between two pulse codings. Both place signed pulses of one table amplitude on even or odd
 * positions, then may repeat them at a pitch-related distance. The four-pulse coding feeds scaled
 * echoes back recursively, while the other adds unscaled copies through pitch_train. Nothing is
 * kept between calls.
 */
#include "codec/common/fixed_excitation.h"

#include "codec/common/checks.h"
#include "codec/common/rates.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231 {

namespace {

// ACELP: four pulses, one per track; track k holds positions 8p + 2k + grid for p = 0..7.
constexpr int acelp_pulses = 4;
constexpr int acelp_track_bits = 3;
constexpr int acelp_track_mask = 7;
constexpr int acelp_track_spacing = 8;
// Every coded position has a slot; those past the subframe are dropped afterwards.
constexpr int acelp_work_length = 64;
// Sharpening at a lag of this or more would echo nothing useful within the subframe.
constexpr int sharpening_lag_limit = 58;

// MP-MLQ: pulses on one of two interleaved grids of 30 positions each.
constexpr int mpmlq_grid_positions = 30;
constexpr int mpmlq_max_pulses = 6;
constexpr int grid_spacing = 2;

void decode_acelp(const TableSet& tables, double out[subframe_length], const SubframeParams& sub, int base_lag) {
  double work[acelp_work_length] = {};
  const double amplitude = fcb_gain_table[sub.fcb_gain_index];
  for (int k = 0; k < acelp_pulses; ++k) {
    const int p = (sub.pulse_positions >> (acelp_track_bits * k)) & acelp_track_mask;
    // The largest position is 8 * 7 + 2 * 3 + 1 = 63, so work needs 64 slots; only tracks 2 and 3
    // with p = 7 reach 60 or more.
    const int position = acelp_track_spacing * p + grid_spacing * k + sub.grid;
    work[position] = ((sub.pulse_signs >> k) & 1) != 0 ? amplitude : -amplitude;
  }
  for (int n = 0; n < subframe_length; ++n) out[n] = work[n];

  double gain = 0.0;
  const int lag = sharpening_lookup(tables, base_lag + sub.lag_offset - 1, sub.gain_index, gain);
  if (lag < sharpening_lag_limit) {
    // Ascending n reads samples already sharpened, so a pulse returns at lag, 2 * lag and so on,
    // scaled by gain, gain squared and onwards.
    for (int n = lag; n < subframe_length; ++n) out[n] = out[n] + gain * out[n - lag];
  }
}

void decode_mpmlq(double out[subframe_length], const SubframeParams& sub, int base_lag, int subframe) {
  const int pulses = pulses_per_subframe[subframe];
  for (int n = 0; n < subframe_length; ++n) out[n] = 0.0;
  // A code at or past the limit names no pulse pattern and leaves the subframe silent.
  if (sub.pulse_positions >= mpmlq_code_limit[subframe]) return;

  const double amplitude = fcb_gain_table[sub.fcb_gain_index];
  int code = sub.pulse_positions;
  // Starting here makes row reach 6 just as the last pulse is placed: five pulses start at row 1.
  int row = mpmlq_max_pulses - pulses;
  int left = pulses;
  for (int j = 0; j < mpmlq_grid_positions; ++j) {
    // An entry counts the codes that leave position j empty; a smaller remainder puts a pulse
    // there.
    if (code >= mpmlq_comb_table[row][j]) {
      code -= mpmlq_comb_table[row][j];
      continue;
    }
    --left;
    // Signs are read from the highest pulse bit down, and a set bit means negative, the reverse of
    // decode_acelp.
    out[sub.grid + grid_spacing * j] = ((sub.pulse_signs >> left) & 1) != 0 ? -amplitude : amplitude;
    if (++row == mpmlq_max_pulses) break;
  }
  if (sub.train_flag == 1) pitch_train(out, out, base_lag);
}

}  // namespace

void decode_fixed_excitation(const TableSet& tables, double out[subframe_length], SubframeParams sub, int base_lag,
                             int subframe, int rate) {
  G7231_ASSERT(sub.fcb_gain_index >= 0 && sub.fcb_gain_index < fcb_gain_levels);
  G7231_ASSERT(base_lag >= min_pitch_lag && base_lag <= min_pitch_lag + max_lag_code);
  if (rate == rate_53) {
    decode_acelp(tables, out, sub, base_lag);
  } else if (rate == rate_63) {
    decode_mpmlq(out, sub, base_lag, subframe);
  }
}

void pitch_train(double out[subframe_length], const double in[subframe_length], int period) {
  double work[subframe_length];
  for (int n = 0; n < subframe_length; ++n) work[n] = in[n];
  for (int n = 0; n < subframe_length; ++n) out[n] = work[n];
  if (period >= subframe_length) return;
  // Reading the untouched copy keeps every echo at weight one and lets out be in. With period 25,
  // out[55] becomes in[55] + in[30] + in[5]. The period must be positive, as it is the loop step.
  for (int s = period; s < subframe_length; s += period) {
    for (int n = s; n < subframe_length; ++n) out[n] = out[n] + work[n - s];
  }
}

int sharpening_lookup(const TableSet& tables, int lag, int gain_index, double& gain_out) {
  gain_out = tables.sharpening_gain[gain_index];
  return lag + tables.sharpening_lag_offset[gain_index];
}

}  // namespace g7231
