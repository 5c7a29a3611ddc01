/* Encodes raw PCM (16-bit little-endian, 8 kHz, mono) into a G.723.1 stream.
 *
 *   encode_file 63|53 [-vad] in.pcm out.bit
 *
 * A partial last frame of the input is left out. */
#include <g7231/g7231.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  const int vad = argc == 5 && strcmp(argv[2], "-vad") == 0;
  unsigned char bytes[2 * G7231_FRAME_SAMPLES];
  int16_t pcm[G7231_FRAME_SAMPLES];
  uint8_t coded[G7231_MAX_FRAME_BYTES];
  g7231_encoder *enc;
  FILE *in, *out;
  int status = 0, i;

  /* vad is 0 or 1 and so doubles as the number of extra arguments: argc must be 4 without the
     option and 5 with it. Another word in the option's place leaves vad 0 and fails here. */
  if (argc != 4 + vad || (strcmp(argv[1], "63") != 0 && strcmp(argv[1], "53") != 0)) {
    fprintf(stderr, "usage: %s 63|53 [-vad] in.pcm out.bit\n", argv[0]);
    return 2;
  }
  enc = g7231_encoder_create(strcmp(argv[1], "63") == 0 ? G7231_RATE_63 : G7231_RATE_53, vad);
  in = fopen(argv[argc - 2], "rb");
  out = fopen(argv[argc - 1], "wb");
  if (enc == NULL || in == NULL || out == NULL) {
    fprintf(stderr, "%s: cannot start: %s\n", argv[0], enc == NULL ? "no memory" : "cannot open a file");
    status = 1;
  }
  /* Asks for one item of a whole frame, so a partial frame counts as 0 items and ends the loop. */
  while (status == 0 && fread(bytes, sizeof bytes, 1, in) == 1) {
    int length;
    /* Low byte first: 0x34 0x12 gives 0x1234, whatever the host's byte order. */
    for (i = 0; i < G7231_FRAME_SAMPLES; ++i) pcm[i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    length = g7231_encode(enc, pcm, coded);
    if (length < 0 || fwrite(coded, 1, (size_t)length, out) != (size_t)length) {
      fprintf(stderr, "%s: %s\n", argv[0], length < 0 ? g7231_strerror(length) : "write failed");
      status = 1;
    }
  }
  if (in != NULL && ferror(in)) status = 1;
  /* Buffered output may be written only at this point, so a failed close counts as a failed write. */
  if (out != NULL && fclose(out) != 0) status = 1;
  if (in != NULL) fclose(in);
  g7231_encoder_destroy(enc);
  return status;
}
