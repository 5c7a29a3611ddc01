// Encoder comfort noise: SID or untransmitted decision, SID envelope and gain.
#pragma once

#include <cstdint>

#include "codec/common/codec_state.h"
#include "codec/common/dimensions.h"
#include "codec/common/frame_params.h"
#include "codec/common/table_set.h"
#include "codec/common/vector_path.h"
#include "codec/silence/vad.h"

namespace g7231 {

inline constexpr int acf_history_frames = 4;
inline constexpr int frame_acf_length = lpc_order + 1;
inline constexpr int16_t energy_history_length = 3;

struct CngEncoderState {
  double cur_gain;                                           // comfort-noise gain in use
  int16_t prev_ftype;                                        // FrameType of the previous frame
  double acf_history[acf_history_frames][frame_acf_length];  // summed autocorrelations, current frame first
  double sid_lsp[lpc_order];                                 // decoded LSP vector of the last SID frame
  double sid_lpc[lpc_order];                                 // filter of the last SID frame
  double sid_lpc_acf[frame_acf_length];                      // lpc_autocorrelation of sid_lpc
  double energy_history[energy_history_length];              // prediction errors, current frame first
  int16_t energy_count;                                      // energies averaged for the SID gain, 1..3
  int16_t sid_gain_index;                                    // gain index of the last SID frame
  double sid_gain;                                           // target gain of the comfort noise
  int16_t cng_seed;                                          // seed of the encoder's comfort noise
};

// st: out, the start-up state (every field zero, then prev_ftype active, cng_seed 12345).
void init_cng_encoder(CngEncoderState& st);

// st: in/out, its acf_history; acf: in, the frame's four subframe autocorrelation
// vectors (44 values, r0..r10 each).
void update_acf_history(CngEncoderState& st, const double acf[subframe_count * frame_acf_length]);

// path: in, the instruction set to run on; tables: in, the LSP and pitch gain codebooks; st: in/out; enc: in/out, its
// prev_lsp and excitation_history are advanced; vad: in/out, a new SID filter becomes vad_lpc while no periodicity is
// counted; frame: out, 240 samples of comfort-noise excitation; frame_type: out, frame_sid or frame_untransmitted;
// params: in/out, SID fields and the generator's random lags and gains; lpc: out, four
// interpolated coefficient sets; rate: in, the encoder's rate.
void cng_encode(VectorPath path, const TableSet& tables, CngEncoderState& st, EncoderState& enc, VadState& vad,
                double frame[frame_length], FrameType& frame_type, FrameParams& params,
                double lpc[subframe_count][lpc_order], int rate);

// st: in; lpc: out, 10 coefficients of the average filter of the three previous frames.
void past_average_filter(const CngEncoderState& st, double lpc[lpc_order]);

// a: in, 10 coefficients; out: out, 11 values (energy and twice the autocorrelation
// of the inverse filter).
void lpc_autocorrelation(const double a[lpc_order], double out[frame_acf_length]);

// ra, r: in, 11 values; err: in. Returns 1 when the filter behind ra fits (it leaves less than
// 1.2136 times err, or the frame has no energy: err and the distance both 0), else 0.
int filter_distance_test(const double ra[frame_acf_length], const double r[frame_acf_length], double err);

}  // namespace g7231
