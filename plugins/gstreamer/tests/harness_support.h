/* Shared by the element tests and the decoder fuzz run: harnesses for the two
 * elements and the collection of what they push. */
#ifndef G7231_GST_HARNESS_SUPPORT_H
#define G7231_GST_HARNESS_SUPPORT_H

#include <gst/check/gstharness.h>

#define TEST_FRAME_SAMPLES 240
#define TEST_FRAME_PCM_BYTES (2 * TEST_FRAME_SAMPLES)
#define TEST_FRAME_NS (30 * GST_MSECOND)
#define TEST_CODED_CAPS "audio/G723, channels=(int)1, rate=(int)8000"
#define TEST_RAW_CAPS "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)8000, channels=(int)1"

/* A harness around a new, started element of factory (in), its properties set
 * from the NULL-terminated name and value pairs that follow (in, values as
 * gst-launch-1.0 takes them), its source pad offering caps (in), with a bus of
 * its own for the element's messages (bus: out, unref it). */
GstHarness *harness_for(const char *caps, GstBus **bus, const char *factory, ...) G_GNUC_NULL_TERMINATED;

/* Pulls every buffer the element has pushed so far and appends their bytes to
 * bytes (in/out). Returns the number of buffers. */
guint harness_take_bytes(GstHarness *h, GByteArray *bytes);

/* A buffer holding size bytes (in) of data, stamped with pts (NONE: none). */
GstBuffer *buffer_with(const guint8 *data, gsize size, GstClockTime pts);

#endif
