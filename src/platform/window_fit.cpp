#include "window_fit.h"

#include <algorithm>
#include <cstdint>

namespace platform {

FittedClient fit_client_area(int client_width, int client_height, int frame_width, int frame_height,
                             int work_width, int work_height) {
  const int room_across = std::max(1, work_width - frame_width);
  const int room_down = std::max(1, work_height - frame_height);
  if (client_width <= room_across && client_height <= room_down) {
    return {client_width, client_height, 1.0};
  }
  // The tighter side takes all its room; the other keeps the proportion,
  // rounded down so that the frame never reaches past the work area.
  const bool across_tighter =
      std::int64_t{room_across} * client_height < std::int64_t{room_down} * client_width;
  FittedClient fit;
  if (across_tighter) {
    fit.width = room_across;
    fit.height = static_cast<int>(std::int64_t{client_height} * room_across / client_width);
    fit.zoom = static_cast<double>(room_across) / client_width;
  } else {
    fit.height = room_down;
    fit.width = static_cast<int>(std::int64_t{client_width} * room_down / client_height);
    fit.zoom = static_cast<double>(room_down) / client_height;
  }
  fit.width = std::max(1, fit.width);
  fit.height = std::max(1, fit.height);
  return fit;
}

namespace {

bool holds(const ScreenArea& area, int x, int y) {
  return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

// The square of the distance from a point to the nearest point of `area`.
std::int64_t distance_squared(const ScreenArea& area, int x, int y) {
  const std::int64_t across = std::max({area.x - x, 0, x - (area.x + area.width - 1)});
  const std::int64_t down = std::max({area.y - y, 0, y - (area.y + area.height - 1)});
  return across * across + down * down;
}

}  // namespace

const void* fit_monitor(std::span<const MonitorArea> monitors, const ScreenArea& frame,
                        const FitPlace* last) {
  if (last && last->x == frame.x && last->y == frame.y) {
    for (const MonitorArea& each : monitors) {
      if (each.monitor == last->monitor) return each.monitor;
    }
  }
  const int centre_x = frame.x + frame.width / 2;
  const int centre_y = frame.y + frame.height / 2;
  const MonitorArea* nearest = &monitors.front();
  for (const MonitorArea& each : monitors) {
    if (holds(each.geometry, centre_x, centre_y)) return each.monitor;
    if (distance_squared(each.geometry, centre_x, centre_y) <
        distance_squared(nearest->geometry, centre_x, centre_y))
      nearest = &each;
  }
  return nearest->monitor;
}

FitStep fit_step(const FitBasis* fitted, const FitBasis& now, bool placed) {
  if (fitted && *fitted == now) return FitStep::none;
  return placed ? FitStep::resize : FitStep::place;
}

}  // namespace platform
