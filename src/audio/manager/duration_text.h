#pragma once
// Durations for log lines: a decimal number with the largest unit that keeps
// the integer part non-zero ("35.2136ms", "1.5s", "812ns"), exact to the
// nanosecond, trailing zeros dropped.
#include <chrono>
#include <string>

namespace murmel::audio {

std::string duration_text(std::chrono::nanoseconds d);

}  // namespace murmel::audio
