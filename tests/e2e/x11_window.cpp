// Kept apart: the X11 headers define macros that clash with GoogleTest.
#include <gdk/gdkx.h>

#include "window_driver.hpp"

namespace kestrune::e2e {

unsigned long x11_window_id(GtkWindow* window) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
}

}  // namespace kestrune::e2e
