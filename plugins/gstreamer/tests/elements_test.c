/* g7231enc and g7231dec through GstHarness: their bytes and samples against the
 * command line's and the C interface's, the two kinds of missing time, damaged
 * buffers, table files and refused caps. */
#include <g7231/g7231.h>
#include <glib/gstdio.h>
#include <gst/check/gstcheck.h>
#include <string.h>

#include "harness_support.h"

#define SAMPLE_PATH G7231_SOURCE_DIR "/samples/speech.pcm"
#define TABLE_PATH G7231_SOURCE_DIR "/tests/tables/import/taming_and_sharpening.tbl"
#define UNTRANSMITTED_BYTES 1

static gchar *scratch_dir;

static GBytes *read_file(const gchar *path) {
  gchar *contents;
  gsize size;
  GError *error = NULL;
  if (!g_file_get_contents(path, &contents, &size, &error)) g_error("%s", error->message);
  return g_bytes_new_take(contents, size);
}

/* Runs the command line with options (in, NULL-terminated) on input, returning its output file. */
static GBytes *run_cli(const gchar *input, const gchar *const *options) {
  gchar *output = g_build_filename(scratch_dir, "cli.out", NULL);
  GPtrArray *argv = g_ptr_array_new();
  gint status = 0;
  GError *error = NULL;
  GBytes *result;
  g_ptr_array_add(argv, (gpointer)G7231_BINARY);
  for (; *options != NULL; ++options) g_ptr_array_add(argv, (gpointer)*options);
  g_ptr_array_add(argv, (gpointer)input);
  g_ptr_array_add(argv, output);
  g_ptr_array_add(argv, NULL);
  if (!g_spawn_sync(NULL, (gchar **)argv->pdata, NULL, G_SPAWN_STDOUT_TO_DEV_NULL, NULL, NULL, NULL, NULL, &status,
                    &error) ||
      !g_spawn_check_wait_status(status, &error))
    g_error("g7231: %s", error->message);
  result = read_file(output);
  g_ptr_array_free(argv, TRUE);
  g_free(output);
  return result;
}

static gchar *scratch_file(const gchar *name, GBytes *contents) {
  gchar *path = g_build_filename(scratch_dir, name, NULL);
  fail_unless(g_file_set_contents(path, g_bytes_get_data(contents, NULL), (gssize)g_bytes_get_size(contents), NULL));
  return path;
}

/* Lengths of the frames of a coded stream (in), in order. */
static GArray *frame_lengths(GBytes *stream) {
  gsize size, offset = 0;
  const guint8 *data = g_bytes_get_data(stream, &size);
  GArray *lengths = g_array_new(FALSE, FALSE, sizeof(gint));
  while (offset < size) {
    gint length = g7231_frame_bytes(data[offset]);
    g_array_append_val(lengths, length);
    offset += (gsize)length;
  }
  return lengths;
}

static void assert_same_bytes(const guint8 *got, gsize got_size, const guint8 *want, gsize want_size) {
  gsize i = 0;
  while (i < got_size && i < want_size && got[i] == want[i]) ++i;
  fail_unless(got_size == want_size && i == want_size,
              "bytes differ at %" G_GSIZE_FORMAT " (got %" G_GSIZE_FORMAT ", want %" G_GSIZE_FORMAT ")", i, got_size,
              want_size);
}

/* Pushes the sample's PCM to an encoder harness in chunks of chunk bytes
 * stamped as a raw file parser stamps them, up to byte end (in). */
static void push_pcm(GstHarness *h, GBytes *pcm, gsize start, gsize end, gsize chunk) {
  const guint8 *data = g_bytes_get_data(pcm, NULL);
  gsize offset;
  for (offset = start; offset < end; offset += chunk) {
    gsize size = MIN(chunk, end - offset);
    GstClockTime pts = gst_util_uint64_scale(offset / 2, GST_SECOND, 8000);
    fail_unless_equals_int(gst_harness_push(h, buffer_with(data + offset, size, pts)), GST_FLOW_OK);
  }
}

/* ---- g7231enc ---- */

/* Every buffer pushed so far, in order. */
static GPtrArray *pull_all(GstHarness *h) {
  GPtrArray *buffers = g_ptr_array_new_with_free_func((GDestroyNotify)gst_buffer_unref);
  GstBuffer *buffer;
  while ((buffer = gst_harness_try_pull(h)) != NULL) g_ptr_array_add(buffers, buffer);
  return buffers;
}

/* Both rates, with and without silence compression: the pushed frames are the
 * command line's without the untransmitted ones, one per buffer, at exact
 * timestamps, DISCONT exactly on the first frame after a left-out stretch. */
GST_START_TEST(encoder_matches_the_command_line) {
  static const struct {
    const gchar *rate;
    gboolean vad;
    const gchar *options[4];
  } cases[] = {
      {"6.3", FALSE, {"-e", "-rate63", NULL}},
      {"6.3", TRUE, {"-e", "-rate63", "-vad", NULL}},
      {"5.3", FALSE, {"-e", "-rate53", NULL}},
      {"5.3", TRUE, {"-e", "-rate53", "-vad", NULL}},
  };
  GBytes *pcm = read_file(SAMPLE_PATH);
  guint c;
  for (c = 0; c < G_N_ELEMENTS(cases); ++c) {
    GBytes *expected = run_cli(SAMPLE_PATH, cases[c].options);
    const guint8 *coded = g_bytes_get_data(expected, NULL);
    GArray *lengths = frame_lengths(expected);
    GstBus *bus;
    GstHarness *h = harness_for(TEST_RAW_CAPS, &bus, "g7231enc", "rate", cases[c].rate, "vad",
                                cases[c].vad ? "true" : "false", NULL);
    GPtrArray *buffers;
    guint frame, pulled = 0;
    gsize offset = 0;
    gboolean after_gap = TRUE;
    push_pcm(h, pcm, 0, g_bytes_get_size(pcm), 1000);
    gst_harness_push_event(h, gst_event_new_eos());
    buffers = pull_all(h);
    for (frame = 0; frame < lengths->len; ++frame) {
      gint length = g_array_index(lengths, gint, frame);
      GstBuffer *buffer;
      GstMapInfo map;
      if (length == UNTRANSMITTED_BYTES) {
        after_gap = TRUE;
        offset += UNTRANSMITTED_BYTES;
        continue;
      }
      fail_unless(pulled < buffers->len, "case %u: no buffer for frame %u", c, frame);
      buffer = g_ptr_array_index(buffers, pulled++);
      gst_buffer_map(buffer, &map, GST_MAP_READ);
      assert_same_bytes(map.data, map.size, coded + offset, (gsize)length);
      gst_buffer_unmap(buffer, &map);
      fail_unless_equals_uint64(GST_BUFFER_PTS(buffer), frame * TEST_FRAME_NS);
      fail_unless_equals_uint64(GST_BUFFER_DURATION(buffer), TEST_FRAME_NS);
      fail_unless(GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) == after_gap,
                  "case %u: DISCONT wrong on frame %u", c, frame);
      after_gap = FALSE;
      offset += (gsize)length;
    }
    fail_unless_equals_int(buffers->len, pulled);
    g_ptr_array_unref(buffers);
    g_array_free(lengths, TRUE);
    g_bytes_unref(expected);
    gst_harness_teardown(h);
    gst_object_unref(bus);
  }
  g_bytes_unref(pcm);
}
GST_END_TEST;

/* The C interface's frames of the first frames (in) of pcm, untransmitted ones
 * left out: silence compression on, 6.3 kbit/s and from frame switch_at (in)
 * on 5.3 kbit/s, coded with tables (in, NULL: the built-in set) and the
 * high-pass filter on or off (highpass: in). */
static GByteArray *interface_stream(GBytes *pcm, guint frames, guint switch_at, const g7231_tables *tables,
                                    gboolean highpass) {
  const guint8 *data = g_bytes_get_data(pcm, NULL);
  g7231_encoder *enc = g7231_encoder_create_with_tables(G7231_RATE_63, 1, tables);
  GByteArray *stream = g_byte_array_new();
  guint frame, i;
  g7231_encoder_set_highpass(enc, highpass ? 1 : 0);
  for (frame = 0; frame < frames; ++frame) {
    int16_t samples[TEST_FRAME_SAMPLES];
    uint8_t coded[G7231_MAX_FRAME_BYTES];
    gint length;
    for (i = 0; i < TEST_FRAME_SAMPLES; ++i)
      samples[i] = (int16_t)GST_READ_UINT16_LE(data + frame * TEST_FRAME_PCM_BYTES + 2 * i);
    if (frame == switch_at) g7231_encoder_set_rate(enc, G7231_RATE_53);
    length = g7231_encode(enc, samples, coded);
    if (length != UNTRANSMITTED_BYTES) g_byte_array_append(stream, coded, (guint)length);
  }
  g7231_encoder_destroy(enc);
  return stream;
}

/* The rate set while playing applies from the next frame on; a table file
 * codes as the C interface codes with the same set. */
GST_START_TEST(encoder_follows_rate_changes_and_tables) {
  GBytes *pcm = read_file(SAMPLE_PATH);
  guint frames = (guint)(g_bytes_get_size(pcm) / TEST_FRAME_PCM_BYTES), switch_at = 100;
  g7231_tables *tables = g7231_tables_load(TABLE_PATH, NULL, 0);
  guint with_tables;
  fail_unless(tables != NULL);
  for (with_tables = 0; with_tables < 2; ++with_tables) {
    GByteArray *expected = interface_stream(pcm, frames, switch_at, with_tables ? tables : NULL, TRUE);
    GByteArray *got = g_byte_array_new();
    GstBus *bus;
    GstHarness *h =
        harness_for(TEST_RAW_CAPS, &bus, "g7231enc", "vad", "true", "tables", with_tables ? TABLE_PATH : "", NULL);
    push_pcm(h, pcm, 0, switch_at * TEST_FRAME_PCM_BYTES, TEST_FRAME_PCM_BYTES);
    gst_util_set_object_arg(G_OBJECT(h->element), "rate", "5.3");
    push_pcm(h, pcm, switch_at * TEST_FRAME_PCM_BYTES, frames * TEST_FRAME_PCM_BYTES, 334);
    gst_harness_push_event(h, gst_event_new_eos());
    harness_take_bytes(h, got);
    assert_same_bytes(got->data, got->len, expected->data, expected->len);
    g_byte_array_unref(got);
    g_byte_array_unref(expected);
    gst_harness_teardown(h);
    gst_object_unref(bus);
  }
  g7231_tables_free(tables);
  g_bytes_unref(pcm);
}
GST_END_TEST;

/* ---- both elements: table files and caps ---- */

/* A faulty table file stops either element at start with the loader's message. */
GST_START_TEST(faulty_table_file_is_an_element_error) {
  static const gchar *const factories[] = {"g7231enc", "g7231dec"};
  static const gchar faulty_text[] = "table lsp_cb_band0 double 3\n1 2\n";
  GBytes *faulty = g_bytes_new_static(faulty_text, sizeof faulty_text - 1);
  gchar *path = scratch_file("faulty.tbl", faulty);
  gchar loader_message[512];
  guint f;
  fail_unless(g7231_tables_load(path, loader_message, sizeof loader_message) == NULL);
  for (f = 0; f < G_N_ELEMENTS(factories); ++f) {
    GstElement *element = gst_element_factory_make(factories[f], NULL);
    GstBus *bus = gst_bus_new();
    GstMessage *message;
    GError *error = NULL;
    gst_element_set_bus(element, bus);
    g_object_set(element, "tables", path, NULL);
    fail_unless_equals_int(gst_element_set_state(element, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    fail_unless(message != NULL, "%s posted no error", factories[f]);
    gst_message_parse_error(message, &error, NULL);
    fail_unless_equals_string(error->message, loader_message);
    g_error_free(error);
    gst_message_unref(message);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    gst_object_unref(bus);
  }
  g_free(path);
  g_bytes_unref(faulty);
}
GST_END_TEST;

/* Caps other than the sink template's are refused at negotiation. */
GST_START_TEST(other_caps_are_refused) {
  static const struct {
    const gchar *factory, *caps;
  } cases[] = {
      {"g7231enc", "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)16000, channels=(int)1"},
      {"g7231enc", "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)8000, channels=(int)2"},
      {"g7231enc", "audio/x-raw, format=(string)F32LE, layout=(string)interleaved, rate=(int)8000, channels=(int)1"},
      {"g7231dec", "audio/G723, channels=(int)2, rate=(int)8000"},
      {"g7231dec", "audio/x-alaw, channels=(int)1, rate=(int)8000"},
  };
  static const guint8 bytes[TEST_FRAME_PCM_BYTES];
  guint c;
  for (c = 0; c < G_N_ELEMENTS(cases); ++c) {
    GstBus *bus;
    GstHarness *h = harness_for(cases[c].caps, &bus, cases[c].factory, NULL);
    fail_unless_equals_int(gst_harness_push(h, buffer_with(bytes, sizeof bytes, 0)), GST_FLOW_NOT_NEGOTIATED);
    gst_harness_teardown(h);
    gst_object_unref(bus);
  }
}
GST_END_TEST;

/* ---- g7231dec ---- */

/* Decodes a stream with the C interface, its postfilter on or off (postfilter:
 * in); lost (in, one per frame, may be NULL) marks the frames that never arrived. Returns the samples as little-endian
 * bytes. */
static GByteArray *interface_samples(const guint8 *stream, gsize size, const gboolean *lost, gboolean postfilter) {
  g7231_decoder *dec = g7231_decoder_create();
  GByteArray *samples = g_byte_array_new();
  gsize offset = 0;
  guint frame = 0, i;
  g7231_decoder_set_postfilter(dec, postfilter ? 1 : 0);
  while (offset < size) {
    int16_t pcm[TEST_FRAME_SAMPLES];
    guint8 bytes[TEST_FRAME_PCM_BYTES];
    gboolean missing = lost != NULL && lost[frame];
    fail_unless(g7231_decode(dec, missing ? NULL : stream + offset, size - offset, missing, pcm) >= 0);
    offset += (gsize)g7231_frame_bytes(stream[offset]);
    for (i = 0; i < TEST_FRAME_SAMPLES; ++i) GST_WRITE_UINT16_LE(bytes + 2 * i, (guint16)pcm[i]);
    g_byte_array_append(samples, bytes, sizeof bytes);
    ++frame;
  }
  g7231_decoder_destroy(dec);
  return samples;
}

/* The sample coded with silence compression at 6.3, then at 5.3 kbit/s, then
 * without it at 5.3: every frame kind and both rates in one stream. */
static GBytes *mixed_stream(void) {
  static const gchar *const parts[][4] = {
      {"-e", "-rate63", "-vad", NULL}, {"-e", "-rate53", "-vad", NULL}, {"-e", "-rate53", NULL, NULL}};
  GByteArray *stream = g_byte_array_new();
  guint p;
  for (p = 0; p < G_N_ELEMENTS(parts); ++p) {
    GBytes *part = run_cli(SAMPLE_PATH, parts[p]);
    g_byte_array_append(stream, g_bytes_get_data(part, NULL), (guint)g_bytes_get_size(part));
    g_bytes_unref(part);
  }
  return g_byte_array_free_to_bytes(stream);
}

/* Checks that the buffers (in) follow one another from 0 without a hole or an overlap. */
static void assert_contiguous(GPtrArray *buffers) {
  GstClockTime next = 0;
  guint i;
  for (i = 0; i < buffers->len; ++i) {
    GstBuffer *buffer = g_ptr_array_index(buffers, i);
    fail_unless_equals_uint64(GST_BUFFER_PTS(buffer), next);
    next += gst_util_uint64_scale(gst_buffer_get_size(buffer) / 2, GST_SECOND, 8000);
  }
}

static GByteArray *concatenated(GPtrArray *buffers) {
  GByteArray *bytes = g_byte_array_new();
  guint i;
  for (i = 0; i < buffers->len; ++i) {
    GstMapInfo map;
    gst_buffer_map(g_ptr_array_index(buffers, i), &map, GST_MAP_READ);
    g_byte_array_append(bytes, map.data, (guint)map.size);
    gst_buffer_unmap(g_ptr_array_index(buffers, i), &map);
  }
  return bytes;
}

/* Ends the stream of a decoder harness (in; torn down here, with its bus) and
 * checks that its samples are want (in, want_size bytes), at contiguous
 * timestamps, with no warning. Returns the buffers it pushed. */
static GPtrArray *finish_decoding(GstHarness *h, GstBus *bus, const guint8 *want, gsize want_size) {
  GPtrArray *buffers;
  GByteArray *got;
  gst_harness_push_event(h, gst_event_new_eos());
  buffers = pull_all(h);
  got = concatenated(buffers);
  assert_same_bytes(got->data, got->len, want, want_size);
  assert_contiguous(buffers);
  fail_unless(gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING) == NULL);
  g_byte_array_unref(got);
  gst_harness_teardown(h);
  gst_object_unref(bus);
  return buffers;
}

/* Frames of every kind and rate, one to four per timestamped buffer (as RTP
 * packets bundle them), or an untimestamped byte stream cut anywhere (a file):
 * the samples are the command line's, at contiguous timestamps. */
GST_START_TEST(decoder_matches_the_command_line) {
  static const gchar *const decode[] = {"-d", NULL};
  GBytes *stream = mixed_stream();
  gchar *stream_path = scratch_file("mixed.bit", stream);
  GBytes *expected = run_cli(stream_path, decode);
  gsize size;
  const guint8 *data = g_bytes_get_data(stream, &size);
  guint timestamped;
  for (timestamped = 0; timestamped < 2; ++timestamped) {
    GstBus *bus;
    GstHarness *h = harness_for(TEST_CODED_CAPS, &bus, "g7231dec", NULL);
    gsize offset = 0;
    guint frame = 0, bundle = 0;
    while (offset < size) {
      gsize start = offset;
      GstClockTime pts = GST_CLOCK_TIME_NONE;
      if (timestamped) {
        guint frames = 1 + bundle++ % 4, i;
        pts = frame * TEST_FRAME_NS;
        for (i = 0; i < frames && offset < size; ++i, ++frame) offset += (gsize)g7231_frame_bytes(data[offset]);
      } else {
        offset = MIN(size, offset + 7);
      }
      fail_unless_equals_int(gst_harness_push(h, buffer_with(data + start, offset - start, pts)), GST_FLOW_OK);
    }
    g_ptr_array_unref(finish_decoding(h, bus, g_bytes_get_data(expected, NULL), g_bytes_get_size(expected)));
  }
  g_bytes_unref(expected);
  g_free(stream_path);
  g_bytes_unref(stream);
}
GST_END_TEST;

/* One buffer far longer than an output buffer is allowed to be (5 times the
 * mixed stream, over 5000 frames; a file read with a large blocksize): the
 * samples come out in buffers of at most 2000 frames, the same as the C
 * interface's. Untimestamped, its last frame is cut off and completed by a
 * second buffer. */
GST_START_TEST(decoder_cuts_a_large_buffer_into_pieces) {
  enum { COPIES = 5, PIECE_FRAMES = 2000, CUT = 5 };
  GBytes *part = mixed_stream();
  GByteArray *stream = g_byte_array_new();
  GByteArray *expected;
  guint copy, timestamped;
  for (copy = 0; copy < COPIES; ++copy)
    g_byte_array_append(stream, g_bytes_get_data(part, NULL), (guint)g_bytes_get_size(part));
  expected = interface_samples(stream->data, stream->len, NULL, TRUE);
  for (timestamped = 0; timestamped < 2; ++timestamped) {
    GstBus *bus;
    GstHarness *h = harness_for(TEST_CODED_CAPS, &bus, "g7231dec", NULL);
    const gsize pushed = timestamped ? stream->len : stream->len - CUT;
    GPtrArray *buffers;
    guint i;
    fail_unless_equals_int(
        gst_harness_push(h, buffer_with(stream->data, pushed, timestamped ? 0 : GST_CLOCK_TIME_NONE)), GST_FLOW_OK);
    if (!timestamped)
      fail_unless_equals_int(gst_harness_push(h, buffer_with(stream->data + pushed, CUT, GST_CLOCK_TIME_NONE)),
                             GST_FLOW_OK);
    buffers = finish_decoding(h, bus, expected->data, expected->len);
    fail_unless(buffers->len >= expected->len / (PIECE_FRAMES * TEST_FRAME_PCM_BYTES) + 1);
    for (i = 0; i < buffers->len; ++i)
      fail_unless(gst_buffer_get_size(g_ptr_array_index(buffers, i)) <= PIECE_FRAMES * TEST_FRAME_PCM_BYTES);
    g_ptr_array_unref(buffers);
  }
  g_byte_array_unref(expected);
  g_byte_array_unref(stream);
  g_bytes_unref(part);
}
GST_END_TEST;

/* Silence-compressed frames pushed as g7231enc pushes them (the untransmitted
 * ones left out, each at its timestamp), with a gap event over three frames: the
 * gap is concealed as the C interface does with lost, and the holes in the
 * timestamps decode as the untransmitted frames would. Frames after the last
 * one pushed are never known to the receiver. */
GST_START_TEST(decoder_tells_lost_packets_from_left_out_frames) {
  static const gchar *const encode_vad[] = {"-e", "-vad", NULL};
  GBytes *stream = run_cli(SAMPLE_PATH, encode_vad);
  GArray *lengths = frame_lengths(stream);
  gboolean *lost = g_new0(gboolean, lengths->len);
  const guint8 *data = g_bytes_get_data(stream, NULL);
  GstBus *bus;
  GstHarness *h = harness_for(TEST_CODED_CAPS, &bus, "g7231dec", NULL);
  GPtrArray *buffers;
  GByteArray *got, *expected, *unconcealed;
  guint frame, last_pushed = 0, gap_at = 20, gap_frames = 3, left_out = 0;
  gsize offset = 0;
  for (frame = 0; frame < lengths->len; ++frame) {
    gint length = g_array_index(lengths, gint, frame);
    if (frame == gap_at)
      gst_harness_push_event(h, gst_event_new_gap(frame * TEST_FRAME_NS, gap_frames * TEST_FRAME_NS));
    if (frame >= gap_at && frame < gap_at + gap_frames) {
      fail_unless(length != UNTRANSMITTED_BYTES); /* the gap falls in speech */
      lost[frame] = TRUE;
    } else if (length == UNTRANSMITTED_BYTES) {
      ++left_out;
    } else {
      fail_unless_equals_int(gst_harness_push(h, buffer_with(data + offset, (gsize)length, frame * TEST_FRAME_NS)),
                             GST_FLOW_OK);
      last_pushed = frame;
    }
    offset += (gsize)length;
  }
  fail_unless(left_out > 0);
  gst_harness_push_event(h, gst_event_new_eos());
  buffers = pull_all(h);
  got = concatenated(buffers);
  expected = interface_samples(data, g_bytes_get_size(stream), lost, TRUE);
  unconcealed = interface_samples(data, g_bytes_get_size(stream), NULL, TRUE);
  fail_unless(memcmp(expected->data + gap_at * TEST_FRAME_PCM_BYTES, unconcealed->data + gap_at * TEST_FRAME_PCM_BYTES,
                     TEST_FRAME_PCM_BYTES) != 0);
  assert_same_bytes(got->data, got->len, expected->data, (last_pushed + 1) * TEST_FRAME_PCM_BYTES);
  assert_contiguous(buffers);
  g_byte_array_unref(got);
  g_byte_array_unref(expected);
  g_byte_array_unref(unconcealed);
  g_ptr_array_unref(buffers);
  g_free(lost);
  g_array_free(lengths, TRUE);
  g_bytes_unref(stream);
  gst_harness_teardown(h);
  gst_object_unref(bus);
}
GST_END_TEST;

/* A packet whose last frame is cut off: its whole frames are decoded, the rest
 * is dropped with a warning, the time of the cut frame is concealed as lost
 * when the next packet comes, and decoding goes on. */
GST_START_TEST(decoder_drops_a_truncated_frame_and_goes_on) {
  static const gchar *const encode[] = {"-e", NULL};
  GBytes *stream = run_cli(SAMPLE_PATH, encode);
  const guint8 *data = g_bytes_get_data(stream, NULL);
  const gsize frame_bytes = 24, cut_bytes = 5;
  const gboolean lost[5] = {FALSE, FALSE, TRUE, FALSE, FALSE};
  GByteArray *expected = interface_samples(data, G_N_ELEMENTS(lost) * frame_bytes, lost, TRUE),
             *got = g_byte_array_new();
  GstBus *bus;
  GstHarness *h = harness_for(TEST_CODED_CAPS, &bus, "g7231dec", NULL);
  GstMessage *warning;
  fail_unless_equals_int(gst_harness_push(h, buffer_with(data, 2 * frame_bytes + cut_bytes, 0)), GST_FLOW_OK);
  harness_take_bytes(h, got);
  fail_unless_equals_int(got->len, 2 * TEST_FRAME_PCM_BYTES);
  warning = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
  fail_unless(warning != NULL);
  gst_message_unref(warning);
  fail_unless_equals_int(gst_harness_push(h, buffer_with(data + 3 * frame_bytes, 2 * frame_bytes, 3 * TEST_FRAME_NS)),
                         GST_FLOW_OK);
  gst_harness_push_event(h, gst_event_new_eos());
  harness_take_bytes(h, got);
  assert_same_bytes(got->data, got->len, expected->data, expected->len);
  g_byte_array_unref(got);
  g_byte_array_unref(expected);
  g_bytes_unref(stream);
  gst_harness_teardown(h);
  gst_object_unref(bus);
}
GST_END_TEST;

/* A flush, as after a seek: the stream starts over at 0. */
static void flush(GstHarness *h) {
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  fail_unless(gst_harness_push_event(h, gst_event_new_flush_start()));
  fail_unless(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
  fail_unless(gst_harness_push_event(h, gst_event_new_segment(&segment)));
}

/* After a flush either element codes as a new one; highpass=false and
 * postfilter=false code as the C interface's switches do. */
GST_START_TEST(flush_starts_over_and_switches_apply) {
  static const gchar *const encode[] = {"-e", NULL};
  GBytes *pcm = read_file(SAMPLE_PATH), *stream = run_cli(SAMPLE_PATH, encode);
  guint frames = (guint)(g_bytes_get_size(pcm) / TEST_FRAME_PCM_BYTES), first_part = 50, frame;
  const guint8 *coded = g_bytes_get_data(stream, NULL);
  GByteArray *expected_coded = interface_stream(pcm, frames, frames, NULL, FALSE);
  GByteArray *expected_pcm = interface_samples(coded, g_bytes_get_size(stream), NULL, FALSE);
  GByteArray *got = g_byte_array_new();
  GstBus *enc_bus, *dec_bus;
  GstHarness *enc = harness_for(TEST_RAW_CAPS, &enc_bus, "g7231enc", "vad", "true", "highpass", "false", NULL);
  GstHarness *dec = harness_for(TEST_CODED_CAPS, &dec_bus, "g7231dec", "postfilter", "false", NULL);

  push_pcm(enc, pcm, 0, first_part * TEST_FRAME_PCM_BYTES, TEST_FRAME_PCM_BYTES);
  harness_take_bytes(enc, got);
  flush(enc);
  g_byte_array_set_size(got, 0);
  push_pcm(enc, pcm, 0, frames * TEST_FRAME_PCM_BYTES, 1000);
  gst_harness_push_event(enc, gst_event_new_eos());
  harness_take_bytes(enc, got);
  assert_same_bytes(got->data, got->len, expected_coded->data, expected_coded->len);

  for (frame = 0; frame < first_part; ++frame)
    gst_harness_push(dec, buffer_with(coded + 24 * frame, 24, frame * TEST_FRAME_NS));
  harness_take_bytes(dec, got);
  flush(dec);
  g_byte_array_set_size(got, 0);
  for (frame = 0; frame < frames; ++frame)
    gst_harness_push(dec, buffer_with(coded + 24 * frame, 24, frame * TEST_FRAME_NS));
  gst_harness_push_event(dec, gst_event_new_eos());
  harness_take_bytes(dec, got);
  assert_same_bytes(got->data, got->len, expected_pcm->data, expected_pcm->len);

  g_byte_array_unref(got);
  g_byte_array_unref(expected_coded);
  g_byte_array_unref(expected_pcm);
  g_bytes_unref(stream);
  g_bytes_unref(pcm);
  gst_harness_teardown(enc);
  gst_harness_teardown(dec);
  gst_object_unref(enc_bus);
  gst_object_unref(dec_bus);
}
GST_END_TEST;

static Suite *g7231_elements_suite(void) {
  Suite *suite = suite_create("g7231 elements");
  TCase *tc = tcase_create("elements");
  suite_add_tcase(suite, tc);
  tcase_set_timeout(tc, 120);
  tcase_add_test(tc, encoder_matches_the_command_line);
  tcase_add_test(tc, encoder_follows_rate_changes_and_tables);
  tcase_add_test(tc, faulty_table_file_is_an_element_error);
  tcase_add_test(tc, other_caps_are_refused);
  tcase_add_test(tc, decoder_matches_the_command_line);
  tcase_add_test(tc, decoder_cuts_a_large_buffer_into_pieces);
  tcase_add_test(tc, decoder_tells_lost_packets_from_left_out_frames);
  tcase_add_test(tc, decoder_drops_a_truncated_frame_and_goes_on);
  tcase_add_test(tc, flush_starts_over_and_switches_apply);
  return suite;
}

int main(int argc, char **argv) {
  Suite *suite;
  int failures;
  gst_check_init(&argc, &argv);
  scratch_dir = g_dir_make_tmp("g7231-gst-XXXXXX", NULL);
  suite = g7231_elements_suite();
  failures = gst_check_run_suite(suite, "g7231_elements", __FILE__);
  if (scratch_dir != NULL) {
    GDir *dir = g_dir_open(scratch_dir, 0, NULL);
    const gchar *name;
    while (dir != NULL && (name = g_dir_read_name(dir)) != NULL) {
      gchar *path = g_build_filename(scratch_dir, name, NULL);
      g_remove(path);
      g_free(path);
    }
    if (dir != NULL) g_dir_close(dir);
    g_rmdir(scratch_dir);
  }
  return failures;
}
