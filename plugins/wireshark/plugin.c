/* The Wireshark codec plugin: registers the G.723.1 decoder under the names
 * Wireshark's RTP player and audio export look up, with the registration
 * symbols Wireshark's plugin loader needs. */
#include <g7231/g7231.h>
#include <glib.h>
#include <stdlib.h>
#include <ws_symbol_export.h>
#include <ws_version.h>
#include <wsutil/codecs.h>
#include <wsutil/wslog.h>

#include "payload_decoder.h"

/* Later Wireshark versions changed the codec callbacks; these are those of 4.0. */
#if WIRESHARK_VERSION_MAJOR != 4 || WIRESHARK_VERSION_MINOR != 0
#error "this plugin implements the codec interface of Wireshark 4.0"
#endif

#define LOG_DOMAIN "G7231"
#define TABLES_VARIABLE "G7231_TABLES"

enum { CHANNELS = 1, MESSAGE_BYTES = 512 };

/* The RTP player looks a codec up, case-sensitively, by the SDP encoding name
 * and, for payload type 4, by Wireshark's short name for it. */
static const char *const codec_names[] = {"g723", "G723"};

WS_DLL_PUBLIC_DEF const gchar plugin_version[] = G7231_VERSION_STRING;
WS_DLL_PUBLIC_DEF const int plugin_want_major = WIRESHARK_VERSION_MAJOR;
WS_DLL_PUBLIC_DEF const int plugin_want_minor = WIRESHARK_VERSION_MINOR;
WS_DLL_PUBLIC void plugin_register(void);

/* One decoder per stream; G7231_TABLES names a table file to decode with. */
static void *stream_init(void) {
  char message[MESSAGE_BYTES];
  g7231ws_stream *stream = g7231ws_stream_open(getenv(TABLES_VARIABLE), message, sizeof message);
  if (message[0] != '\0')
    ws_log(LOG_DOMAIN, LOG_LEVEL_WARNING, "%s: %s; the stream decodes to silence", TABLES_VARIABLE, message);
  return stream;
}

static void stream_release(void *context) { g7231ws_stream_close(context); }

static unsigned stream_channels(void *context _U_) { return CHANNELS; }

static unsigned stream_frequency(void *context _U_) { return G7231_SAMPLE_RATE; }

static void register_codec_module(void) {
  size_t i;
  for (i = 0; i < sizeof codec_names / sizeof codec_names[0]; ++i)
    register_codec(codec_names[i], stream_init, stream_release, stream_channels, stream_frequency, g7231ws_decode);
}

void plugin_register(void) {
  static const codecs_plugin plugin = {register_codec_module};
  codecs_register_plugin(&plugin);
}
