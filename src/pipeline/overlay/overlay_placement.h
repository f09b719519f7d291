#pragma once
// Where the recording overlay goes: on the monitor under the mouse cursor
// (the primary one when there is no cursor or no monitor holds it),
// centred horizontally, near its top or bottom edge. Positions are the
// window's top-left corner in logical pixels, not rounded.
#include <optional>
#include <utility>

#include "platform/input_simulator.h"
#include "platform/monitors.h"
#include "settings/settings_enums.h"

namespace murmel::pipeline::overlay {

inline constexpr double kOverlayWidth = 172;
inline constexpr double kOverlayHeight = 36;
inline constexpr double kOverlayTopMargin = 4;
inline constexpr double kOverlayBottomMargin = 40;

// The first monitor (in the desktop's order) whose rectangle, divided by its
// scale factor and truncated, holds the cursor; otherwise the primary one.
std::optional<platform::MonitorInfo> monitor_for_cursor(const std::optional<platform::CursorPosition>& cursor,
                                                        const platform::Monitors& monitors);

// Top for `top`; bottom for `bottom` and also for `none`.
std::pair<double, double> overlay_position_on(const platform::MonitorInfo& monitor,
                                              settings::OverlayPosition position);

// A value truncated toward zero into the type's range; NaN gives 0.
std::int32_t truncate_to_i32(double value);
std::uint32_t truncate_to_u32(double value);

}  // namespace murmel::pipeline::overlay
