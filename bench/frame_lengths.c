/* Prints the length in bytes of each coded frame of a G.723.1 stream, one a
 * line, as the library reads them, for bench/report's bit-rate picture.
 *
 *   frame_lengths in.bit
 *
 * A truncated last frame is printed with the length its kind announces. */
#include <g7231/g7231.h>
#include <stdio.h>

int main(int argc, char **argv) {
  FILE *in;
  int first, status;
  if (argc != 2) {
    fprintf(stderr, "usage: %s in.bit\n", argv[0]);
    return 2;
  }
  in = fopen(argv[1], "rb");
  if (in == NULL) {
    fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  while ((first = getc(in)) != EOF) {
    const int length = g7231_frame_bytes((uint8_t)first);
    printf("%d\n", length);
    if (fseek(in, length - 1, SEEK_CUR) != 0) break;
  }
  status = ferror(in) ? 1 : 0;
  fclose(in);
  return status;
}
