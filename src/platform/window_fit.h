#pragma once

#include <span>

namespace platform {

// A fixed client area on a monitor: as large as asked where it fits with its
// frame in the work area, otherwise shrunk by one factor on both sides, so
// that a square stays square and the page, zoomed by the same factor, keeps
// its layout.
struct FittedClient {
  int width = 0;
  int height = 0;
  // The page's zoom: 1 where the client area has the size asked for.
  double zoom = 1.0;
};

// All sizes in the same device pixels: the client area asked for, what the
// frame adds around it, and the monitor's work area.
FittedClient fit_client_area(int client_width, int client_height, int frame_width, int frame_height,
                             int work_width, int work_height);

// A rectangle of the screen in the toolkit's logical pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// What the window's fit depends on: the monitor it is on, that monitor's work
// area and scale, and the frame around the client area. A move by the user
// changes none of them unless it takes the window to another monitor.
struct FitBasis {
  const void* monitor = nullptr;
  ScreenArea work;
  int scale = 1;
  int frame_width = 0;
  int frame_height = 0;
  bool operator==(const FitBasis&) const = default;
};

// A monitor as the toolkit names it, with its geometry.
struct MonitorArea {
  const void* monitor = nullptr;
  ScreenArea geometry;
};

// The monitor a window was last fitted for, and where its frame's top left
// corner lay after that fit.
struct FitPlace {
  const void* monitor = nullptr;
  int x = 0;
  int y = 0;
};

// The monitor, among `monitors` (never empty), that a window whose frame
// covers `frame` is fitted for. A fit resizes the window about its top left
// corner, which may carry it mostly onto another monitor; were that to
// choose anew, two monitors of different sizes would resize it back and
// forth without end. So the monitor of the last fit (`last`) stays as long
// as the window has not moved and that monitor is still there; otherwise it
// is the one under the frame's centre, or the one nearest to it.
const void* fit_monitor(std::span<const MonitorArea> monitors, const ScreenArea& frame,
                        const FitPlace* last);

enum class FitStep {
  none,    // nothing the fit depends on changed: the window stays as it is
  resize,  // sized anew for its monitor, left where it is
  place,   // sized anew and moved inside the work area
};

// The window is placed inside the work area when it is first shown, and
// again until it has been placed with its frame known (`placed`); afterwards
// it is only sized anew, when its monitor, that monitor's work area or scale,
// or its frame changes (a title bar of another height, a theme, a restarted
// window manager), so that the user may drag it partly off the screen or onto
// another monitor and find it there.
FitStep fit_step(const FitBasis* fitted, const FitBasis& now, bool placed);

}  // namespace platform
