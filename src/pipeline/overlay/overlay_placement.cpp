/*
 * Finds the monitor that holds the cursor and the overlay's top-left corner on it, both in logical
 * pixels (physical values divided by the monitor's scale factor). The two truncating helpers clamp
 * doubles into 32-bit ranges so that huge or NaN quotients still give defined integers.
 * monitor_for_cursor uses them for its integer hit test, while overlay_position_on keeps the
 * fractions.
 */
#include "pipeline/overlay/overlay_placement.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace murmel::pipeline::overlay {

std::int32_t truncate_to_i32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  // Values at or past the limits map to the limits before the cast, because converting an
  // out-of-range double is undefined behaviour; 3e9 gives INT32_MAX and -3e9 gives INT32_MIN.
  if (value <= low) return std::numeric_limits<std::int32_t>::min();
  if (value >= high) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

std::uint32_t truncate_to_u32(double value) {
  // Zero, negative and NaN sizes become 0, so such a monitor has an empty rectangle and never
  // holds the cursor.
  if (std::isnan(value) || value <= 0) return 0;
  constexpr double high = std::numeric_limits<std::uint32_t>::max();
  if (value >= high) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

std::optional<platform::MonitorInfo> monitor_for_cursor(const std::optional<platform::CursorPosition>& cursor,
                                                        const platform::Monitors& monitors) {
  if (cursor) {
    for (const auto& monitor : monitors.list()) {
      const double s = monitor.scale_factor;
      // 64-bit sums: a clamped edge plus a clamped size must not wrap.
      const std::int64_t lx = truncate_to_i32(monitor.x / s);
      const std::int64_t ly = truncate_to_i32(monitor.y / s);
      const std::int64_t lw = truncate_to_u32(monitor.width / s);
      const std::int64_t lh = truncate_to_u32(monitor.height / s);
      // Half-open test: a monitor at x 0, 1920 wide, scale 1 covers 0..1919, so a cursor at x 1920
      // belongs to the next monitor.
      if (lx <= cursor->x && cursor->x < lx + lw && ly <= cursor->y && cursor->y < ly + lh) return monitor;
    }
  }
  return monitors.primary();
}

std::pair<double, double> overlay_position_on(const platform::MonitorInfo& monitor,
                                              settings::OverlayPosition position) {
  const double s = monitor.scale_factor;
  const double mx = monitor.x / s;
  const double my = monitor.y / s;
  const double mw = monitor.width / s;
  const double mh = monitor.height / s;
  // Example: width 1920 at scale 2 is 960 logical, so x = mx + (960 - 172) * 0.5 = mx + 394.
  const double x = mx + (mw - kOverlayWidth) * 0.5;
  // Any value other than Top, None included, takes the bottom; a logical height of 540 gives y =
  // my + 540 - 36 - 40 = my + 464.
  const double y = position == settings::OverlayPosition::Top ? my + kOverlayTopMargin
                                                              : my + mh - kOverlayHeight - kOverlayBottomMargin;
  return {x, y};
}

}  // namespace murmel::pipeline::overlay
