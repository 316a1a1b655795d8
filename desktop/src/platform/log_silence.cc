/*
 * Replaces GLib's structured log writer, its default log handler and both print handlers with ones
 * that discard their text; GLib accepts a writer function once per process.
 */
#include "platform/log_silence.h"

#include <glib.h>

namespace velmora::platform {

void silence_glib_logging() {
  g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
                        nullptr);
  g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  g_set_print_handler([](const gchar*) {});
  g_set_printerr_handler([](const gchar*) {});
}

}  // namespace velmora::platform
