#include "egl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace platform {
namespace {

// EGL on the display GDK itself uses, as the web view's compositor opens it:
// the default display would be X's, or none, on a Wayland session.
EGLDisplay egl_display_for(GdkDisplay* display) {
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display && GDK_IS_WAYLAND_DISPLAY(display)) {
    return get_platform_display(EGL_PLATFORM_WAYLAND_EXT,
                                gdk_wayland_display_get_wl_display(display), nullptr);
  }
  if (get_platform_display && GDK_IS_X11_DISPLAY(display)) {
    return get_platform_display(EGL_PLATFORM_X11_EXT, gdk_x11_display_get_xdisplay(display),
                                nullptr);
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

Result<std::string> egl_renderer_name(GdkDisplay* display) {
  EGLDisplay egl = egl_display_for(display);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr))
    return Error{"no EGL display"};
  Result<std::string> name = Error{"no OpenGL ES context"};
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) &&
      eglChooseConfig(egl, config_attributes, &config, 1, &count) && count == 1) {
    EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, context_attributes);
    if (context != EGL_NO_CONTEXT) {
      // Surfaceless: only the renderer's name is wanted.
      if (eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (renderer) name = std::string(renderer);
        eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(egl, context);
    }
  }
  eglTerminate(egl);
  return name;
}

}  // namespace platform
