#pragma once
// Millisecond settings that become waits (`extra_recording_buffer_ms`,
// `paste_delay_ms`): a stored value above the limit is used as the limit, so
// a huge value neither hangs a dictation nor overflows a duration.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace murmel::settings {

inline constexpr std::chrono::milliseconds kMaxDelaySetting{10'000};

// The wait for the stored value of `key`, at most kMaxDelaySetting. Above it
// the warning "{key} of {stored}ms is above the limit; using {used}ms" is
// logged under `log_target`.
std::chrono::milliseconds delay_setting(std::string_view log_target, std::string_view key, std::uint64_t stored_ms);

}  // namespace murmel::settings
