#include "frame_loops.h"

const int g7231py_sample_rate = G7231_SAMPLE_RATE;
const int g7231py_frame_samples = G7231_FRAME_SAMPLES;
const int g7231py_max_frame_bytes = G7231_MAX_FRAME_BYTES;
const int g7231py_delay_samples = G7231_DELAY_SAMPLES;
const int g7231py_untransmitted = G7231_UNTRANSMITTED_FRAME;
const int g7231py_rate_63 = G7231_RATE_63;
const int g7231py_rate_53 = G7231_RATE_53;

size_t g7231py_whole_frames(g7231py_frame_bytes_call frame_bytes, const uint8_t *data, size_t length, size_t *taken) {
  size_t frames = 0, position = 0;
  while (position < length && (size_t)frame_bytes(data[position]) <= length - position) {
    position += (size_t)frame_bytes(data[position]);
    ++frames;
  }
  *taken = position;
  return frames;
}

int g7231py_encode_frames(g7231py_encode_call encode, g7231_encoder *enc, const int16_t *pcm, size_t frames,
                          uint8_t *coded, int *lengths) {
  for (size_t i = 0; i < frames; ++i) {
    /* Rows have a fixed stride: frame 2 starts at byte 48 even if frame 1 took only 4 bytes. */
    lengths[i] = encode(enc, pcm + i * G7231_FRAME_SAMPLES, coded + i * G7231_MAX_FRAME_BYTES);
    if (lengths[i] < 0) return lengths[i];
  }
  return 0;
}

long g7231py_decode_frames(g7231py_decode_call decode, g7231_decoder *dec, const uint8_t *data, size_t length,
                           const uint8_t *lost, size_t frames, int16_t *pcm) {
  size_t taken = 0;
  for (size_t i = 0; i < frames; ++i) {
    const int is_lost = lost != NULL && lost[i];
    const int result =
        decode(dec, is_lost ? NULL : data + taken, length - taken, is_lost, pcm + i * G7231_FRAME_SAMPLES);
    if (result < 0) return result;
    /* Relies on decode returning 0 for a lost frame, so the next frame that arrived is read from
       the same position. */
    taken += (size_t)result;
  }
  return (long)taken;
}

int g7231py_roundtrip_frames(g7231py_encode_call encode, g7231py_decode_call decode, g7231_encoder *enc,
                             g7231_decoder *dec, const int16_t *pcm, const uint8_t *lost, size_t frames, int16_t *out) {
  uint8_t coded[G7231_MAX_FRAME_BYTES];
  for (size_t i = 0; i < frames; ++i) {
    const int length = encode(enc, pcm + i * G7231_FRAME_SAMPLES, coded);
    if (length < 0) return length;
    const int result = decode(dec, coded, (size_t)length, lost[i] != 0, out + i * G7231_FRAME_SAMPLES);
    if (result < 0) return result;
  }
  return 0;
}
