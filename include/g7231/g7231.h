/* g7231: a G.723.1 speech codec (6.3 and 5.3 kbit/s) with silence compression.
 *
 * One encoder or decoder is one channel: 240 samples (30 ms at 8 kHz) in or out
 * per call, coded frames of 24, 20, 4 or 1 bytes. Channels share nothing, so
 * separate channels may run on separate threads at the same time; one channel
 * must not be used by two threads at once. No function throws a C++ exception.
 * Only the create functions and the table calls (g7231_tables_load,
 * g7231_tables_load_reason, g7231_tables_parse) allocate; only the two loads
 * block, on reading their file (which may be a FIFO). A call that returns an
 * error changes nothing: the channel goes on as if it had not been made.
 *
 * A channel's inner loops run on the fastest instruction set the processor has
 * (SSE2 or AVX2 on x86-64). The environment variable G7231_VECTOR_PATH, read
 * when a channel is created, names another: "baseline" (what every processor of
 * the architecture has) or "avx2"; an unknown name, or one the processor cannot
 * run, is ignored. Every path gives the same bits. */
#ifndef G7231_G7231_H
#define G7231_G7231_H

#include <g7231/g7231_version.h>
#include <stddef.h>
#include <stdint.h>

/* Exported symbols: dllexport while the shared library is built on Windows,
 * dllimport for its users, nothing for the static library. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if !G7231_SHARED
#define G7231_API
#elif defined(G7231_BUILDING)
#define G7231_API __declspec(dllexport)
#else
#define G7231_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define G7231_API __attribute__((visibility("default")))
#else
#define G7231_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define G7231_RATE_63 0 /* 6.3 kbit/s, MP-MLQ */
#define G7231_RATE_53 1 /* 5.3 kbit/s, ACELP  */

#define G7231_SAMPLE_RATE 8000   /* samples per second, in and out */
#define G7231_FRAME_SAMPLES 240  /* samples per frame: 30 ms at 8 kHz */
#define G7231_MAX_FRAME_BYTES 24 /* the longest coded frame (6.3 kbit/s) */
#define G7231_DELAY_SAMPLES 60   /* decoded speech lags the encoder's input by this many samples */
#define G7231_UNTRANSMITTED_FRAME 0x03 /* the 1-byte frame a sender leaves out during a pause */

#define G7231_ERR_NULL (-1)  /* a required pointer is NULL */
#define G7231_ERR_ARG (-2)   /* a rate other than the two above, or a flag other than 0/1 */
#define G7231_ERR_SHORT (-3) /* fewer bytes than the frame's kind needs */

typedef struct g7231_encoder g7231_encoder;
typedef struct g7231_decoder g7231_decoder;
typedef struct g7231_tables g7231_tables;

/* The library's version, "MAJOR.MINOR.PATCH" (the G7231_VERSION_* it was built
 * with, which may differ from the header's when a program links another copy).
 * Never NULL. */
G7231_API const char *g7231_version(void);

/* A new encoder at rate G7231_RATE_63 or G7231_RATE_53; vad 1 turns on silence
 * compression (SID and untransmitted frames during pauses), 0 leaves it off.
 * NULL for a bad argument or when memory runs out. */
G7231_API g7231_encoder *g7231_encoder_create(int rate, int vad);

/* Changes the rate from the next frame on. 0, or G7231_ERR_NULL / G7231_ERR_ARG. */
G7231_API int g7231_encoder_set_rate(g7231_encoder *enc, int rate);

/* Turns the input high-pass filter (first order, which removes a DC offset)
 * on (1, the default) or off (0) from the next frame on; off is for input that
 * is filtered already. 0, or G7231_ERR_NULL / G7231_ERR_ARG. */
G7231_API int g7231_encoder_set_highpass(g7231_encoder *enc, int on);

/* Puts the encoder back into the state of a new one, keeping its rate, vad
 * switch, high-pass switch and table set: the frames coded next are those a new
 * encoder made with these settings would code. 0, or G7231_ERR_NULL. */
G7231_API int g7231_encoder_reset(g7231_encoder *enc);

/* pcm: in, 240 samples; out: out, 24 bytes, of which the coded frame fills the
 * first 24 (6.3 kbit/s), 20 (5.3 kbit/s), 4 (SID) or 1 (untransmitted). Returns
 * that length, or G7231_ERR_NULL. Decoded speech lags the encoder's input by
 * 60 samples, the encoder's look-ahead. */
G7231_API int g7231_encode(g7231_encoder *enc, const int16_t pcm[G7231_FRAME_SAMPLES],
                           uint8_t out[G7231_MAX_FRAME_BYTES]);

/* Frees the encoder; NULL is fine. */
G7231_API void g7231_encoder_destroy(g7231_encoder *enc);

/* A new decoder, or NULL when memory runs out. */
G7231_API g7231_decoder *g7231_decoder_create(void);

/* Decodes one coded frame into 240 samples (pcm: out).
 * frame: in, len readable bytes starting with one coded frame; bytes after the
 * frame are ignored, and none past len is read. Returns the frame's length,
 * g7231_frame_bytes(frame[0]).
 * lost nonzero: the frame never arrived (frame may be NULL, len is ignored); the
 * decoder conceals it from the past frames and returns 0. A frame that the
 * sender left out during a pause is not lost: pass the untransmitted frame, the
 * single byte G7231_UNTRANSMITTED_FRAME, which continues the comfort noise.
 * Errors: G7231_ERR_NULL (dec or pcm NULL, or frame NULL with lost 0),
 * G7231_ERR_SHORT (len shorter than the frame's kind needs). */
G7231_API int g7231_decode(g7231_decoder *dec, const uint8_t *frame, size_t len, int lost,
                           int16_t pcm[G7231_FRAME_SAMPLES]);

/* Turns the decoder's postfilters (pitch and formant postfilter with their gain
 * control) on (1, the default) or off (0) from the next frame on; off gives the
 * plain synthesis filter output, for measurements. 0, or G7231_ERR_NULL /
 * G7231_ERR_ARG. */
G7231_API int g7231_decoder_set_postfilter(g7231_decoder *dec, int on);

/* Puts the decoder back into the state of a new one, keeping its postfilter
 * switch and table set, for example when a call starts over or a stream jumps.
 * 0, or G7231_ERR_NULL. */
G7231_API int g7231_decoder_reset(g7231_decoder *dec);

/* Frees the decoder; NULL is fine. */
G7231_API void g7231_decoder_destroy(g7231_decoder *dec);

/* Table sets: the nine designed tables (LSP band codebooks, pitch gain codebooks
 * and their taming gains, ACELP sharpening tables). Channels made with the plain
 * create functions use the trained set built into the library; the others code
 * with a set loaded from a table text file, for example the standard's tables,
 * which makes streams interoperable with other implementations.
 *
 * Loads the table text file at path (format: codec/tables/README.md of the
 * sources): any of the nine tables, the others taken from the built-in set, each
 * checked against its stated shape, grid, listed rows and properties; a whole
 * data file of the sources loads too, its computed tables checked against the
 * built-in ones. A file of more than 1 MiB (1048576 bytes; a file of every table
 * is about 86 KB), a directory, a file that cannot be read, one with a NUL byte
 * and one with no table are refused; at most 1 MiB is read. Returns
 * the set, or NULL with the reason in message (at most message_size bytes,
 * always terminated; message may be NULL when message_size is 0), naming the
 * file, line, table, row and entry at fault. A set never changes once loaded, so
 * any number of channels on any threads may share it. */
G7231_API g7231_tables *g7231_tables_load(const char *path, char *message, size_t message_size);

/* As g7231_tables_load, for the contents of a table text file held in memory:
 * text: in, length bytes (need not be terminated; at most 1 MiB). Messages name
 * the text as "<memory>" in place of a file. */
G7231_API g7231_tables *g7231_tables_parse(const char *text, size_t length, char *message, size_t message_size);

/* As g7231_tables_load, giving the reason whole however long it is (it quotes
 * the path and may quote the file's text), for callers that show it as it is.
 * reason: out, may be NULL; set to NULL when the set loads, otherwise to a new
 * terminated text ("out of memory" when memory ran out), which the caller frees
 * with g7231_reason_free, or to NULL when even that cannot be allocated. */
G7231_API g7231_tables *g7231_tables_load_reason(const char *path, char **reason);

/* Frees a reason of g7231_tables_load_reason; NULL is fine. */
G7231_API void g7231_reason_free(char *reason);

/* Frees a set, after every channel made with it is destroyed; NULL is fine. */
G7231_API void g7231_tables_free(g7231_tables *tables);

/* As g7231_encoder_create and g7231_decoder_create, coding with tables (NULL:
 * the built-in set). The set must outlive the channel. */
G7231_API g7231_encoder *g7231_encoder_create_with_tables(int rate, int vad, const g7231_tables *tables);
G7231_API g7231_decoder *g7231_decoder_create_with_tables(const g7231_tables *tables);

/* Length of the coded frame that starts with first_byte, from its two low bits:
 * 24 (6.3 kbit/s), 20 (5.3 kbit/s), 4 (SID) or 1 (untransmitted). */
G7231_API int g7231_frame_bytes(uint8_t first_byte);

/* A fixed text for a result code: "success" for 0, "unknown error" for codes
 * that are not errors of this interface. Never NULL. */
G7231_API const char *g7231_strerror(int error);

#ifdef __cplusplus
}
#endif

#endif /* G7231_G7231_H */
