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

typedef int (*g7231py_encode_call)(g7231_encoder *enc, const int16_t pcm[G7231_FRAME_SAMPLES],
                                   uint8_t out[G7231_MAX_FRAME_BYTES]);
typedef int (*g7231py_decode_call)(g7231_decoder *dec, const uint8_t *frame, size_t len, int lost,
                                   int16_t pcm[G7231_FRAME_SAMPLES]);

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
