/* The sox format handler "g723" over the public C interface of libg7231. */
#define _POSIX_C_SOURCE 200809L /* ftello, fseeko */

#include "g723_format.h"

#include <errno.h>
#include <g7231/g7231.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

/* sox's message levels. */
enum { LEVEL_FAIL = 1, LEVEL_WARN = 2, LEVEL_REPORT = 3 };

typedef struct {
  g7231_encoder *encoder;           /* writing */
  g7231_decoder *decoder;           /* reading */
  int16_t pcm[G7231_FRAME_SAMPLES]; /* writing: samples collected; reading: the last frame decoded */
  size_t pcm_count;                 /* writing: samples in pcm; reading: samples of pcm handed out */
  sox_bool ended;                   /* reading: the stream's end (or a truncated frame) was met */
  sox_bool truncation_reported;     /* reading: the warning about a truncated last frame is out */
} g723_state;

/* Writes a message through sox's own handler, as sox's built-in formats do. */
static void message(unsigned level, char const *format, ...) {
  sox_output_message_handler_t const handler = sox_get_globals()->output_message_handler;
  if (handler == NULL) return;
  va_list arguments;
  va_start(arguments, format);
  handler(level, "g723", format, arguments);
  va_end(arguments);
}

/* Records a failure for sox to report; returns SOX_EOF. */
static int fail(sox_format_t *ft, int code, char const *text) {
  ft->sox_errno = code;
  snprintf(ft->sox_errstr, sizeof ft->sox_errstr, "%s", text);
  return SOX_EOF;
}

/* Reports a truncated last frame of which got of its length bytes are there. */
static void warn_truncated(g723_state *state, size_t got, size_t length) {
  if (!state->truncation_reported)
    message(LEVEL_WARN, "dropped a truncated last frame: %zu of its %zu bytes", got, length);
  state->truncation_reported = sox_true;
}

/* Whole frames from the current position to the end of the seekable file fp,
 * which is left where it was; -1 when the file cannot be measured. A last frame
 * that the file cuts off is not counted, and reported. */
static long long count_frames(FILE *fp, g723_state *state) {
  off_t const start = ftello(fp);
  if (start < 0) return -1;
  unsigned char chunk[65536];
  off_t chunk_start = start, next_frame = start; /* file offsets */
  long long frames = 0;
  int last_length = 0;
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, fp)) > 0) {
    off_t const chunk_end = chunk_start + (off_t)got;
    for (; next_frame < chunk_end; ++frames) {
      last_length = g7231_frame_bytes(chunk[next_frame - chunk_start]);
      next_frame += last_length;
    }
    chunk_start = chunk_end;
  }
  int const failed = ferror(fp);
  clearerr(fp);
  if (fseeko(fp, start, SEEK_SET) != 0 || failed) return -1;
  if (next_frame == chunk_start) return frames;
  warn_truncated(state, (size_t)(last_length - (next_frame - chunk_start)), (size_t)last_length);
  return frames - 1;
}

static void set_signal(sox_format_t *ft) {
  ft->signal.rate = G7231_SAMPLE_RATE;
  ft->signal.channels = 1;
  ft->signal.precision = 16;
}

static int start_read(sox_format_t *ft) {
  g723_state *state = ft->priv;
  state->decoder = g7231_decoder_create();
  if (state->decoder == NULL) return fail(ft, SOX_ENOMEM, "no memory for the decoder");
  state->pcm_count = G7231_FRAME_SAMPLES; /* nothing decoded yet */
  set_signal(ft);
  ft->encoding.encoding = SOX_ENCODING_G723;
  ft->encoding.bits_per_sample = 0;
  ft->signal.length = SOX_UNSPEC;
  if (ft->seekable) {
    long long const frames = count_frames(ft->fp, state);
    if (frames >= 0) ft->signal.length = (sox_uint64_t)frames * G7231_FRAME_SAMPLES;
  }
  return SOX_SUCCESS;
}

/* Decodes the next frame into state->pcm; sox_false at the end of the stream
 * or when it cannot be read. */
static sox_bool decode_next(sox_format_t *ft, g723_state *state) {
  uint8_t frame[G7231_MAX_FRAME_BYTES];
  int const first = getc(ft->fp);
  if (first != EOF) {
    frame[0] = (uint8_t)first;
    size_t const length = (size_t)g7231_frame_bytes(frame[0]);
    size_t const got = 1 + fread(frame + 1, 1, length - 1, ft->fp);
    ft->tell_off += got;
    if (got == length) {
      g7231_decode(state->decoder, frame, length, 0, state->pcm);
      state->pcm_count = 0;
      return sox_true;
    }
    if (!ferror(ft->fp)) warn_truncated(state, got, length);
  }
  if (ferror(ft->fp)) fail(ft, errno, strerror(errno));
  state->ended = sox_true;
  return sox_false;
}

static size_t read_samples(sox_format_t *ft, sox_sample_t *buf, size_t len) {
  g723_state *state = ft->priv;
  size_t done = 0;
  while (done < len) {
    if (state->pcm_count == G7231_FRAME_SAMPLES && (state->ended || !decode_next(ft, state))) break;
    buf[done++] = SOX_SIGNED_16BIT_TO_SAMPLE(state->pcm[state->pcm_count++], ft->clips);
  }
  return done;
}

static int stop_read(sox_format_t *ft) {
  g723_state *state = ft->priv;
  g7231_decoder_destroy(state->decoder);
  return SOX_SUCCESS;
}

/* -C gives the rate in kbit/s; sox leaves it at HUGE_VAL when not given. */
static int start_write(sox_format_t *ft) {
  g723_state *state = ft->priv;
  double const kbits = ft->encoding.compression;
  int rate;
  if (kbits == HUGE_VAL || kbits == 6.3) {
    rate = G7231_RATE_63;
  } else if (kbits == 5.3) {
    rate = G7231_RATE_53;
  } else {
    /* sox has made the output file already: an empty regular file is removed
     * again, so that a refused command leaves nothing behind. */
    struct stat status;
    if (ft->io_type == lsx_io_file && stat(ft->filename, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size == 0)
      remove(ft->filename);
    char text[128];
    snprintf(text, sizeof text, "-C %g is no rate of this format: -C 6.3 (the default) or -C 5.3 (kbit/s)", kbits);
    return fail(ft, SOX_EINVAL, text);
  }
  state->encoder = g7231_encoder_create(rate, 0);
  if (state->encoder == NULL) return fail(ft, SOX_ENOMEM, "no memory for the encoder");
  set_signal(ft);
  ft->encoding.compression = rate == G7231_RATE_63 ? 6.3 : 5.3;
  return SOX_SUCCESS;
}

static size_t write_samples(sox_format_t *ft, sox_sample_t const *buf, size_t len) {
  SOX_SAMPLE_LOCALS;
  g723_state *state = ft->priv;
  for (size_t i = 0; i < len; ++i) {
    state->pcm[state->pcm_count++] = SOX_SAMPLE_TO_SIGNED_16BIT(buf[i], ft->clips);
    if (state->pcm_count < G7231_FRAME_SAMPLES) continue;
    state->pcm_count = 0;
    uint8_t frame[G7231_MAX_FRAME_BYTES];
    size_t const length = (size_t)g7231_encode(state->encoder, state->pcm, frame);
    if (fwrite(frame, 1, length, ft->fp) != length) {
      fail(ft, errno, strerror(errno));
      return i;
    }
    ft->tell_off += length;
  }
  return len;
}

static int stop_write(sox_format_t *ft) {
  g723_state *state = ft->priv;
  if (state->pcm_count > 0) message(LEVEL_REPORT, "left out the last %zu samples, less than a frame", state->pcm_count);
  g7231_encoder_destroy(state->encoder);
  return SOX_SUCCESS;
}

sox_format_handler_t const *lsx_g723_format_fn(void) {
  static char const *const names[] = {"g723", NULL};
  static unsigned const write_encodings[] = {SOX_ENCODING_G723, 0, 0};
  static sox_rate_t const write_rates[] = {G7231_SAMPLE_RATE, 0};
  static sox_format_handler_t const handler = {SOX_LIB_VERSION_CODE,
                                               "G.723.1 speech at 6.3 or 5.3 kbit/s, headerless (libg7231)",
                                               names,
                                               SOX_FILE_MONO,
                                               start_read,
                                               read_samples,
                                               stop_read,
                                               start_write,
                                               write_samples,
                                               stop_write,
                                               NULL,
                                               write_encodings,
                                               write_rates,
                                               sizeof(g723_state)};
  return &handler;
}
