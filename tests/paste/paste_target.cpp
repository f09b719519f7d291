// The application a dictation is pasted into, for the desktop tests: a GTK
// window with a text view that takes the keyboard focus. It writes
// "<out>.ready" once focused and, after every change, the whole text to
// <out> (replaced atomically, so a reader never sees half a file).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

std::string g_out;

void write_atomically(const std::string& path, const char* bytes, size_t size) {
  const std::string temp = path + ".tmp";
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
  }
}

void on_changed(GtkTextBuffer* buffer, gpointer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  write_atomically(g_out, text, std::char_traits<char>::length(text));
  g_free(text);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer) {
  write_atomically(g_out + ".ready", "ready", 5);
  return FALSE;
}

gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer) {
  // No window manager gives the focus here: take it.
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  XSetInputFocus(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), RevertToParent, CurrentTime);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_out = argv[1];
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(on_changed), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
