/*
 * Lets a frameless window be resized from a thin band along its web view's edges. resize_edge maps
 * a point to an edge or corner; the motion handler shows the matching resize cursor while the
 * pointer is in the band, and the press handler hands a primary-button press there to the window
 * manager as a resize drag.
 */
#include "shell/edge_resize.hpp"

namespace kestrune::shell {

namespace {

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
  }
  // Reached only for a value outside the eight edges; falls back to the ordinary pointer.
  return "default";
}

std::optional<GdkWindowEdge> edge_under_pointer(GtkWindow* window, GtkWidget* view, double x, double y) {
  // A window that cannot be resized, or is maximized, has no band, so the page gets every event
  // there.
  if (!gtk_window_get_resizable(window) || gtk_window_is_maximized(window)) return std::nullopt;
  return resize_edge(x, y, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  const auto edge = edge_under_pointer(window, view, event->x, event->y);
  GdkWindow* gdk_window = gtk_widget_get_window(view);
  if (!edge) {
    // The flag records that this handler set the cursor, so it is cleared once on leaving the band
    // and the page's own cursor is otherwise left alone.
    if (g_object_get_data(G_OBJECT(view), "kestrune-edge-cursor")) {
      gdk_window_set_cursor(gdk_window, nullptr);
      g_object_set_data(G_OBJECT(view), "kestrune-edge-cursor", nullptr);
    }
    return FALSE;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(*edge));
  gdk_window_set_cursor(gdk_window, cursor);
  if (cursor) g_object_unref(cursor);
  g_object_set_data(G_OBJECT(view), "kestrune-edge-cursor", GINT_TO_POINTER(1));
  return TRUE;  // the page would reset the cursor
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  // Double and triple clicks arrive as other event types and go to the page.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  const auto edge = edge_under_pointer(window, view, event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(window, *edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

}  // namespace

std::optional<GdkWindowEdge> resize_edge(double x, double y, int width, int height) {
  // With the 6-pixel border in an 800 × 600 view, x 0 to 5 is west and x from 794 is east; (3,
  // 598) is both west and south, so the corner checks come first and give south-west.
  const bool west = x < k_resize_border;
  const bool east = x >= width - k_resize_border;
  const bool north = y < k_resize_border;
  const bool south = y >= height - k_resize_border;
  if (north && west) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (north && east) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (south && west) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (south && east) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (north) return GDK_WINDOW_EDGE_NORTH;
  if (south) return GDK_WINDOW_EDGE_SOUTH;
  if (west) return GDK_WINDOW_EDGE_WEST;
  if (east) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

void enable_edge_resize(GtkWindow* window, WebKitWebView* view) {
  // Connected before the view's own handlers, so a press in the band never
  // reaches the page.
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), window);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), window);
}

}  // namespace kestrune::shell
