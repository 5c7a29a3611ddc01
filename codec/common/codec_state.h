// The persistent state records of the encoder and the decoder.
#pragma once

#include <cstdint>

#include "codec/common/dimensions.h"

namespace g7231 {

// Initial value of every taming error zone.
inline constexpr double taming_error_floor = 3.81464e-06;
inline constexpr int taming_zones = 5;

struct EncoderState {
  double hp_prev_in;                          // high-pass filter: previous input
  double hp_prev_out;                         // high-pass filter: previous output
  double prev_lsp[lpc_order];                 // decoded LSP vector of the previous frame
  double weighted_history[history_length];    // last weighted speech samples, oldest first
  double ringing_history[history_length];     // last outputs of the ringing filter chain, oldest first
  double excitation_history[history_length];  // clipped total excitation, oldest first
  double lpc_history[lpc_history_length];     // last high-passed samples of the previous frame
  double wf_fir_memory[lpc_order];            // weighting filter inputs, newest first
  double wf_iir_memory[lpc_order];            // weighting filter outputs, newest first
  double ring_fir_memory[lpc_order];          // reconstructed speech, newest first
  double ring_iir_memory[lpc_order];          // reconstructed weighting pole outputs, newest first
  int16_t sine_detector;                      // per-subframe tone flags; bit 15 = tone detected
  double taming_error[taming_zones];          // pitch taming error estimates
};

struct DecoderState {
  int erasure_count;                          // consecutive erased active frames, 0..3
  double interp_gain;                         // noise gain for unvoiced concealment
  int16_t interp_index;                       // concealment lag, 0 = unvoiced; the first erasure searches it
  int16_t pending_lag;                        // lag of the last good frame's second half while unsearched, or 0
  int16_t erasure_seed;                       // seed of unvoiced concealment noise
  double pf_parcor;                           // smoothed tilt estimate of the formant postfilter
  double pf_gain;                             // smoothed gain of the gain scaling
  double prev_lsp[lpc_order];                 // decoded LSP vector of the previous frame
  double excitation_history[history_length];  // decoder excitation, oldest first
  double synth_memory[lpc_order];             // synthesis filter outputs, newest first
  double pf_fir_memory[lpc_order];            // formant postfilter inputs, newest first
  double pf_iir_memory[lpc_order];            // formant postfilter pole outputs, newest first
  // The end of the last good frame's unclipped excitation buffer, which the concealment lag search reads.
  double concealment_excitation[concealment_span];
};

// st: out. Zeroes every field, then prev_lsp = lsp_dc and every taming zone at its floor.
void init_encoder(EncoderState& st);

// st: out. Zeroes every field, then prev_lsp = lsp_dc and pf_gain = 1.0.
void init_decoder(DecoderState& st);

}  // namespace g7231
