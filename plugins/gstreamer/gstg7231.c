/* The plugin g7231: registers g7231enc and g7231dec. */
#include "gstg7231.h"

gboolean gst_g7231_load_tables(GstElement *element, const gchar *path, g7231_tables **tables) {
  char message[512];
  *tables = NULL;
  /* *tables is already NULL here, so NULL with TRUE means the built-in set; only FALSE is a
     failure. */
  if (path == NULL || path[0] == '\0') return TRUE;
  *tables = g7231_tables_load(path, message, sizeof message);
  if (*tables != NULL) return TRUE;
  /* The "%s" keeps a percent sign in the loader's message from being read as a format; the path
     goes into the debug text. */
  GST_ELEMENT_ERROR(element, RESOURCE, SETTINGS, ("%s", message), ("tables=%s", path));
  return FALSE;
}

static gboolean plugin_init(GstPlugin *plugin) {
  /* If the encoder's registration fails, the decoder's is not tried and the plugin does not load. */
  return gst_g7231_enc_register(plugin) && gst_g7231_dec_register(plugin);
}

/* GST_PLUGIN_DEFINE expands PACKAGE as the plugin's source name, so it must be defined first. */
#define PACKAGE "g7231"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, g7231,
                  "G.723.1 speech encoder and decoder (6.3 and 5.3 kbit/s, silence compression)", plugin_init,
                  G7231_PLUGIN_VERSION, "BSD", "g7231", "plugins/gstreamer of the g7231 sources")
