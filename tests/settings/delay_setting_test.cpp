/*
 * Checks that a stored delay in milliseconds is clamped to 10000 before use, with a warning naming
 * the setting and both values only when the clamp applies. Each case opens its own log capture, so
 * a warning from one case cannot satisfy the next.
 */
#include "settings/delay_setting.h"

#include <gtest/gtest.h>

#include <limits>

#include "util/log.h"

namespace murmel::settings {
namespace {

TEST(DelaySetting, ClampedToTenSecondsWithAWarning) {
  struct Case {
    std::uint64_t stored;
    std::int64_t used;
    bool warned;
  };
  // The largest unsigned value must still come out as 10000, not wrap to a negative signed count.
  // A value of exactly 10000 is kept without a warning.
  const Case cases[] = {
      {0, 0, false},
      {60, 60, false},
      {10'000, 10'000, false},
      {10'001, 10'000, true},
      {std::numeric_limits<std::uint64_t>::max(), 10'000, true},
  };
  for (const auto& c : cases) {
    log::Capture capture;
    EXPECT_EQ(delay_setting("murmel_lib::clipboard", "paste_delay_ms", c.stored).count(), c.used) << c.stored;
    const auto line = "paste_delay_ms of " + std::to_string(c.stored) + "ms is above the limit; using 10000ms";
    EXPECT_EQ(capture.contains(spdlog::level::warn, line), c.warned) << c.stored;
  }
}

}  // namespace
}  // namespace murmel::settings
