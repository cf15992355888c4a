#pragma once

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

}  // namespace platform
