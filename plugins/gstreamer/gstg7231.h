/* What the two elements of the plugin share: their registration and the
 * loading of a table file named by their "tables" property. */
#ifndef GST_G7231_H
#define GST_G7231_H

#include <g7231/g7231.h>
#include <gst/gst.h>

G_BEGIN_DECLS

/* Length of one coded frame of G7231_FRAME_SAMPLES samples, in nanoseconds (30 ms). */
#define GST_G7231_FRAME_DURATION ((GstClockTime)G7231_FRAME_SAMPLES * GST_SECOND / G7231_SAMPLE_RATE)

/* The coded stream's caps, as rtpg723pay takes and rtpg723depay gives them. */
#define GST_G7231_CODED_CAPS "audio/G723, channels = (int) 1, rate = (int) " G_STRINGIFY(G7231_SAMPLE_RATE)
#define GST_G7231_RAW_CAPS                                                                  \
  "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, rate = (int) " \
  G_STRINGIFY(G7231_SAMPLE_RATE) ", channels = (int) 1"

/* Blurb of the "tables" property of both elements. */
#define GST_G7231_TABLES_BLURB                                                                    \
  "Table text file whose tables replace the built-in trained ones, read when the element starts " \
  "(the standard's tables make streams interoperable with other implementations); "               \
  "empty or unset: the built-in tables"

G_GNUC_INTERNAL gboolean gst_g7231_enc_register(GstPlugin *plugin);
G_GNUC_INTERNAL gboolean gst_g7231_dec_register(GstPlugin *plugin);

/* element: in, the element that reports a fault; path: in, the file, NULL or ""
 * for the built-in tables; tables: out, the loaded set, NULL for the built-in one.
 * Returns FALSE after posting an element error with the loader's message. */
G_GNUC_INTERNAL gboolean gst_g7231_load_tables(GstElement *element, const gchar *path, g7231_tables **tables);

G_END_DECLS

#endif /* GST_G7231_H */
