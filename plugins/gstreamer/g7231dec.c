/* g7231dec: coded frames in, 8 kHz mono speech out.
 *
 * A buffer may hold several frames of any kinds (an RTP packet bundles them);
 * they are decoded in turn. Two kinds of missing time are told apart:
 *  - a gap event (packets the jitter buffer gave up on) is concealed from the
 *    past frames, one lost frame per 30 ms;
 *  - a gap in the timestamps with no loss (the sender left untransmitted
 *    frames out during a pause) is filled with untransmitted frames, so the
 *    comfort noise goes on exactly as the sender's encoder assumes; after a
 *    damaged buffer the gap is concealed as lost instead.
 * Buffers with a timestamp are packets: a truncated frame at the end is dropped
 * with a warning. Buffers without one are a byte stream (a coded file): a frame
 * cut at the end of one buffer is completed by the next. The output of a buffer
 * goes out in pieces of at most PIECE_FRAMES frames, so memory does not grow
 * with the upstream's block size. */
#include <gst/audio/gstaudiodecoder.h>
#include <string.h>

#include "gstg7231.h"

GST_DEBUG_CATEGORY_STATIC(g7231dec_debug);
#define GST_CAT_DEFAULT g7231dec_debug

#define FRAME_PCM_BYTES (G7231_FRAME_SAMPLES * sizeof(int16_t))
/* Longest stretch of missing time that is filled in; a longer jump in the
 * timestamps is taken as a new start, not as frames to make up. */
#define MAX_FILLED_FRAMES 2000
/* Most frames decoded into one output buffer: 60 s, 960 KB. */
#define PIECE_FRAMES 2000

enum { PROP_0, PROP_POSTFILTER, PROP_TABLES };

#define DEFAULT_POSTFILTER TRUE

typedef struct {
  GstAudioDecoder parent;
  /* Properties, under the object lock. */
  gboolean postfilter;
  gchar *tables_path;
  /* Streaming state, made in start and freed in stop. */
  g7231_decoder *decoder;
  g7231_tables *tables;
  GstClockTime next_pts;                 /* where the next frame should start, or NONE */
  gboolean damaged;                      /* bytes were dropped since the last whole frame */
  guint8 pending[G7231_MAX_FRAME_BYTES]; /* start of a frame cut off in a byte stream */
  gsize pending_bytes;
} GstG7231Dec;

typedef struct {
  GstAudioDecoderClass parent_class;
} GstG7231DecClass;

#define GST_TYPE_G7231_DEC (gst_g7231_dec_get_type())
#define GST_G7231_DEC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_G7231_DEC, GstG7231Dec))
GType gst_g7231_dec_get_type(void);
G_DEFINE_TYPE(GstG7231Dec, gst_g7231_dec, GST_TYPE_AUDIO_DECODER)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_G7231_CODED_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_G7231_RAW_CAPS));

static void gst_g7231_dec_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  GstG7231Dec *self = GST_G7231_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_POSTFILTER:
      self->postfilter = g_value_get_boolean(value);
      break;
    case PROP_TABLES:
      g_free(self->tables_path);
      self->tables_path = g_value_dup_string(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void gst_g7231_dec_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  GstG7231Dec *self = GST_G7231_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_POSTFILTER:
      g_value_set_boolean(value, self->postfilter);
      break;
    case PROP_TABLES:
      g_value_set_string(value, self->tables_path);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

/* Forgets where the stream was: the next buffer starts afresh. */
static void gst_g7231_dec_forget_position(GstG7231Dec *self) {
  self->next_pts = GST_CLOCK_TIME_NONE;
  self->damaged = FALSE;
  self->pending_bytes = 0;
}

static gboolean gst_g7231_dec_start(GstAudioDecoder *dec) {
  GstG7231Dec *self = GST_G7231_DEC(dec);
  gchar *path;
  gboolean loaded;
  GST_OBJECT_LOCK(self);
  path = g_strdup(self->tables_path);
  GST_OBJECT_UNLOCK(self);
  loaded = gst_g7231_load_tables(GST_ELEMENT(self), path, &self->tables);
  g_free(path);
  if (!loaded) return FALSE;
  self->decoder = g7231_decoder_create_with_tables(self->tables);
  if (self->decoder == NULL) {
    g7231_tables_free(self->tables);
    self->tables = NULL;
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("Could not make a G.723.1 decoder"), (NULL));
    return FALSE;
  }
  gst_g7231_dec_forget_position(self);
  return TRUE;
}

static gboolean gst_g7231_dec_stop(GstAudioDecoder *dec) {
  GstG7231Dec *self = GST_G7231_DEC(dec);
  g7231_decoder_destroy(self->decoder);
  self->decoder = NULL;
  g7231_tables_free(self->tables);
  self->tables = NULL;
  return TRUE;
}

static gboolean gst_g7231_dec_set_format(GstAudioDecoder *dec, GstCaps *caps) {
  GstAudioInfo info;
  (void)caps; /* the sink template admits exactly one format */
  gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, G7231_SAMPLE_RATE, 1, NULL);
  /* Set here rather than at instance init, where the base class resets it:
   * with the "plc" property on, gap events then reach handle_frame as empty buffers. */
  gst_audio_decoder_set_plc_aware(dec, TRUE);
  return gst_audio_decoder_set_output_format(dec, &info);
}

static void gst_g7231_dec_flush(GstAudioDecoder *dec, gboolean hard) {
  GstG7231Dec *self = GST_G7231_DEC(dec);
  /* A soft flush (a DISCONT buffer) keeps the decoder's state, which goes on
   * across lost packets and talkspurts; a cut-off frame cannot be completed. */
  self->pending_bytes = 0;
  if (hard) {
    g7231_decoder_reset(self->decoder);
    gst_g7231_dec_forget_position(self);
  }
}

/* Frames of missing time from self->next_pts to until, or 0 when it is unknown,
 * not positive or too long to make up. */
static guint gst_g7231_dec_missing_frames(GstG7231Dec *self, GstClockTime until) {
  guint64 frames;
  if (!GST_CLOCK_TIME_IS_VALID(self->next_pts) || !GST_CLOCK_TIME_IS_VALID(until) || until <= self->next_pts) return 0;
  frames = (until - self->next_pts + GST_G7231_FRAME_DURATION / 2) / GST_G7231_FRAME_DURATION;
  return frames > MAX_FILLED_FRAMES ? 0 : (guint)frames;
}

/* Decodes one frame into pcm (out, 240 samples) as little-endian bytes; frame
 * NULL conceals a lost frame. Returns the frame's length, 0 for a lost one. */
static int gst_g7231_dec_decode_one(GstG7231Dec *self, const guint8 *frame, gsize length, guint8 *pcm) {
  int16_t samples[G7231_FRAME_SAMPLES];
  int result = g7231_decode(self->decoder, frame, length, frame == NULL, samples);
  gsize i;
  for (i = 0; i < G7231_FRAME_SAMPLES; ++i) GST_WRITE_UINT16_LE(pcm + 2 * i, (guint16)samples[i]);
  return result;
}

/* Conceals (lost) or fills with untransmitted frames count frames of missing
 * time into pcm (out, count frames). */
static void gst_g7231_dec_make_up(GstG7231Dec *self, guint count, gboolean lost, guint8 *pcm) {
  static const guint8 untransmitted = G7231_UNTRANSMITTED_FRAME;
  guint i;
  for (i = 0; i < count; ++i)
    gst_g7231_dec_decode_one(self, lost ? NULL : &untransmitted, 1, pcm + i * FRAME_PCM_BYTES);
}

/* A gap event: the time it covers, with any unaccounted time before it, is
 * concealed as lost. */
static GstFlowReturn gst_g7231_dec_conceal(GstG7231Dec *self, GstBuffer *buffer) {
  GstClockTime pts = GST_BUFFER_PTS(buffer), duration = GST_BUFFER_DURATION(buffer);
  GstClockTime end =
      GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(duration) ? pts + duration : GST_CLOCK_TIME_NONE;
  guint frames = gst_g7231_dec_missing_frames(self, end);
  GstBuffer *out = NULL; /* none when the gap holds no frame */
  GstMapInfo map;
  if (frames == 0 && !GST_CLOCK_TIME_IS_VALID(self->next_pts) && GST_CLOCK_TIME_IS_VALID(duration) &&
      duration / GST_G7231_FRAME_DURATION <= MAX_FILLED_FRAMES)
    frames = (guint)((duration + GST_G7231_FRAME_DURATION / 2) / GST_G7231_FRAME_DURATION);
  if (frames > 0) {
    out = gst_audio_decoder_allocate_output_buffer(GST_AUDIO_DECODER(self), (gsize)frames * FRAME_PCM_BYTES);
    gst_buffer_map(out, &map, GST_MAP_WRITE);
    gst_g7231_dec_make_up(self, frames, TRUE, map.data);
    gst_buffer_unmap(out, &map);
  }
  /* A gap over time already decoded changes nothing. */
  if (GST_CLOCK_TIME_IS_VALID(end) && (!GST_CLOCK_TIME_IS_VALID(self->next_pts) || end > self->next_pts))
    self->next_pts = end;
  if (frames > 0) self->damaged = FALSE;
  return gst_audio_decoder_finish_frame(GST_AUDIO_DECODER(self), out, 1);
}

/* The frames of one input buffer, in the order they are decoded: first the
 * made_up frames of missing time (concealed when lost), then a frame cut off at
 * the end of the previous buffer of a byte stream and completed (head), then
 * those of data. */
typedef struct {
  guint made_up;
  gboolean lost;
  gboolean head;
  const guint8 *data;
  gsize size, offset;
} GstG7231DecInput;

/* Decodes the next count frames of input into pcm (out, count frames). */
static void gst_g7231_dec_decode_piece(GstG7231Dec *self, GstG7231DecInput *input, guint count, guint8 *pcm) {
  guint i;
  for (i = 0; i < count; ++i, pcm += FRAME_PCM_BYTES) {
    if (input->made_up > 0) {
      gst_g7231_dec_make_up(self, 1, input->lost, pcm);
      --input->made_up;
    } else if (input->head) {
      gst_g7231_dec_decode_one(self, self->pending, self->pending_bytes, pcm);
      self->pending_bytes = 0;
      input->head = FALSE;
    } else {
      input->offset += (gsize)gst_g7231_dec_decode_one(self, input->data + input->offset,
                                                       input->size - input->offset, pcm);
    }
  }
}

/* Whole frames at the start of data (in, size bytes). */
static guint gst_g7231_dec_whole_frames(const guint8 *data, gsize size) {
  gsize offset = 0;
  guint frames = 0;
  while (offset < size && (gsize)g7231_frame_bytes(data[offset]) <= size - offset) {
    offset += (gsize)g7231_frame_bytes(data[offset]);
    ++frames;
  }
  return frames;
}

static GstFlowReturn gst_g7231_dec_handle_frame(GstAudioDecoder *dec, GstBuffer *buffer) {
  GstG7231Dec *self = GST_G7231_DEC(dec);
  GstMapInfo map;
  GstClockTime pts;
  GstG7231DecInput input = {0, FALSE, FALSE, NULL, 0, 0};
  guint missing, frames, done = 0;
  gboolean postfilter, in_pieces;
  GstBuffer *out;
  GstFlowReturn result;

  if (buffer == NULL) { /* draining */
    if (self->pending_bytes > 0)
      GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Dropped a truncated frame at the end of the stream"),
                          ("%" G_GSIZE_FORMAT " bytes", self->pending_bytes));
    self->pending_bytes = 0;
    return GST_FLOW_OK;
  }
  GST_OBJECT_LOCK(self);
  postfilter = self->postfilter;
  GST_OBJECT_UNLOCK(self);
  /* The switch takes effect from the next frame decoded: setting it again is free. */
  g7231_decoder_set_postfilter(self->decoder, postfilter ? 1 : 0);
  if (gst_buffer_get_size(buffer) == 0) return gst_g7231_dec_conceal(self, buffer);

  pts = GST_BUFFER_PTS(buffer);
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  input.data = map.data;
  input.size = map.size;
  if (GST_CLOCK_TIME_IS_VALID(pts)) {
    self->pending_bytes = 0;
    input.made_up = gst_g7231_dec_missing_frames(self, pts);
    input.lost = self->damaged;
  } else if (self->pending_bytes > 0) {
    /* Completes the cut-off frame from the head of this buffer. */
    const gsize wanted = (gsize)g7231_frame_bytes(self->pending[0]) - self->pending_bytes;
    const gsize taken = MIN(wanted, input.size);
    memcpy(self->pending + self->pending_bytes, input.data, taken);
    self->pending_bytes += taken;
    input.offset = taken;
    input.head = taken == wanted;
  }
  missing = input.made_up;
  frames = missing + (input.head ? 1 : 0) +
           gst_g7231_dec_whole_frames(input.data + input.offset, input.size - input.offset);

  /* A buffer of more than PIECE_FRAMES frames goes out in pieces, as subframes
   * of this input buffer; a smaller one in one buffer, which finishes it. */
  in_pieces = frames > PIECE_FRAMES;
  out = NULL;
  while (done < frames) {
    const guint count = MIN(frames - done, PIECE_FRAMES);
    GstMapInfo out_map;
    out = gst_audio_decoder_allocate_output_buffer(dec, (gsize)count * FRAME_PCM_BYTES);
    gst_buffer_map(out, &out_map, GST_MAP_WRITE);
    gst_g7231_dec_decode_piece(self, &input, count, out_map.data);
    gst_buffer_unmap(out, &out_map);
    done += count;
    if (!in_pieces) break;
    /* The base class sets up the output format (from the sink template when
     * upstream gave no caps, as filesrc does) on finishing a frame, not a subframe. */
    if (!gst_pad_has_current_caps(GST_AUDIO_DECODER_SRC_PAD(dec)) &&
        !(gst_g7231_dec_set_format(dec, NULL) && gst_audio_decoder_negotiate(dec))) {
      gst_buffer_unref(out);
      gst_buffer_unmap(buffer, &map);
      return GST_FLOW_NOT_NEGOTIATED;
    }
    result = gst_audio_decoder_finish_subframe(dec, out);
    out = NULL;
    if (result != GST_FLOW_OK) {
      gst_buffer_unmap(buffer, &map);
      return result;
    }
  }

  self->damaged = FALSE;
  if (input.offset < input.size) {
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
      GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Dropped a truncated frame"),
                          ("%" G_GSIZE_FORMAT " bytes after %u whole frames", input.size - input.offset,
                           frames - missing));
      self->damaged = TRUE;
    } else {
      self->pending_bytes = input.size - input.offset;
      memcpy(self->pending, input.data + input.offset, self->pending_bytes);
    }
  }
  if (GST_CLOCK_TIME_IS_VALID(pts)) self->next_pts = pts + (GstClockTime)(frames - missing) * GST_G7231_FRAME_DURATION;
  gst_buffer_unmap(buffer, &map);
  /* out is NULL when no frame was decoded or every piece has gone out. */
  return gst_audio_decoder_finish_frame(dec, out, 1);
}

/* A coded file read by filesrc comes in a byte segment, which the base class
 * ignores: it is taken as a time segment from 0, the stream's own clock. */
static gboolean gst_g7231_dec_sink_event(GstAudioDecoder *dec, GstEvent *event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    const GstSegment *segment;
    gst_event_parse_segment(event, &segment);
    if (segment->format != GST_FORMAT_TIME) {
      GstSegment time_segment;
      guint32 seqnum = gst_event_get_seqnum(event);
      gst_segment_init(&time_segment, GST_FORMAT_TIME);
      gst_event_unref(event);
      event = gst_event_new_segment(&time_segment);
      gst_event_set_seqnum(event, seqnum);
    }
  }
  return GST_AUDIO_DECODER_CLASS(gst_g7231_dec_parent_class)->sink_event(dec, event);
}

static void gst_g7231_dec_finalize(GObject *object) {
  g_free(GST_G7231_DEC(object)->tables_path);
  G_OBJECT_CLASS(gst_g7231_dec_parent_class)->finalize(object);
}

static void gst_g7231_dec_class_init(GstG7231DecClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  GstAudioDecoderClass *decoder_class = GST_AUDIO_DECODER_CLASS(klass);

  object_class->set_property = gst_g7231_dec_set_property;
  object_class->get_property = gst_g7231_dec_get_property;
  object_class->finalize = gst_g7231_dec_finalize;
  g_object_class_install_property(
      object_class, PROP_POSTFILTER,
      g_param_spec_boolean("postfilter", "Postfilter",
                           "The pitch and formant postfilters; off gives the plain synthesis filter output, "
                           "for measurements. A change applies from the next frame on",
                           DEFAULT_POSTFILTER, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
  g_object_class_install_property(
      object_class, PROP_TABLES,
      g_param_spec_string("tables", "Table file", GST_G7231_TABLES_BLURB, NULL,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "G.723.1 decoder", "Codec/Decoder/Audio",
                                        "Decodes 6.3 and 5.3 kbit/s speech with comfort noise, concealing lost packets",
                                        "g7231 developers");

  decoder_class->start = GST_DEBUG_FUNCPTR(gst_g7231_dec_start);
  decoder_class->stop = GST_DEBUG_FUNCPTR(gst_g7231_dec_stop);
  decoder_class->set_format = GST_DEBUG_FUNCPTR(gst_g7231_dec_set_format);
  decoder_class->flush = GST_DEBUG_FUNCPTR(gst_g7231_dec_flush);
  decoder_class->handle_frame = GST_DEBUG_FUNCPTR(gst_g7231_dec_handle_frame);
  decoder_class->sink_event = GST_DEBUG_FUNCPTR(gst_g7231_dec_sink_event);
}

static void gst_g7231_dec_init(GstG7231Dec *self) {
  self->postfilter = DEFAULT_POSTFILTER;
  self->next_pts = GST_CLOCK_TIME_NONE;
  /* Concealment on by default: the base class's "plc" property, off otherwise. */
  gst_audio_decoder_set_plc(GST_AUDIO_DECODER(self), TRUE);
  /* Missing time is made up before the frames that follow it, so the output
   * runs on without holes: its timestamps count the samples from the last
   * resynchronisation instead of following each input buffer, up to the
   * longest stretch that is made up. */
  gst_audio_decoder_set_tolerance(GST_AUDIO_DECODER(self), MAX_FILLED_FRAMES * GST_G7231_FRAME_DURATION);
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_DECODER_SINK_PAD(self));
}

gboolean gst_g7231_dec_register(GstPlugin *plugin) {
  GST_DEBUG_CATEGORY_INIT(g7231dec_debug, "g7231dec", 0, "G.723.1 decoder");
  return gst_element_register(plugin, "g7231dec", GST_RANK_NONE, GST_TYPE_G7231_DEC);
}
