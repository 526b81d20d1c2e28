/*
 * Shows the page's file and message dialogs over the window and answers the page's reply once the
 * user closes them. Arguments are read leniently: a missing or wrongly typed field counts as empty
 * or false. Each reply waits on the heap from the show call until its response handler resolves it
 * and frees it with the dialog.
 */
#include "shell/dialogs.hpp"

#include <cctype>
#include <string>

#include "shell/message_json.hpp"

namespace kestrune::shell {

namespace {

std::string json_path(const char* path) { return page_json_text(std::string(path)); }

// Empty both when the key is absent and when it is not a string, so callers treat the two alike.
std::string text_field(const nlohmann::json& args, const char* key) {
  const auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool bool_field(const nlohmann::json& args, const char* key) {
  const auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

// File systems here tell case apart; "*.[fF][dD][bB]" finds "X.FDB" as well.
std::string any_case_pattern(const std::string& extension) {
  // Each letter becomes a bracket of both cases, and the glob characters *, ? and [ are bracketed
  // to match themselves: "fdb" gives "*.[fF][dD][bB]", "a?" gives "*.[aA][?]".
  std::string pattern = "*.";
  for (const unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// Entries that are not objects and extensions that are not strings are skipped; a filter without a
// name gets an empty one, and one without extensions is still added.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  const auto filters = args.find("filters");
  if (filters == args.end() || !filters->is_array()) return;
  for (const auto& entry : *filters) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_field(entry, "name").c_str());
    if (const auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) continue;
        const auto text = extension.get<std::string>();
        // A lone "*" matches every file; through any_case_pattern it would only match names ending
        // in ".*".
        gtk_file_filter_add_pattern(filter, text == "*" ? "*" : any_case_pattern(text).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Lives from show_chooser until the response; it holds the chooser's own reference and the reply
// to answer.
struct PendingChooser {
  GtkFileChooserNative* chooser;
  std::shared_ptr<PageReply> reply;
  bool multiple;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChooser*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Cancel, closing the dialog and any other response all answer null.
  if (response != GTK_RESPONSE_ACCEPT) {
    pending->reply->resolve("null");
  } else if (pending->multiple) {
    // With multiple selection the answer is a JSON array of the chosen paths, even for one file.
    nlohmann::json paths = nlohmann::json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* name = names; name; name = name->next) paths.push_back(static_cast<char*>(name->data));
    g_slist_free_full(names, g_free);
    pending->reply->resolve(page_json_text(paths));
  } else {
    char* name = gtk_file_chooser_get_filename(chooser);
    pending->reply->resolve(name ? json_path(name) : "null");
    g_free(name);
  }
  // Nothing else frees the chooser or the pending record, so both are released here, after the
  // answer.
  g_object_unref(pending->chooser);
  delete pending;
}

void show_chooser(GtkWindow* parent, bool save, const nlohmann::json& args, std::shared_ptr<PageReply> reply) {
  const bool directory = bool_field(args, "directory");
  // Multiple selection applies to opening only, and "directory" is ignored when saving.
  const bool multiple = !save && bool_field(args, "multiple");
  const auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  auto title = text_field(args, "title");
  if (title.empty()) title = save ? "Salvar" : "Abrir";
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, args);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const auto default_path = text_field(args, "defaultPath");
    if (!default_path.empty()) {
      gchar* folder = g_path_get_dirname(default_path.c_str());
      gchar* base = g_path_get_basename(default_path.c_str());
      // Only a path with a slash sets the folder: for "report.fdb" the dirname is ".", so only the
      // name is filled in, while "/tmp/report.fdb" sets the folder "/tmp" and the name
      // "report.fdb".
      if (default_path.find('/') != std::string::npos) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(folder);
      g_free(base);
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  auto* pending = new PendingChooser{native, std::move(reply), multiple};
  // Connected before showing so no response is missed; from here the handler owns pending.
  g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  auto* reply = static_cast<std::shared_ptr<PageReply>*>(data);
  (*reply)->resolve("null");
  delete reply;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(GtkWindow* parent, const nlohmann::json& args, std::shared_ptr<PageReply> reply) {
  const auto kind = text_field(args, "kind");
  // Any kind other than "error" or "warning", including none, shows an information message.
  const auto type = kind == "error"     ? GTK_MESSAGE_ERROR
                    : kind == "warning" ? GTK_MESSAGE_WARNING
                                        : GTK_MESSAGE_INFO;
  // The text goes through "%s", so a % in it is shown as written.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_OK, "%s", text_field(args, "text").c_str());
  if (const auto title = text_field(args, "title"); !title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // The signal's data is a plain pointer, so the reply is moved into a heap shared_ptr that the
  // response handler deletes.
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new std::shared_ptr<PageReply>(std::move(reply)));
  gtk_widget_show(dialog);
}

}  // namespace

void show_dialog(GtkWindow* parent, std::string_view operation, const nlohmann::json& args,
                 std::shared_ptr<PageReply> reply) {
  // Any operation other than "dialog.message" opens a chooser, which saves only for "dialog.save".
  if (operation == "dialog.message") {
    show_message(parent, args, std::move(reply));
  } else {
    show_chooser(parent, operation == "dialog.save", args, std::move(reply));
  }
}

}  // namespace kestrune::shell
