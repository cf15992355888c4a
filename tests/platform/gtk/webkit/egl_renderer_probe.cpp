// Prints what the renderer check finds on the display GDK opens: the OpenGL
// ES renderer's name, or why there is none. The end-to-end tests run it on X
// and on Wayland.
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/gtk/webkit/egl_renderer.h"

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "egl_renderer_probe: cannot open a display\n");
    return 2;
  }
  const auto name = platform::egl_renderer_name(gdk_display_get_default());
  std::printf("%s\n", name ? name->c_str() : name.error().c_str());
  return name ? 0 : 1;
}
