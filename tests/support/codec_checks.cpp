/*
 * Checks a speech coder frame by frame and reports the first fault as a message, or null when
 * there is none. The lockstep routine encodes a frame, tests the encoder's records and the coded
 * bytes, then decodes the same bytes and tests the samples and the decoder's records. Last it
 * compares the predictor state that both sides must share. The coder and decoder channels carry
 * over between calls, so the lockstep record must be initialised once and then fed frames in
 * order.
 */
#include "tests/support/codec_checks.h"

#include <cmath>
#include <cstring>

#include "codec/common/adaptive_excitation.h"
#include "codec/common/basic_ops.h"
#include "codec/common/bitstream.h"
#include "codec/common/fixed_excitation.h"
#include "codec/common/rates.h"
#include "codec/common/table_set.h"
#include "codec/decoder/decoder_pipeline.h"
#include "codec/encoder/encoder_pipeline.h"
#include "codec/table_files/compiled_table_set.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace g7231::testing {

namespace {

// These four limits are exclusive: a field equal to its limit is already out of range.
constexpr int lag_offset_limit = 4;
constexpr int sid_gain_levels = 64;
constexpr int acelp_position_limit = 4096;
constexpr int acelp_sign_limit = 16;

// Taking the array by reference lets the compiler deduce its length, so a whole record field is
// scanned without passing a size.
template <size_t N>
bool finite(const double (&values)[N]) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool finite(double value) { return std::isfinite(value); }

// Returns a string literal for the first bad field, or null, so the caller never frees anything.
// Lags are stored per pair of subframes, the other fields per subframe.
const char* active_field_fault(const FrameParams& params, int rate) {
  for (int half = 0; half < 2; ++half) {
    // Unlike the other limits, this upper bound is inclusive.
    if (params.olp_lag[half] < min_pitch_lag || params.olp_lag[half] > min_pitch_lag + max_lag_code) {
      return "lag out of range";
    }
  }
  for (int s = 0; s < subframe_count; ++s) {
    const SubframeParams& sub = params.sub[s];
    if (sub.lag_offset < 0 || sub.lag_offset >= lag_offset_limit) return "lag offset out of range";
    if (sub.gain_index < 0 || sub.fcb_gain_index < 0 || sub.fcb_gain_index >= fcb_gain_levels) {
      return "gain index out of range";
    }
    if (sub.grid < 0 || sub.grid > 1) return "grid out of range";
    if (rate == rate_63) {
      // The position limit depends on the subframe, while signs take one bit per pulse: with 5
      // pulses, values 0 to 31 are valid.
      if (sub.pulse_positions < 0 || sub.pulse_positions >= mpmlq_code_limit[s]) return "pulse positions out of range";
      if (sub.pulse_signs < 0 || sub.pulse_signs >= 1 << pulses_per_subframe[s]) return "pulse signs out of range";
    } else {
      if (sub.pulse_positions < 0 || sub.pulse_positions >= acelp_position_limit) return "pulse positions out of range";
      if (sub.pulse_signs < 0 || sub.pulse_signs >= acelp_sign_limit) return "pulse signs out of range";
    }
  }
  return nullptr;
}

}  // namespace

bool encoder_records_finite(const EncoderChannel& channel) {
  const EncoderState& e = channel.state;
  const VadState& v = channel.vad;
  const CngEncoderState& c = channel.cng;
  bool acf_finite = true;
  // The history is two-dimensional, so it is checked one block at a time; once a block fails, the
  // result stays false.
  for (const auto& block : c.acf_history) acf_finite = acf_finite && finite(block);
  return finite(e.hp_prev_in) && finite(e.hp_prev_out) && finite(e.prev_lsp) && finite(e.weighted_history) &&
         finite(e.ringing_history) && finite(e.excitation_history) && finite(e.lpc_history) &&
         finite(e.wf_fir_memory) && finite(e.wf_iir_memory) && finite(e.ring_fir_memory) && finite(e.ring_iir_memory) &&
         finite(e.taming_error) && finite(v.prev_energy) && finite(v.noise_level) && finite(v.vad_lpc) &&
         finite(c.cur_gain) && acf_finite && finite(c.sid_lsp) && finite(c.sid_lpc) && finite(c.sid_lpc_acf) &&
         finite(c.energy_history) && finite(c.sid_gain);
}

bool decoder_records_finite(const DecoderChannel& channel) {
  const DecoderState& d = channel.state;
  const CngDecoderState& c = channel.cng;
  return finite(d.interp_gain) && finite(d.pf_parcor) && finite(d.pf_gain) && finite(d.prev_lsp) &&
         finite(d.excitation_history) && finite(d.synth_memory) && finite(d.pf_fir_memory) && finite(d.pf_iir_memory) &&
         finite(c.cur_gain) && finite(c.sid_lsp) && finite(c.sid_gain);
}

const char* encoder_frame_fault(const uint8_t coded[coded_frame_bytes], int rate, bool vad) {
  // The low two bits of the first byte give the frame kind.
  const int kind = coded[0] & 3;
  const int active_kind = rate == rate_63 ? rate_bits_63 : rate_bits_53;
  // Silence kinds are accepted only with voice detection on; an active frame must carry the kind
  // of the configured rate.
  if (kind != active_kind && !(vad && (kind == rate_bits_sid || kind == rate_bits_untransmitted))) {
    return "frame kind not written at this rate";
  }
  FrameType ftype = frame_active;
  int unpacked_rate = rate;
  const FrameParams params = unpack_frame(coded, ftype, unpacked_rate, 0);
  if (params.erased != 0) return "frame unpacks as erased";
  if (ftype == frame_active) {
    const char* fault = active_field_fault(params, rate);
    if (fault != nullptr) return fault;
  } else if (ftype == frame_sid && params.sub[0].fcb_gain_index >= sid_gain_levels) {
    // A SID frame carries its gain in the first subframe's fixed-codebook gain field.
    return "SID gain out of range";
  }
  uint8_t repacked[coded_frame_bytes];
  pack_frame(params, repacked, ftype, rate);
  // Only the bytes that this frame kind occupies are compared, since the length follows from the
  // first byte.
  if (std::memcmp(repacked, coded, static_cast<size_t>(coded_frame_length(coded[0]))) != 0) {
    return "frame does not pack back to the same bytes";
  }
  return nullptr;
}

// Rebuilds the excitation without clipping, in a buffer holding the past followed by the new
// frame. Each subframe reads its pitch from a window that slides by one subframe, so subframe 2
// already sees the finished samples of subframes 0 and 1.
bool excitation_within_16_bits(const FrameParams& params, const double history[history_length], int rate) {
  double buffer[frame_buffer_length];
  std::memcpy(buffer, history, sizeof(double) * history_length);
  for (int s = 0; s < subframe_count; ++s) {
    const SubframeParams& sub = params.sub[s];
    const int base_lag = params.olp_lag[s / 2];
    double* current = buffer + history_length + subframe_length * s;
    double pitch[subframe_length];
    decode_fixed_excitation(compiled_table_set(), current, sub, base_lag, s, rate);
    decode_adaptive_excitation(fastest_vector_path(), compiled_table_set(), pitch, buffer + subframe_length * s,
                               base_lag, sub.lag_offset, sub.gain_index, rate);
    for (int n = 0; n < subframe_length; ++n) {
      current[n] = pitch[n] + current[n];
      // A sample that clipping would change ends the test. NaN also fails here, as it compares
      // unequal to everything.
      if (clip_excitation(current[n]) != current[n]) return false;
    }
  }
  return true;
}

// Compares bit patterns, which is stricter than numeric equality: 0.0 and -0.0 count as different.
bool encoder_decoder_in_step(const EncoderState& encoder, const DecoderState& decoder) {
  return std::memcmp(encoder.excitation_history, decoder.excitation_history, sizeof encoder.excitation_history) == 0 &&
         std::memcmp(encoder.prev_lsp, decoder.prev_lsp, sizeof encoder.prev_lsp) == 0;
}

void init_coding_lockstep(CodingLockstep& coder, int rate, bool vad) {
  init_encoder_channel(coder.encoder, rate, vad ? 1 : 0);
  init_decoder_channel(coder.decoder);
  coder.rate = rate;
  coder.vad = vad;
  // Starts true and is only ever cleared until the next initialisation.
  coder.excitation_in_range = true;
}

const char* lockstep_frame_fault(CodingLockstep& coder, const double input[frame_length], double out[frame_length]) {
  double frame[frame_length];
  // The encoder gets its own copy, so the caller's input stays untouched.
  std::memcpy(frame, input, sizeof frame);
  uint8_t coded[coded_frame_bytes];
  encode_frame(coder.encoder, frame, coded);
  if (!encoder_records_finite(coder.encoder)) return "non-finite value in an encoder record";
  const char* fault = encoder_frame_fault(coded, coder.rate, coder.vad);
  if (fault != nullptr) return fault;

  FrameType ftype = frame_active;
  int frame_rate = coder.rate;
  const FrameParams params = unpack_frame(coded, ftype, frame_rate, 0);
  // Must run before decoding, while the decoder still holds the excitation history from before
  // this frame.
  if (ftype == frame_active && coder.excitation_in_range)
    coder.excitation_in_range = excitation_within_16_bits(params, coder.decoder.state.excitation_history, coder.rate);
  decode_frame(coder.decoder, out, coded, 0);
  for (int i = 0; i < frame_length; ++i)
    if (!std::isfinite(out[i])) return "non-finite decoded sample";
  if (!decoder_records_finite(coder.decoder)) return "non-finite value in a decoder record";
  if (coder.decoder.state.erasure_count != 0) return "encoder output concealed as erased";
  // Equality is demanded only while no active frame has exceeded the clipping range; after one
  // has, this check stays off for the rest of the run.
  if (coder.excitation_in_range && !encoder_decoder_in_step(coder.encoder.state, coder.decoder.state))
    return "encoder and decoder out of step";
  return nullptr;
}

}  // namespace g7231::testing
