// Prints how often a window's content changed over a period, and the mean
// area repainted per change: frames per second and pixels per frame.
//   frame_meter WINDOW_ID SECONDS
// One frame is a burst of damage reports; bursts are apart by a quiet gap.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double kGap = 0.006;  // well under the 20 ms of 50 frames a second

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_meter WINDOW_ID SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int damage_event = 0, damage_error = 0, fixes_event = 0, fixes_error = 0;
  if (!display || !XDamageQueryExtension(display, &damage_event, &damage_error) ||
      !XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
    std::fprintf(stderr, "frame_meter: no X display with DAMAGE and XFIXES\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const double period = std::atof(argv[2]);
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  const XserverRegion parts = XFixesCreateRegion(display, nullptr, 0);
  XSync(display, False);

  long frames = 0;
  double area = 0, last = -1;
  const double end = now() + period;
  pollfd input{ConnectionNumber(display), POLLIN, 0};
  for (double left = period; left > 0; left = end - now()) {
    if (!XPending(display)) {
      poll(&input, 1, static_cast<int>(left * 1000) + 1);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != damage_event + XDamageNotify) continue;
    XDamageSubtract(display, damage, None, parts);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display, parts, &count);
    for (int i = 0; i < count; ++i) area += double(rects[i].width) * rects[i].height;
    XFree(rects);
    const double at = now();
    if (at - last > kGap) ++frames;
    last = at;
  }
  std::printf("%.2f %.0f\n", frames / period, frames ? area / frames : 0.0);
  XCloseDisplay(display);
}
