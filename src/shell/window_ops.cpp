/*
 * Runs window.* operations on the GtkWindow with GTK 3 calls and answers with JSON text. Actions
 * answer "null", while queries answer a boolean, an object or a string. A bad argument or an
 * unknown name gives an error text. start_dragging begins a move only while button 1 is still
 * held, and otherwise does nothing but still answers "null".
 */
#include "shell/window_ops.hpp"

#include <fmt/format.h>

#include "shell/message_json.hpp"

namespace kestrune::shell {

namespace {

// A quick click ends before the page's message arrives; starting a move then
// would glue the window to the pointer, so the button must still be down.
void start_dragging(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // An unrealized window or a missing pointer makes the drag a silent no-op.
  if (!gdk_window || !pointer) return;
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
  if (!(mask & GDK_BUTTON1_MASK)) return;
  gint root_x = 0;
  gint root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  // The move starts at the pointer's current root position with button 1, matching the button the
  // mask check required.
  gtk_window_begin_move_drag(window, 1, root_x, root_y, GDK_CURRENT_TIME);
}

std::expected<int, std::string> int_argument(const nlohmann::json& args, std::string_view key,
                                              std::string_view operation) {
  const auto found = args.find(key);
  // Floats such as 1.5, strings and booleans are refused; only JSON integers pass.
  if (found == args.end() || !found->is_number_integer()) {
    return std::unexpected(fmt::format("operação {}: argumento {} deve ser um inteiro", operation, key));
  }
  return found->get<int>();
}

}  // namespace

std::expected<std::string, std::string> run_window_operation(GtkWindow* window, std::string_view operation,
                                                             const nlohmann::json& args) {
  if (operation == "window.minimize") {
    gtk_window_iconify(window);
  } else if (operation == "window.toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  } else if (operation == "window.close") {
    gtk_window_close(window);
  } else if (operation == "window.start_dragging") {
    start_dragging(window);
  } else if (operation == "window.is_maximized") {
    // Already valid JSON text: the page's promise gets a boolean.
    return gtk_window_is_maximized(window) ? "true" : "false";
  } else if (operation == "window.inner_size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    // Answers {"width":…,"height":…} as JSON text.
    return nlohmann::json{{"width", width}, {"height", height}}.dump();
  } else if (operation == "window.outer_position") {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return nlohmann::json{{"x", x}, {"y", y}}.dump();
  } else if (operation == "window.title") {
    const char* title = gtk_window_get_title(window);
    // A window without a title answers empty text rather than failing.
    return page_json_text(title ? title : "");
  } else if (operation == "window.set_title") {
    const auto found = args.find("title");
    if (found == args.end() || !found->is_string()) {
      return std::unexpected(fmt::format("operação {}: argumento title deve ser um texto", operation));
    }
    gtk_window_set_title(window, found->get<std::string>().c_str());
  } else if (operation == "window.set_size") {
    const auto width = int_argument(args, "width", operation);
    // width is checked before height, so when both are missing only width is named in the error.
    if (!width) return std::unexpected(width.error());
    const auto height = int_argument(args, "height", operation);
    if (!height) return std::unexpected(height.error());
    gtk_window_resize(window, *width, *height);
  } else {
    return std::unexpected(fmt::format("operação desconhecida: {}", operation));
  }
  // Every action that does not answer a value resolves with JSON null.
  return "null";
}

}  // namespace kestrune::shell
