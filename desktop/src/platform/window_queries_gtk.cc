/*
 * Answers named questions about one GTK 3 window, its monitors and the pointer as JSON values.
 * make_gtk_host_queries builds the answering object; a call to window() first reads the GdkWindow,
 * its state bits, the scale and the display, then compares `op` with one name after another until
 * a branch returns. GDK reports positions and sizes in application pixels, so they are multiplied
 * by a scale factor on the way out, and an incoming point is divided by it on the way in.
 */
#include "platform/window_queries_gtk.h"

#include <gtk/gtk.h>

namespace velmora::platform {
namespace {

using nlohmann::json;

// Uses the monitor's own scale factor, not the window's: a 1920x1080 geometry at scale 2 is
// reported as 3840x2160. The work area is the part of the geometry left free by panels and docks.
json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may know no model name. A null pointer must not reach the JSON string constructor, so it
  // becomes JSON null.
  return {{"name", model ? json(model) : json(nullptr)},
          {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
          {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
          {"scale_factor", scale},
          {"work_area",
           {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
            {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}}};
}

class GtkHostQueries final : public HostQueries {
 public:
  GtkHostQueries(GtkWindow* window, std::string engine_version, std::shared_ptr<const std::vector<std::string>> labels)
      : m_window(window), m_engine_version(std::move(engine_version)), m_labels(std::move(labels)) {}

  std::string engine_version() override { return m_engine_version; }

  // Three outcomes have to stay apart: nullopt for an `op` not known here, an Error for bad
  // arguments, and JSON null for a known query with nothing to report.
  std::optional<Result<json>> window(std::string_view op, const json& args) override {
    GtkWidget* widget = GTK_WIDGET(m_window);
    // Null until the widget is realized. State queries then answer false, positions 0,0 and
    // current_monitor null.
    GdkWindow* gdk = gtk_widget_get_window(widget);
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (op == "title") {
      const char* title = gtk_window_get_title(m_window);
      return json(title ? title : "");
    }
    if (op == "inner_size" || op == "outer_size") {
      int width = 0, height = 0;
      // The frame extents include the window manager's decorations. Without a GdkWindow there is
      // no frame to measure, so the outer size falls back to the inner one.
      if (op == "inner_size" || !gdk) {
        gtk_window_get_size(m_window, &width, &height);
      } else {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        width = frame.width;
        height = frame.height;
      }
      return json{{"width", width * scale}, {"height", height * scale}};
    }
    if (op == "inner_position" || op == "outer_position") {
      int x = 0, y = 0;
      if (gdk && op == "inner_position") {
        gdk_window_get_origin(gdk, &x, &y);
      } else if (gdk) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        x = frame.x;
        y = frame.y;
      }
      return json{{"x", x * scale}, {"y", y * scale}};
    }
    if (op == "is_maximized") return json((state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    if (op == "is_minimized") return json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (op == "is_fullscreen") return json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (op == "is_always_on_top") return json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (op == "is_visible_on_all_workspaces") return json((state & GDK_WINDOW_STATE_STICKY) != 0);
    if (op == "is_focused") return json(gtk_window_is_active(m_window) != FALSE);
    if (op == "is_visible") return json(gtk_widget_get_visible(widget) != FALSE);
    // GTK 3 has no separate maximizable property. Following resizable agrees with
    // internal_toggle_maximize below, which leaves a fixed-size window alone.
    if (op == "is_resizable" || op == "is_maximizable") return json(gtk_window_get_resizable(m_window) != FALSE);
    if (op == "is_minimizable") return json(true);
    if (op == "is_decorated") return json(gtk_window_get_decorated(m_window) != FALSE);
    if (op == "is_closable") return json(gtk_window_get_deletable(m_window) != FALSE);
    if (op == "is_enabled") return json(gtk_widget_is_sensitive(widget) != FALSE);
    // GTK 3 offers no capture protection.
    if (op == "is_content_protected") return json(false);
    if (op == "scale_factor") return json(scale);
    if (op == "get_all_windows") return json(*m_labels);
    if (op == "theme") {
      // Must be a gboolean, since g_object_get writes that type through the pointer; a C++ bool
      // would be too small.
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return json(dark ? "dark" : "light");
    }
    if (op == "current_monitor") {
      GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
      return monitor ? monitor_json(monitor) : json(nullptr);
    }
    if (op == "primary_monitor") {
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      // GDK returns null when no primary monitor is configured, so the first one stands in.
      if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      return monitor ? monitor_json(monitor) : json(nullptr);
    }
    if (op == "available_monitors") {
      json list = json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      }
      return list;
    }
    if (op == "monitor_from_point") {
      // Both keys are checked before use because operator[] on a const json must not be given a
      // missing key.
      if (!args.is_object() || !args.contains("x") || !args.contains("y") || !args["x"].is_number() ||
          !args["y"].is_number()) {
        return Result<json>(Error{"window.monitor_from_point needs the numbers x and y."});
      }
      // Brings the point back to the units of the monitor geometry: x = 3000 at scale 2 is
      // compared as 1500.
      const int x = static_cast<int>(args["x"].get<double>() / scale);
      const int y = static_cast<int>(args["y"].get<double>() / scale);
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        // Right and bottom edges are exclusive. With monitors at 0 and 1920, each 1920 wide, x =
        // 1920 belongs only to the second.
        if (x >= geometry.x && y >= geometry.y && x < geometry.x + geometry.width && y < geometry.y + geometry.height) {
          return monitor_json(monitor);
        }
      }
      return json(nullptr);
    }
    if (op == "cursor_position") {
      int x = 0, y = 0;
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      return json{{"x", x * scale}, {"y", y * scale}};
    }
    if (op == "internal_toggle_maximize") {
      if (gtk_window_get_resizable(m_window)) {
        // `state` was read before the request, so it tells which way to toggle.
        if (state & GDK_WINDOW_STATE_MAXIMIZED) {
          gtk_window_unmaximize(m_window);
        } else {
          gtk_window_maximize(m_window);
        }
      }
      return json(nullptr);
    }
    return std::nullopt;
  }

 private:
  // Held without taking a reference, so the window must outlive this object.
  GtkWindow* m_window;
  std::string m_engine_version;
  std::shared_ptr<const std::vector<std::string>> m_labels;
};

}  // namespace

std::unique_ptr<HostQueries> make_gtk_host_queries(GtkWindow* window, std::string engine_version,
                                                   std::shared_ptr<const std::vector<std::string>> labels) {
  return std::make_unique<GtkHostQueries>(window, std::move(engine_version), std::move(labels));
}

}  // namespace velmora::platform
