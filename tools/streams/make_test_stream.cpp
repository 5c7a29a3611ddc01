// Writes a coded stream with valid frames of every kind: active frames at both
// rates, SID frames and untransmitted frames, with pseudo-random field values.
//
// usage: make_test_stream output.bit [frames]

#include <cstdio>
#include <cstdlib>

#include "codec/common/bitstream.h"
#include "codec/common/rates.h"
#include "codec/tables/fixed_codebook_tables.h"

namespace {

using namespace g7231;

// Deterministic 32-bit generator, so the stream is the same on every machine.
uint32_t next_random(uint32_t& state) {
  // Unsigned arithmetic wraps modulo 2^32, so overflow is well defined here.
  state = state * 1664525u + 1013904223u;
  // The low bits of such a generator repeat quickly, so the lowest eight are dropped, leaving
  // 0..16777215.
  return state >> 8;
}

// Returns 0..limit-1. The limit must be positive, and one above 2^24 would leave its upper values
// unreached.
int random_below(uint32_t& state, int limit) {
  return static_cast<int>(next_random(state) % static_cast<uint32_t>(limit));
}

// Each draw advances the shared state, so adding, removing or reordering draws changes every later
// value in the stream.
FrameParams random_active_frame(uint32_t& state, int rate) {
  FrameParams params{};
  params.lsp_index = random_below(state, 1 << 24);
  for (int half = 0; half < 2; ++half) params.olp_lag[half] = min_pitch_lag + random_below(state, max_lag_code + 1);
  for (int s = 0; s < subframe_count; ++s) {
    SubframeParams& sub = params.sub[s];
    // Subframes 0 and 1 use the first open-loop lag, 2 and 3 the second.
    const int base_lag = params.olp_lag[s / 2];
    // The codebook choice bounds the gain index and decides whether a train flag is drawn.
    const bool small_book = rate == rate_63 && base_lag < pitch_cb85_lag_limit;
    sub.lag_offset = s % 2 == 0 ? 1 : random_below(state, 4);
    sub.gain_index = random_below(state, small_book ? pitch_cb85_rows : pitch_cb170_rows);
    sub.fcb_gain_index = random_below(state, fcb_gain_levels);
    sub.grid = random_below(state, 2);
    if (rate == rate_63) {
      sub.train_flag = small_book ? random_below(state, 2) : 0;
      // One sign bit per pulse: six pulses give 0..63.
      sub.pulse_signs = random_below(state, 1 << pulses_per_subframe[s]);
      sub.pulse_positions = random_below(state, mpmlq_code_limit[s]);
    } else {
      sub.pulse_signs = random_below(state, 16);
      sub.pulse_positions = random_below(state, 4096);
    }
  }
  return params;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.bit [frames]\n", argv[0]);
    return 1;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 40;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "Can't create output file: %s\n", argv[1]);
    return 1;
  }
  uint32_t state = 20261222u;
  for (int i = 0; i < frames; ++i) {
    // Runs of speech at alternating rates, separated by short pauses.
    const int phase = i % 10;
    FrameType ftype = frame_active;
    FrameParams params{};
    // Frames 0..9 use rate_63, 10..19 rate_53, and so on; the default 40 frames give 28 active, 4
    // SID and 8 untransmitted.
    const int rate = (i / 10) % 2 == 0 ? rate_63 : rate_53;
    if (phase < 7) {
      params = random_active_frame(state, rate);
    } else if (phase == 7) {
      ftype = frame_sid;
      params.lsp_index = random_below(state, 1 << 24);
      params.sub[0].fcb_gain_index = random_below(state, 64);
    } else {
      ftype = frame_untransmitted;
    }
    uint8_t bytes[coded_frame_bytes];
    pack_frame(params, bytes, ftype, rate);
    // The length is derived from the first packed byte, so pack_frame must run before this.
    const size_t length = static_cast<size_t>(coded_frame_length(bytes[0]));
    if (std::fwrite(bytes, 1, length, out) != length) break;
  }
  // Closing flushes buffered output, so a write error may show up only here.
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "Can't write output file: %s\n", argv[1]);
    return 1;
  }
  return 0;
}
