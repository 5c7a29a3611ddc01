/* The plugin's decode call on whole, truncated, damaged and random payloads:
 * sizes asked before decoding change nothing, whole frames decode as the library
 * decodes them, the rest is dropped, and nothing past the payload is read (the
 * payloads are copied to heap blocks of their exact size for AddressSanitizer). */
#include "../payload_decoder.h"

#include <g7231/g7231.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Random payloads are at most MAX_PAYLOAD bytes, so at most that many frames. */
enum { FRAME_BYTES = G7231_FRAME_SAMPLES * 2, MAX_PAYLOAD = 120, MAX_FRAMES = MAX_PAYLOAD, RANDOM_PAYLOADS = 5000 };

static int failures;

static void check(int ok, const char *what, size_t payload) {
  if (!ok) {
    fprintf(stderr, "payload %zu: %s\n", payload, what);
    ++failures;
  }
}

static uint32_t random_state = 12345u;
static uint32_t next_random(void) { /* xorshift32, fixed seed */
  random_state ^= random_state << 13;
  random_state ^= random_state >> 17;
  random_state ^= random_state << 5;
  return random_state;
}

/* The library's decoding of the payload's whole frames, one after another. */
static size_t reference(g7231_decoder *dec, const uint8_t *bytes, size_t size, int16_t *pcm) {
  size_t at = 0, frames = 0;
  while (at < size && (size_t)g7231_frame_bytes(bytes[at]) <= size - at) {
    g7231_decode(dec, bytes + at, size - at, 0, pcm + frames * G7231_FRAME_SAMPLES);
    at += (size_t)g7231_frame_bytes(bytes[at]);
    ++frames;
  }
  return frames * FRAME_BYTES;
}

/* Decodes payload (size bytes) with the plugin and with the library side by side. */
static void compare(g7231ws_stream *stream, g7231_decoder *dec, const uint8_t *payload, size_t size, size_t index) {
  static int16_t got[MAX_FRAMES * G7231_FRAME_SAMPLES], want[MAX_FRAMES * G7231_FRAME_SAMPLES];
  uint8_t *exact = malloc(size > 0 ? size : 1);
  size_t asked, room, decoded, expected;
  memcpy(exact, payload, size);
  asked = g7231ws_decode(stream, exact, size, NULL, NULL);
  check(g7231ws_decode(stream, exact, size, NULL, NULL) == asked, "size asked twice differs", index);
  room = asked;
  decoded = g7231ws_decode(stream, exact, size, got, &room);
  expected = reference(dec, exact, size, want);
  check(asked == expected && decoded == expected && room == expected, "wrong length", index);
  check(memcmp(got, want, expected) == 0, "samples differ from the library's", index);
  free(exact);
}

/* One frame of each kind, coded from a tone by the library. */
static size_t code_frames(uint8_t *out) {
  static const int rates[] = {G7231_RATE_63, G7231_RATE_53};
  int16_t pcm[G7231_FRAME_SAMPLES] = {0};
  size_t size = 0;
  int r, i;
  for (r = 0; r < 2; ++r) {
    g7231_encoder *enc = g7231_encoder_create(rates[r], 0);
    for (i = 0; i < G7231_FRAME_SAMPLES; ++i) pcm[i] = (int16_t)((i % 40 < 20 ? 1 : -1) * 3000);
    size += (size_t)g7231_encode(enc, pcm, out + size);
    g7231_encoder_destroy(enc);
  }
  out[size] = 0x02; /* a SID frame: kind bits 10, then three bytes of fields */
  out[size + 1] = 0x5a;
  out[size + 2] = 0x33;
  out[size + 3] = 0x10;
  out[size + 4] = G7231_UNTRANSMITTED_FRAME;
  return size + 5;
}

int main(void) {
  static uint8_t payload[MAX_PAYLOAD];
  static int16_t pcm[MAX_FRAMES * G7231_FRAME_SAMPLES];
  char message[256];
  g7231ws_stream *stream = g7231ws_stream_open(NULL, message, sizeof message);
  g7231_decoder *dec = g7231_decoder_create();
  const size_t whole = code_frames(payload);
  size_t cut, n, room;

  check(stream != NULL && message[0] == '\0', "no stream from the built-in tables", 0);
  /* Every cut of a payload of one frame of each kind: the last frame truncated. */
  for (cut = 0; cut <= whole; ++cut) compare(stream, dec, payload, cut, cut);

  /* Random payloads up to the largest, of random bytes (any frame kinds). */
  for (n = 0; n < RANDOM_PAYLOADS; ++n) {
    const size_t size = next_random() % (MAX_PAYLOAD + 1);
    for (cut = 0; cut < size; ++cut) payload[cut] = (uint8_t)next_random();
    compare(stream, dec, payload, size, 1000 + n);
  }

  /* Too little room: only the whole frames that fit are written. */
  memset(payload, G7231_UNTRANSMITTED_FRAME, 5);
  room = 2 * FRAME_BYTES + 1;
  check(g7231ws_decode(stream, payload, 5, pcm, &room) == 2 * FRAME_BYTES && room == 2 * FRAME_BYTES,
        "room for two frames", 0);
  /* No stream or no payload decodes nothing. */
  room = sizeof pcm;
  check(g7231ws_decode(NULL, payload, 5, pcm, &room) == 0 && room == 0, "NULL stream", 0);
  room = sizeof pcm;
  check(g7231ws_decode(stream, NULL, 0, pcm, &room) == 0 && room == 0, "NULL payload", 0);
  g7231ws_stream_close(stream);
  g7231_decoder_destroy(dec);

  /* A faulty table file: the loader's message, and silence of the right length. */
  stream = g7231ws_stream_open("/nonexistent/tables.tbl", message, sizeof message);
  check(stream != NULL && message[0] != '\0', "no message for a missing table file", 0);
  code_frames(payload);
  room = sizeof pcm;
  memset(pcm, 0x55, sizeof pcm);
  check(g7231ws_decode(stream, payload, whole, pcm, &room) == 4 * FRAME_BYTES && room == 4 * FRAME_BYTES,
        "faulty tables: wrong length", 0);
  for (n = 0; n < 4 * G7231_FRAME_SAMPLES; ++n) check(pcm[n] == 0, "faulty tables: not silence", n);
  g7231ws_stream_close(stream);
  g7231ws_stream_close(NULL);

  if (failures == 0) printf("all payloads decode as the library decodes their whole frames\n");
  return failures == 0 ? 0 : 1;
}
