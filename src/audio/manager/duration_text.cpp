/*
 * Formats a duration by trying seconds, then milliseconds, then microseconds, and using the first
 * unit the value reaches. The remainder is printed zero-padded to that unit's digits, with
 * trailing zeros cut; negative input prints as 0ns.
 */
#include "audio/manager/duration_text.h"

#include <fmt/format.h>

namespace murmel::audio {

std::string duration_text(std::chrono::nanoseconds d) {
  const long long ns = d.count() < 0 ? 0 : d.count();
  struct Unit {
    long long size;
    int digits;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {{1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}};
  for (const auto& unit : kUnits) {
    if (ns < unit.size) continue;
    const long long whole = ns / unit.size;
    // For example, 35213600ns takes the ms unit: whole 35, remainder 213600 padded to six digits
    // "213600", trimmed to "2136", giving "35.2136ms".
    std::string frac = fmt::format("{:0{}d}", ns % unit.size, unit.digits);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return frac.empty() ? fmt::format("{}{}", whole, unit.suffix) : fmt::format("{}.{}{}", whole, frac, unit.suffix);
  }
  return fmt::format("{}ns", ns);
}

}  // namespace murmel::audio
