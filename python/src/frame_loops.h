/* Frame loops over the public interface of libg7231, so that one call from
 * Python codes many frames: ctypes releases the GIL for the length of a call,
 * and channels on separate threads then code at the same time. The coding
 * functions come in as pointers, taken from whichever copy of libg7231 Python
 * loaded, so this library links no copy of its own. */
#ifndef G7231_PYTHON_FRAME_LOOPS_H
#define G7231_PYTHON_FRAME_LOOPS_H

#include <g7231/g7231.h>
#include <stddef.h>
#include <stdint.h>

/* The interface's constants, which ctypes cannot read from the header: this
 * library is compiled against it, so Python takes them from here. */
extern const int g7231py_sample_rate;       /* G7231_SAMPLE_RATE */
extern const int g7231py_frame_samples;     /* G7231_FRAME_SAMPLES */
extern const int g7231py_max_frame_bytes;   /* G7231_MAX_FRAME_BYTES */
extern const int g7231py_delay_samples;     /* G7231_DELAY_SAMPLES */
extern const int g7231py_untransmitted;     /* G7231_UNTRANSMITTED_FRAME */
extern const int g7231py_rate_63;           /* G7231_RATE_63 */
extern const int g7231py_rate_53;           /* G7231_RATE_53 */

typedef int (*g7231py_frame_bytes_call)(uint8_t first_byte);
typedef int (*g7231py_encode_call)(g7231_encoder *enc, const int16_t pcm[G7231_FRAME_SAMPLES],
                                   uint8_t out[G7231_MAX_FRAME_BYTES]);
typedef int (*g7231py_decode_call)(g7231_decoder *dec, const uint8_t *frame, size_t len, int lost,
                                   int16_t pcm[G7231_FRAME_SAMPLES]);

/* Counts the whole frames at the start of data (in, length bytes), each as
 * long as frame_bytes gives for its first byte.
 * taken: out, the bytes those frames take. Returns the number of frames. */
size_t g7231py_whole_frames(g7231py_frame_bytes_call frame_bytes, const uint8_t *data, size_t length, size_t *taken);

/* Encodes frames frames of 240 samples.
 * pcm: in, frames * 240 samples; coded: out, frames * 24 bytes, frame i's coded
 * bytes first in row i; lengths: out, frames coded lengths.
 * Returns 0, or the first negative result of encode. */
int g7231py_encode_frames(g7231py_encode_call encode, g7231_encoder *enc, const int16_t *pcm, size_t frames,
                          uint8_t *coded, int *lengths);

/* Decodes frames frames into 240 samples each.
 * data: in, length bytes of coded frames one after the other (NULL when every
 * frame is lost); lost: in, frames flags, nonzero for a frame that never
 * arrived, which takes no bytes (NULL: none is lost); pcm: out, frames * 240.
 * Returns the number of bytes taken, or the first negative result of decode. */
long g7231py_decode_frames(g7231py_decode_call decode, g7231_decoder *dec, const uint8_t *data, size_t length,
                           const uint8_t *lost, size_t frames, int16_t *pcm);

/* Encodes each frame and decodes it at once, frames frames of 240 samples.
 * pcm: in, frames * 240 samples; lost: in, frames flags, nonzero for a frame
 * decoded as lost; out: out, frames * 240 samples.
 * Returns 0, or the first negative result of encode or decode. */
int g7231py_roundtrip_frames(g7231py_encode_call encode, g7231py_decode_call decode, g7231_encoder *enc,
                             g7231_decoder *dec, const int16_t *pcm, const uint8_t *lost, size_t frames, int16_t *out);

#endif /* G7231_PYTHON_FRAME_LOOPS_H */
