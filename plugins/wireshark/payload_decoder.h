/* Decoding of G.723.1 RTP payloads for the Wireshark codec plugin.
 *
 * A payload is a sequence of coded frames of 24, 20, 4 or 1 bytes, each decoded
 * to 240 samples (30 ms at 8 kHz). A truncated last frame is dropped; no byte
 * past the payload is read. These functions use no Wireshark header, so the
 * tests build them with any instrumentation. */
#ifndef G7231_WIRESHARK_PAYLOAD_DECODER_H
#define G7231_WIRESHARK_PAYLOAD_DECODER_H

#include <stddef.h>

typedef struct g7231ws_stream g7231ws_stream;

/* A decoder for one RTP stream.
 * tables_path: in, a table text file to decode with, or NULL or "" for the
 * library's built-in tables.
 * message: out, message_size bytes, always terminated when message_size > 0:
 * the loader's message when the file is faulty, else empty.
 * A faulty file gives a stream that decodes every frame to silence, so that a
 * wrong file is not mistaken for the codec's sound. NULL when memory runs out. */
g7231ws_stream *g7231ws_stream_open(const char *tables_path, char *message, size_t message_size);

/* Frees the stream and its tables; NULL is fine. */
void g7231ws_stream_close(g7231ws_stream *stream);

/* Wireshark's codec decode call.
 * context: in/out, a g7231ws_stream, or NULL (decodes nothing).
 * payload: in, payload_size bytes (may be NULL when payload_size is 0).
 * samples: out, *samples_size bytes of 16-bit host-order samples.
 * samples_size: in/out, the room in samples in bytes; set to the bytes decoded.
 * With samples or samples_size NULL it only returns the bytes the payload's
 * whole frames decode to, and changes no state. Otherwise it decodes the whole
 * frames that fit and returns the bytes written. */
size_t g7231ws_decode(void *context, const void *payload, size_t payload_size, void *samples, size_t *samples_size);

#endif /* G7231_WIRESHARK_PAYLOAD_DECODER_H */
