// The floor of the program's benchmark: the least a program on this web view
// can cost. A bare window with a web view showing a blank page; a close
// request hides it, as in the program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean hide_on_close(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);
  return TRUE;
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Web view floor");
  GtkWidget* view = webkit_web_view_new();
  gtk_widget_set_size_request(view, 700, 700);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(hide_on_close), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>",
                            nullptr);
  gtk_widget_show_all(window);
  gtk_main();
}
