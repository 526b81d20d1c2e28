/*
 * Builds the window's fixed context and decodes the embedded PNG icon into a pixbuf. Any failure
 * along the way (no icon file, a decompression error, a loader error) yields no icon rather than
 * an error.
 */
#include "shell/application.hpp"
#include "shell/page_files.hpp"

namespace kestrune::shell {

namespace {

GdkPixbuf* load_icon(std::span<const EmbeddedFile> icon_files) {
  const EmbeddedFile* file = find_embedded(icon_files, "/icon.png");
  if (!file) return nullptr;
  const auto bytes = decompress(*file);
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out; this extra reference keeps it alive after the loader
  // is released below and gives it to the caller.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

AppContext build_app_context(AppConfig config, std::span<const EmbeddedFile> pages,
                             std::span<const EmbeddedFile> icon_files) {
  // A missing or unreadable icon only costs the window its icon.
  return AppContext{std::move(config), pages, std::unique_ptr<GdkPixbuf, PixbufUnref>(load_icon(icon_files))};
}

}  // namespace kestrune::shell
