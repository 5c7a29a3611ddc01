/* Decodes a G.723.1 stream into raw PCM (16-bit little-endian, 8 kHz, mono).
 *
 *   decode_file [-lose N] in.bit out.pcm
 *
 * -lose N drops every Nth frame as a lost packet would be, for hearing the
 * concealment. A truncated last frame is reported as an error. */
#include <g7231/g7231.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  const long lose_every = argc == 5 && strcmp(argv[1], "-lose") == 0 ? strtol(argv[2], NULL, 10) : 0;
  unsigned char bytes[2 * G7231_FRAME_SAMPLES];
  int16_t pcm[G7231_FRAME_SAMPLES];
  uint8_t coded[G7231_MAX_FRAME_BYTES];
  g7231_decoder *dec;
  FILE *in, *out;
  long frame = 0;
  int status = 0, first, i;

  if (argc != (lose_every > 0 ? 5 : 3)) {
    fprintf(stderr, "usage: %s [-lose N] in.bit out.pcm\n", argv[0]);
    return 2;
  }
  dec = g7231_decoder_create();
  in = fopen(argv[argc - 2], "rb");
  out = fopen(argv[argc - 1], "wb");
  if (dec == NULL || in == NULL || out == NULL) {
    fprintf(stderr, "%s: cannot start: %s\n", argv[0], dec == NULL ? "no memory" : "cannot open a file");
    status = 1;
  }
  while (status == 0 && (first = getc(in)) != EOF) {
    size_t length = 1;
    int result;
    coded[0] = (uint8_t)first;
    length += fread(coded + 1, 1, (size_t)g7231_frame_bytes(coded[0]) - 1, in);
    ++frame;
    result = g7231_decode(dec, coded, length, lose_every > 0 && frame % lose_every == 0, pcm);
    if (result < 0) {
      fprintf(stderr, "%s: frame %ld: %s\n", argv[0], frame, g7231_strerror(result));
      status = 1;
      break;
    }
    for (i = 0; i < G7231_FRAME_SAMPLES; ++i) {
      bytes[2 * i] = (unsigned char)(pcm[i] & 0xff);
      bytes[2 * i + 1] = (unsigned char)((pcm[i] >> 8) & 0xff);
    }
    if (fwrite(bytes, sizeof bytes, 1, out) != 1) {
      fprintf(stderr, "%s: write failed\n", argv[0]);
      status = 1;
    }
  }
  if (in != NULL && ferror(in)) status = 1;
  if (out != NULL && fclose(out) != 0) status = 1;
  if (in != NULL) fclose(in);
  g7231_decoder_destroy(dec);
  return status;
}
