#pragma once
// The display title of a history entry, made from its Unix timestamp.
#include <cstdint>
#include <string>

namespace murmel::history {

// Local time (the system's time-zone rules, daylight saving included) as
// "%B %e, %Y - %l:%M%p" in English whatever the process locale, e.g.
// "March  5, 2025 -  9:07PM". "Recording <timestamp>" when the date cannot
// be represented or the local time cannot be determined.
std::string format_recording_title(std::int64_t timestamp);

}  // namespace murmel::history
