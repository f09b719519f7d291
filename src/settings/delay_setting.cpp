/*
 * Clamps a stored millisecond count to kMaxDelaySetting and warns when it has to: a stored 60
 * gives 60ms, a stored 50000 gives 10000ms.
 */
#include "settings/delay_setting.h"

#include "util/log.h"

namespace murmel::settings {

std::chrono::milliseconds delay_setting(std::string_view log_target, std::string_view key, std::uint64_t stored_ms) {
  const auto limit = static_cast<std::uint64_t>(kMaxDelaySetting.count());
  if (stored_ms <= limit) return std::chrono::milliseconds(static_cast<std::int64_t>(stored_ms));
  log::warn(log_target, "{} of {}ms is above the limit; using {}ms", key, stored_ms, limit);
  return kMaxDelaySetting;
}

}  // namespace murmel::settings
