#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace kestrune::shell {

// Width in pixels of the band along the window's edges that resizes it.
inline constexpr int k_resize_border = 6;

// The edge (or corner) a point inside a width × height window is on, if any.
std::optional<GdkWindowEdge> resize_edge(double x, double y, int width, int height);

// A frameless window has no border to grab: presses in the band along the
// view's edges resize the window instead of reaching the page.
void enable_edge_resize(GtkWindow* window, WebKitWebView* view);

}  // namespace kestrune::shell
