/* Compiled as C99 with -pedantic-errors: the public header stays valid C, and
 * every function works when called from C. */
#include <stddef.h>
#include <string.h>

#include "g7231/g7231.h"

int c_header_test_run(void);

/* Returns 0, or the line of the first failed check. */
int c_header_test_run(void) {
  int16_t pcm[G7231_FRAME_SAMPLES];
  int16_t out[G7231_FRAME_SAMPLES];
  uint8_t coded[G7231_MAX_FRAME_BYTES];
  int length, i;
  g7231_encoder *enc = g7231_encoder_create(G7231_RATE_63, 0);
  g7231_decoder *dec = g7231_decoder_create();
  if (enc == NULL || dec == NULL) return __LINE__;
  if (g7231_version() == NULL || strcmp(g7231_version(), G7231_VERSION_STRING) != 0) return __LINE__;
  /* Checks the numeric version macros as well as the string, so both forms have to be usable from
     C. */
  if (G7231_VERSION_MAJOR < 1 || G7231_VERSION_MINOR < 0 || G7231_VERSION_PATCH < 0) return __LINE__;
  if (g7231_encoder_set_highpass(enc, 0) != 0 || g7231_encoder_reset(enc) != 0) return __LINE__;
  if (g7231_decoder_set_postfilter(dec, 0) != 0 || g7231_decoder_reset(dec) != 0) return __LINE__;
  if (g7231_encoder_set_highpass(enc, 1) != 0 || g7231_decoder_set_postfilter(dec, 1) != 0) return __LINE__;
  /* 3 is not one of the rates, and creation has to refuse it with NULL rather than fall back to a
     default. */
  if (g7231_encoder_create(3, 0) != NULL) return __LINE__;

  /* A sawtooth that repeats every 40 samples, 200 Hz at 8 kHz, running from -20 * 400 = -8000 to
     19 * 400 = 7600, well within 16 bits. */
  for (i = 0; i < 240; ++i) pcm[i] = (int16_t)((i % 40 - 20) * 400);
  if (g7231_encode(enc, pcm, coded) != 24) return __LINE__;
  /* The rate changes on a live encoder between frames: the frame before took 24 bytes, the next
     must take 20. */
  if (g7231_encoder_set_rate(enc, G7231_RATE_53) != 0) return __LINE__;
  /* A refused rate must leave the current one in force, which the 20-byte frame coded next
     confirms. */
  if (g7231_encoder_set_rate(enc, 7) != G7231_ERR_ARG) return __LINE__;
  length = g7231_encode(enc, pcm, coded);
  if (length != 20 || g7231_frame_bytes(coded[0]) != length) return __LINE__;
  if (g7231_decode(dec, coded, (size_t)length, 0, out) != 20) return __LINE__;
  /* The first byte announces 20 bytes but only 19 are offered, so the decoder must report a short
     frame. */
  if (g7231_decode(dec, coded, (size_t)length - 1, 0, out) != G7231_ERR_SHORT) return __LINE__;
  /* A lost frame needs no data pointer and takes no bytes, hence the result 0. */
  if (g7231_decode(dec, NULL, 0, 1, out) != 0) return __LINE__;
  if (g7231_decode(NULL, coded, 24, 0, out) != G7231_ERR_NULL) return __LINE__;
  if (strcmp(g7231_strerror(0), "success") != 0) return __LINE__;
  if (g7231_strerror(G7231_ERR_NULL) == NULL) return __LINE__;

  g7231_encoder_destroy(enc);
  g7231_decoder_destroy(dec);

  {
    char message[64];
    g7231_tables *tables = g7231_tables_load("/nonexistent/tables.tbl", message, sizeof message);
    if (tables != NULL || strstr(message, "cannot open") == NULL) return __LINE__;
    /* 13 is the length of the text without its terminator. Parsed text has no path, so the message
       names its source as <memory>. */
    tables = g7231_tables_parse("table nothing", 13, message, sizeof message);
    if (tables != NULL || strstr(message, "<memory>") == NULL) return __LINE__;
    enc = g7231_encoder_create_with_tables(G7231_RATE_63, 1, NULL);
    dec = g7231_decoder_create_with_tables(NULL);
    if (enc == NULL || dec == NULL) return __LINE__;
    if (g7231_encode(enc, pcm, coded) != 24) return __LINE__;
    g7231_encoder_destroy(enc);
    g7231_decoder_destroy(dec);
    /* tables is NULL here, as checked above, so this call also covers freeing NULL. */
    g7231_tables_free(tables);
  }
  return 0;
}
