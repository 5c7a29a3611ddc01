/* Decoding of G.723.1 RTP payloads for the Wireshark codec plugin. */
#include "payload_decoder.h"

#include <g7231/g7231.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* 240 samples of 2 bytes, so 480 bytes for each coded frame, whatever its coded size. */
enum { FRAME_OUTPUT_BYTES = G7231_FRAME_SAMPLES * sizeof(int16_t) };

struct g7231ws_stream {
  g7231_tables *tables;   /* NULL: the built-in set */
  g7231_decoder *decoder; /* NULL: the table file was faulty, decode to silence */
};

g7231ws_stream *g7231ws_stream_open(const char *tables_path, char *message, size_t message_size) {
  g7231ws_stream *stream = calloc(1, sizeof *stream);
  if (message_size > 0) message[0] = '\0';
  if (stream == NULL) return NULL;
  if (tables_path != NULL && tables_path[0] != '\0') {
    stream->tables = g7231_tables_load(tables_path, message, message_size);
    /* Not a failure for the caller: the stream comes back with no decoder, which g7231ws_decode
       takes as the sign to write zeros. */
    if (stream->tables == NULL) return stream;
  }
  stream->decoder = g7231_decoder_create_with_tables(stream->tables);
  if (stream->decoder == NULL) {
    /* Closing also frees the tables loaded above, which the caller could not reach after a NULL
       return. */
    g7231ws_stream_close(stream);
    return NULL;
  }
  return stream;
}

void g7231ws_stream_close(g7231ws_stream *stream) {
  if (stream == NULL) return;
  g7231_decoder_destroy(stream->decoder);
  g7231_tables_free(stream->tables);
  free(stream);
}

/* Number of whole frames in the payload (bytes: in, size bytes). */
static size_t whole_frames(const uint8_t *bytes, size_t size) {
  size_t frames = 0, at = 0;
  while (at < size) {
    const size_t frame_size = (size_t)g7231_frame_bytes(bytes[at]);
    /* at never exceeds size, so the subtraction cannot wrap. With 54 bytes holding frames of 24
       and 20 and the start of another 20, the last has only 10 bytes left and the count stays 2. */
    if (frame_size > size - at) break;
    at += frame_size;
    ++frames;
  }
  return frames;
}

size_t g7231ws_decode(void *context, const void *payload, size_t payload_size, void *samples, size_t *samples_size) {
  g7231ws_stream *stream = context;
  const uint8_t *bytes = payload;
  int16_t *pcm = samples;
  size_t frames, frame, at = 0;

  if (stream == NULL || bytes == NULL) {
    if (samples_size != NULL) *samples_size = 0;
    return 0;
  }
  frames = whole_frames(bytes, payload_size);
  if (samples == NULL || samples_size == NULL) return frames * FRAME_OUTPUT_BYTES;
  /* Dividing rounds the room down to whole frames: 1000 bytes hold 2 frames, and the other 40
     bytes stay untouched. */
  if (frames > *samples_size / FRAME_OUTPUT_BYTES) frames = *samples_size / FRAME_OUTPUT_BYTES;
  for (frame = 0; frame < frames; ++frame) {
    int16_t *out = pcm + frame * G7231_FRAME_SAMPLES;
    if (stream->decoder != NULL)
      g7231_decode(stream->decoder, bytes + at, payload_size - at, 0, out);
    else
      memset(out, 0, FRAME_OUTPUT_BYTES);
    /* Steps by the size the frame's first byte gives, as whole_frames did, so the walk is the same
       with or without a decoder. */
    at += (size_t)g7231_frame_bytes(bytes[at]);
  }
  *samples_size = frames * FRAME_OUTPUT_BYTES;
  return *samples_size;
}
