/* g7231enc: raw 8 kHz mono speech in, one coded frame per output buffer.
 *
 * Every 240 input samples give one frame. Untransmitted frames (silence
 * compression with nothing new to send) are not pushed: RTP reserves their
 * frame kind. Their samples are consumed all the same, so the next pushed
 * frame keeps its exact timestamp. The first frame pushed after such a stretch,
 * and the first of the stream, is flagged DISCONT, which rtpg723pay turns into
 * the marker bit of a new talkspurt. */
#include <gst/audio/gstaudioencoder.h>

#include "gstg7231.h"

GST_DEBUG_CATEGORY_STATIC(g7231enc_debug);
#define GST_CAT_DEFAULT g7231enc_debug

/* Property ids start at 1, since GObject keeps 0 for itself; PROP_0 takes that place. */
enum { PROP_0, PROP_RATE, PROP_VAD, PROP_HIGHPASS, PROP_TABLES };

#define DEFAULT_RATE G7231_RATE_63
#define DEFAULT_VAD FALSE
#define DEFAULT_HIGHPASS TRUE

/* parent has to stay the first member: GObject casts between the base type and this one by sharing
   the same address. */
typedef struct {
  GstAudioEncoder parent;
  /* Properties, under the object lock. */
  gint rate;
  /* Copied by start when it makes the encoder, so a later change waits for the next start. rate
     and highpass are read again for every frame. */
  gboolean vad;
  gboolean highpass;
  gchar *tables_path;
  /* Streaming state, made in start and freed in stop. */
  g7231_encoder *encoder;
  /* The encoder is made with these tables, so they are freed after it. */
  g7231_tables *tables;
  /* Set by start, by a flush and by each untransmitted frame; cleared when a frame is pushed. */
  gboolean talkspurt; /* the next frame pushed starts a talkspurt */
} GstG7231Enc;

typedef struct {
  GstAudioEncoderClass parent_class;
} GstG7231EncClass;

#define GST_TYPE_G7231_ENC (gst_g7231_enc_get_type())
#define GST_G7231_ENC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_G7231_ENC, GstG7231Enc))
GType gst_g7231_enc_get_type(void);
G_DEFINE_TYPE(GstG7231Enc, gst_g7231_enc, GST_TYPE_AUDIO_ENCODER)

#define GST_TYPE_G7231_RATE (gst_g7231_rate_get_type())
static GType gst_g7231_rate_get_type(void) {
  /* Stays 0 until the enum is registered. g_once_init_enter lets one thread register it while
     others wait, so the type is registered once. */
  static GType type = 0;
  /* Static because g_enum_register_static keeps the pointer instead of copying the array; the zero
     entry ends the list. */
  static const GEnumValue rates[] = {
      {G7231_RATE_63, "6.3 kbit/s, multipulse (MP-MLQ), 24-byte frames", "6.3"},
      {G7231_RATE_53, "5.3 kbit/s, algebraic (ACELP), 20-byte frames", "5.3"},
      {0, NULL, NULL},
  };
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstG7231Rate", rates));
  return type;
}

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_G7231_RAW_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_G7231_CODED_CAPS));

static void gst_g7231_enc_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  GstG7231Enc *self = GST_G7231_ENC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_RATE:
      self->rate = g_value_get_enum(value);
      break;
    case PROP_VAD:
      self->vad = g_value_get_boolean(value);
      break;
    case PROP_HIGHPASS:
      self->highpass = g_value_get_boolean(value);
      break;
    case PROP_TABLES:
      /* The old path is freed under the same lock under which start copies it, so start cannot
         read a string that is being replaced. */
      g_free(self->tables_path);
      self->tables_path = g_value_dup_string(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void gst_g7231_enc_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  GstG7231Enc *self = GST_G7231_ENC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_RATE:
      g_value_set_enum(value, self->rate);
      break;
    case PROP_VAD:
      g_value_set_boolean(value, self->vad);
      break;
    case PROP_HIGHPASS:
      g_value_set_boolean(value, self->highpass);
      break;
    case PROP_TABLES:
      /* The value gets its own copy, which stays valid when the path is replaced after the unlock. */
      g_value_set_string(value, self->tables_path);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

/* Takes a snapshot of the settings, loads the tables, then makes the encoder from them. The order
   matters, as the encoder needs the tables. */
static gboolean gst_g7231_enc_start(GstAudioEncoder *enc) {
  GstG7231Enc *self = GST_G7231_ENC(enc);
  gchar *path;
  gint rate;
  gboolean vad, loaded;
  GST_OBJECT_LOCK(self);
  /* Copied so that the tables are loaded without holding the object lock, while the property may
     be set from another thread. */
  path = g_strdup(self->tables_path);
  rate = self->rate;
  vad = self->vad;
  GST_OBJECT_UNLOCK(self);
  loaded = gst_g7231_load_tables(GST_ELEMENT(self), path, &self->tables);
  g_free(path);
  if (!loaded) return FALSE;
  self->encoder = g7231_encoder_create_with_tables(rate, vad ? 1 : 0, self->tables);
  if (self->encoder == NULL) {
    /* The tables loaded above are given back here, and the pointer is cleared so that it does not
       go on naming freed memory. */
    g7231_tables_free(self->tables);
    self->tables = NULL;
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("Could not make a G.723.1 encoder"), (NULL));
    return FALSE;
  }
  self->talkspurt = TRUE;
  return TRUE;
}

/* After a flush the stream starts over: the frames that follow are coded as by
 * a new encoder with the same settings. */
static void gst_g7231_enc_flush(GstAudioEncoder *enc) {
  GstG7231Enc *self = GST_G7231_ENC(enc);
  g7231_encoder_reset(self->encoder);
  self->talkspurt = TRUE;
}

static gboolean gst_g7231_enc_stop(GstAudioEncoder *enc) {
  GstG7231Enc *self = GST_G7231_ENC(enc);
  /* Undoes start in reverse order: the encoder goes first, then the tables it was made with. */
  g7231_encoder_destroy(self->encoder);
  self->encoder = NULL;
  g7231_tables_free(self->tables);
  self->tables = NULL;
  return TRUE;
}

static gboolean gst_g7231_enc_set_format(GstAudioEncoder *enc, GstAudioInfo *info) {
  GstCaps *caps;
  gboolean ok;
  (void)info; /* the sink template admits exactly one format */
  /* With minimum and maximum equal, the base class hands over exactly 240 samples at a time; fewer
     come only when it drains the end of the stream. A frame maximum of 1 keeps it to one frame per
     call. */
  gst_audio_encoder_set_frame_samples_min(enc, G7231_FRAME_SAMPLES);
  gst_audio_encoder_set_frame_samples_max(enc, G7231_FRAME_SAMPLES);
  gst_audio_encoder_set_frame_max(enc, 1);
  /* A frame can be coded only once all of its samples are in: 240 at 8 kHz are 30 ms, given as
     both the minimum and the maximum latency. */
  gst_audio_encoder_set_latency(enc, GST_G7231_FRAME_DURATION, GST_G7231_FRAME_DURATION);
  caps = gst_caps_from_string(GST_G7231_CODED_CAPS);
  ok = gst_audio_encoder_set_output_format(enc, caps);
  /* Setting the output format does not take over this reference, so it is dropped whether or not
     the call succeeded. */
  gst_caps_unref(caps);
  return ok;
}

/* Codes one frame: copies the samples out of the input, applies the current switches, encodes, and
   either pushes the result or only reports the samples as used. */
static GstFlowReturn gst_g7231_enc_handle_frame(GstAudioEncoder *enc, GstBuffer *buffer) {
  GstG7231Enc *self = GST_G7231_ENC(enc);
  GstMapInfo map;
  GstBuffer *out;
  int16_t pcm[G7231_FRAME_SAMPLES];
  uint8_t coded[G7231_MAX_FRAME_BYTES];
  gsize samples, i;
  gint rate, length;
  gboolean highpass;

  if (buffer == NULL) return GST_FLOW_OK; /* draining: nothing is held back */
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  samples = map.size / sizeof(int16_t);
  if (samples < G7231_FRAME_SAMPLES) {
    /* The part of a frame left at the end: dropped, as the command line drops it. */
    gst_buffer_unmap(buffer, &map);
    /* With no output buffer the base class discards these samples. A stream of 580 samples gives
       two frames and leaves 100 to be dropped here. */
    return gst_audio_encoder_finish_frame(enc, NULL, (gint)samples);
  }
  /* Reads byte by byte order rather than by cast, so it gives the same samples on a big-endian
     host. */
  for (i = 0; i < G7231_FRAME_SAMPLES; ++i) pcm[i] = (int16_t)GST_READ_UINT16_LE(map.data + 2 * i);
  /* The samples are now in pcm, so the input is released before finish_frame, which lets the base
     class discard it. */
  gst_buffer_unmap(buffer, &map);

  /* Copied to locals so that the lock is not held while encoding or while the frame is pushed
     downstream. */
  GST_OBJECT_LOCK(self);
  rate = self->rate;
  highpass = self->highpass;
  GST_OBJECT_UNLOCK(self);
  /* Both switches take effect from the next frame coded: setting them again is free. */
  g7231_encoder_set_rate(self->encoder, rate);
  g7231_encoder_set_highpass(self->encoder, highpass ? 1 : 0);
  length = g7231_encode(self->encoder, pcm, coded);
  /* The frame's length tells its kind: 24 or 20 bytes for speech, 4 for SID, and another length
     for an untransmitted frame. */
  if (length == g7231_frame_bytes(G7231_UNTRANSMITTED_FRAME)) {
    self->talkspurt = TRUE;
    /* The 240 samples still count as used, which moves the clock on. If a frame is pushed at 0 ms
       and the next two are untransmitted, the one after them is stamped 90 ms. */
    return gst_audio_encoder_finish_frame(enc, NULL, G7231_FRAME_SAMPLES);
  }
  /* coded lives on the stack, so the buffer needs its own copy. finish_frame takes ownership of
     out. */
  out = gst_buffer_new_memdup(coded, (gsize)length);
  if (self->talkspurt) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DISCONT);
  self->talkspurt = FALSE;
  return gst_audio_encoder_finish_frame(enc, out, G7231_FRAME_SAMPLES);
}

static void gst_g7231_enc_finalize(GObject *object) {
  /* Only the path is left to free here, as stop releases the encoder and the tables. The parent's
     finalize comes last. */
  g_free(GST_G7231_ENC(object)->tables_path);
  G_OBJECT_CLASS(gst_g7231_enc_parent_class)->finalize(object);
}

/* Connects the properties, pads and streaming callbacks to the base classes. The mutability flags
   follow where a setting is read: rate and highpass may change while playing because handle_frame
   reads them for each frame, while vad and tables may change only up to READY because start reads
   them. */
static void gst_g7231_enc_class_init(GstG7231EncClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  GstAudioEncoderClass *encoder_class = GST_AUDIO_ENCODER_CLASS(klass);

  object_class->set_property = gst_g7231_enc_set_property;
  object_class->get_property = gst_g7231_enc_get_property;
  object_class->finalize = gst_g7231_enc_finalize;
  g_object_class_install_property(
      object_class, PROP_RATE,
      g_param_spec_enum("rate", "Rate", "Bit rate of the active frames; a change applies from the next frame on",
                        GST_TYPE_G7231_RATE, DEFAULT_RATE,
                        G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
  g_object_class_install_property(
      object_class, PROP_VAD,
      g_param_spec_boolean("vad", "Silence compression",
                           "Voice activity detection: pauses are coded as 4-byte SID frames or left out "
                           "(untransmitted frames are not pushed), read when the element starts",
                           DEFAULT_VAD, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY));
  g_object_class_install_property(
      object_class, PROP_HIGHPASS,
      g_param_spec_boolean("highpass", "High-pass filter",
                           "The input high-pass filter, which removes a DC offset; off for input that is "
                           "filtered already. A change applies from the next frame on",
                           DEFAULT_HIGHPASS, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
  g_object_class_install_property(
      object_class, PROP_TABLES,
      g_param_spec_string("tables", "Table file", GST_G7231_TABLES_BLURB, NULL,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY));
  /* Makes the enum known to the plugin documentation, since it appears as the type of a public
     property. */
  gst_type_mark_as_plugin_api(GST_TYPE_G7231_RATE, 0);

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "G.723.1 encoder", "Codec/Encoder/Audio",
                                        "Codes 8 kHz speech at 6.3 or 5.3 kbit/s, with optional silence compression",
                                        "g7231 developers");

  /* The base class calls start before any data, set_format before the first frame and stop at the
     end, so handle_frame can rely on an encoder being there. */
  encoder_class->start = GST_DEBUG_FUNCPTR(gst_g7231_enc_start);
  encoder_class->stop = GST_DEBUG_FUNCPTR(gst_g7231_enc_stop);
  encoder_class->flush = GST_DEBUG_FUNCPTR(gst_g7231_enc_flush);
  encoder_class->set_format = GST_DEBUG_FUNCPTR(gst_g7231_enc_set_format);
  encoder_class->handle_frame = GST_DEBUG_FUNCPTR(gst_g7231_enc_handle_frame);
}

/* Uses the same default constants as the property definitions, so the reported defaults match.
   tables_path stays NULL, as GObject clears new instances. */
static void gst_g7231_enc_init(GstG7231Enc *self) {
  self->rate = DEFAULT_RATE;
  self->vad = DEFAULT_VAD;
  self->highpass = DEFAULT_HIGHPASS;
  /* Caps offered by upstream are checked against the sink template, which holds the one accepted
     format. */
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_ENCODER_SINK_PAD(self));
}

/* The debug category is set up before the element can log to it. Rank NONE keeps automatic
   plugging from choosing the encoder, so a pipeline has to name it. */
gboolean gst_g7231_enc_register(GstPlugin *plugin) {
  GST_DEBUG_CATEGORY_INIT(g7231enc_debug, "g7231enc", 0, "G.723.1 encoder");
  return gst_element_register(plugin, "g7231enc", GST_RANK_NONE, GST_TYPE_G7231_ENC);
}
