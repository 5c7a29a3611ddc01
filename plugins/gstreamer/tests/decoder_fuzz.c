/* Random bytes, timestamps, gap events, DISCONT flags and flushes into g7231dec
 * through GstHarness, from a fixed seed: every input must decode to whole frames
 * or be dropped with a warning, without a crash or a leak.
 *
 *   gst_decoder_fuzz SEED COUNT */
#include <stdio.h>
#include <stdlib.h>

#include "harness_support.h"

#define MAX_BUFFER_BYTES 80

/* Bytes of a random buffer: noise of random length, so frames of any kinds,
 * the last one cut anywhere. */
static gsize random_bytes(GRand *rand, guint8 *data) {
  gsize size = (gsize)g_rand_int_range(rand, 0, MAX_BUFFER_BYTES + 1), i;
  for (i = 0; i < size; ++i) data[i] = (guint8)g_rand_int_range(rand, 0, 256);
  return size;
}

/* A random next timestamp after pts: in order, jumping ahead or back, or none. */
static GstClockTime random_pts(GRand *rand, GstClockTime pts) {
  switch (g_rand_int_range(rand, 0, 8)) {
    case 0:
      return GST_CLOCK_TIME_NONE;
    case 1:
      return pts + (GstClockTime)g_rand_int_range(rand, 0, 200) * TEST_FRAME_NS;
    case 2:
      return pts > TEST_FRAME_NS ? pts - TEST_FRAME_NS : 0;
    case 3:
      return pts + (GstClockTime)g_rand_int_range(rand, 0, 1000) * GST_SECOND;
    default:
      return pts + TEST_FRAME_NS;
  }
}

int main(int argc, char **argv) {
  guint32 seed;
  long count, i;
  GRand *rand;
  GstBus *bus;
  GstHarness *h;
  GstClockTime pts = 0;
  guint64 samples = 0;
  guint8 data[MAX_BUFFER_BYTES];
  GByteArray *out = g_byte_array_new();
  GstSegment segment;

  if (argc != 3) {
    fprintf(stderr, "usage: %s SEED COUNT\n", argv[0]);
    return 2;
  }
  seed = (guint32)strtoul(argv[1], NULL, 10);
  count = strtol(argv[2], NULL, 10);
  gst_init(&argc, &argv);
  rand = g_rand_new_with_seed(seed);
  gst_segment_init(&segment, GST_FORMAT_TIME);
  h = harness_for(TEST_CODED_CAPS, &bus, "g7231dec", NULL);
  for (i = 0; i < count; ++i) {
    gint action = g_rand_int_range(rand, 0, 40);
    pts = random_pts(rand, GST_CLOCK_TIME_IS_VALID(pts) ? pts : 0);
    if (action == 0) {
      gst_harness_push_event(h, gst_event_new_gap(GST_CLOCK_TIME_IS_VALID(pts) ? pts : 0,
                                                  (GstClockTime)g_rand_int_range(rand, 0, 10) * TEST_FRAME_NS));
    } else if (action == 1) {
      gst_harness_push_event(h, gst_event_new_flush_start());
      gst_harness_push_event(h, gst_event_new_flush_stop(FALSE));
      gst_harness_push_event(h, gst_event_new_segment(&segment));
    } else {
      gsize size = random_bytes(rand, data);
      GstBuffer *buffer = buffer_with(data, size, pts);
      GstFlowReturn flow;
      if (action == 2) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
      flow = gst_harness_push(h, buffer);
      if (flow != GST_FLOW_OK) {
        fprintf(stderr, "push %ld: %s\n", i, gst_flow_get_name(flow));
        return 1;
      }
    }
    g_byte_array_set_size(out, 0);
    harness_take_bytes(h, out);
    if (out->len % TEST_FRAME_PCM_BYTES != 0) {
      fprintf(stderr, "push %ld: %u bytes of samples, not whole frames\n", i, out->len);
      return 1;
    }
    samples += out->len / 2;
    gst_bus_set_flushing(bus, TRUE); /* drop the warnings */
    gst_bus_set_flushing(bus, FALSE);
  }
  gst_harness_push_event(h, gst_event_new_eos());
  harness_take_bytes(h, out);
  printf("%ld inputs from seed %u: %" G_GUINT64_FORMAT " samples decoded\n", count, seed, samples);
  g_byte_array_unref(out);
  gst_harness_teardown(h);
  gst_object_unref(bus);
  g_rand_free(rand);
  return 0;
}
