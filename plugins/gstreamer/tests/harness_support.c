/*
 * Sets up GStreamer elements for tests and moves bytes in and out of them. An element is made,
 * configured by property strings, put in a harness and given a bus before its input caps arrive.
 */
#include "harness_support.h"

#include <stdarg.h>

GstHarness *harness_for(const char *caps, GstBus **bus, const char *factory, ...) {
  GstElement *element = gst_element_factory_make(factory, NULL);
  GstHarness *h;
  const char *name;
  va_list properties;
  g_assert(element != NULL);
  va_start(properties, factory);
  while ((name = va_arg(properties, const char *)) != NULL)
    gst_util_set_object_arg(G_OBJECT(element), name, va_arg(properties, const char *));
  va_end(properties);
  h = gst_harness_new_with_element(element, "sink", "src");
  gst_object_unref(element);
  *bus = gst_bus_new();
  /* Set before the caps are sent, so messages the element posts while handling them reach this
     bus. */
  gst_element_set_bus(h->element, *bus);
  gst_harness_set_src_caps_str(h, caps);
  return h;
}

guint harness_take_bytes(GstHarness *h, GByteArray *bytes) {
  GstBuffer *buffer;
  guint count = 0;
  while ((buffer = gst_harness_try_pull(h)) != NULL) {
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    g_byte_array_append(bytes, map.data, (guint)map.size);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    ++count;
  }
  return count;
}

GstBuffer *buffer_with(const guint8 *data, gsize size, GstClockTime pts) {
  /* With size 0 the data pointer is not read, so it may be NULL. */
  GstBuffer *buffer = size > 0 ? gst_buffer_new_memdup(data, size) : gst_buffer_new();
  GST_BUFFER_PTS(buffer) = pts;
  return buffer;
}
